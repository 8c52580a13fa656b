import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';

import { SPOOL } from '../printRecords/spools';
import { ITEM } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { LibraryView } from './LibraryView';
import { nextFrame, prepareLibraryViewTests } from './testing/viewTestSetup';

prepareLibraryViewTests();
const settle = (store: LibraryStore) =>
  act(async () => {
    await store.apply([]);
    await nextFrame();
  });

async function shown() {
  const { store } = await openTestLibrary();
  const model = (id: string, material: string, category: string) => ({
    kind: ITEM,
    id,
    changes: { displayName: id, originalFilename: `${id}.stl`, ext: 'stl', material, category, importedAt: '2025-01-01T00:00:00.000Z' },
  });
  await store.apply([
    model('Hook', 'PLA', 'Functional'),
    model('Bowl', 'PLA', 'Electronics'),
    model('Vase', 'PETG', 'Functional'),
    { kind: SPOOL, id: 'sp-1', changes: { brand: 'Prusament', material: 'PLA', totalWeightG: 1000, usedWeightG: 250 } },
  ]);
  await act(async () => void render(<LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={0} adoptProgress={{ carried: 0 }} onChangeFolder={() => {}} />));
  await settle(store);
  return store;
}

const names = () => screen.queryAllByTestId('model-card').map((card) => card.querySelector('p')?.textContent);

describe('the Filament sheet in the library view', () => {
  it('opens from the sidebar, and a material shows All Files of that material', async () => {
    await shown();
    fireEvent.click(screen.getByRole('button', { name: 'Electronics 1' }));
    const row = screen.getByTestId('open-spools');
    expect(row.textContent).toContain('0.8 kg');
    fireEvent.click(row);
    fireEvent.click(within(screen.getByTestId('spools')).getByRole('button', { name: 'PLA' }));
    await act(nextFrame);
    expect(screen.queryByTestId('spools')).toBeNull();
    expect(screen.getByRole('button', { name: 'Stop filtering by the material PLA' })).toBeTruthy();
    expect(document.querySelector('[aria-current="page"]')?.textContent).toMatch(/^All Files/);
    expect(names().sort()).toEqual(['Bowl', 'Hook']);
  });

  it('opens from the command palette and hands over to the filament guide', async () => {
    await shown();
    act(() => void fireEvent.keyDown(document.body, { ctrlKey: true, key: 'k', code: 'KeyK' }));
    const field = within(screen.getByTestId('palette')).getByRole('combobox');
    fireEvent.change(field, { target: { value: 'spools' } });
    act(() => void fireEvent.keyDown(field, { key: 'Enter' }));
    fireEvent.click(within(screen.getByTestId('spools')).getByRole('button', { name: 'Filament Guide' }));
    expect(screen.queryByTestId('spools')).toBeNull();
    expect(screen.getByRole('dialog', { name: /filament guide/i })).toBeTruthy();
  });
});
