import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeAll, describe, expect, it } from 'vitest';

import { ITEM } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { LibraryView } from './LibraryView';
import { loadModelPage } from './ModelPageOnDemand';
import { nextFrame, prepareLibraryViewTests } from './testing/viewTestSetup';

// The model page's code, loaded as the view loads it once its first screen is painted, so that a
// model opens at once.
beforeAll(() => loadModelPage(), 60_000);

prepareLibraryViewTests();

async function shown(names: string[] = []) {
  const { store } = await openTestLibrary();
  if (names.length > 0) {
    await store.apply(names.map((displayName) => ({ kind: ITEM, id: displayName.toLowerCase().replace(/ /g, '-'), changes: { displayName, originalFilename: `${displayName}.stl`, ext: 'stl', importedAt: '2025-01-01T00:00:00.000Z' } })));
  }
  await act(async () => void render(<LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={0} adoptProgress={{ carried: 0 }} onChangeFolder={() => {}} />));
  await settle(store);
  return store;
}

const settle = (store: LibraryStore) =>
  act(async () => {
    await store.apply([]);
    await nextFrame();
  });

const keys = (init: KeyboardEventInit) => act(() => void fireEvent.keyDown(document.activeElement ?? document.body, init));
const ctrlK = () => keys({ ctrlKey: true, key: 'k', code: 'KeyK' });
const escape = () => keys({ key: 'Escape' });
const palette = () => screen.queryByTestId('palette');
/** Types the query into the open palette and runs its first row. */
function runFromPalette(query: string) {
  const field = within(palette()!).getByRole('combobox');
  fireEvent.change(field, { target: { value: query } });
  act(() => void fireEvent.keyDown(field, { key: 'Enter' }));
}
const shownDialogs = () => screen.queryAllByRole('dialog').map((dialog) => dialog.getAttribute('data-testid'));

describe('the palette, the shortcuts sheet and the guide in the library view', () => {
  it('opens with Ctrl+K and Ctrl+/ over an open sheet, and Escape closes only the one on top', async () => {
    await shown();
    keys({ ctrlKey: true, key: ',', code: 'Comma' });
    ctrlK();
    expect(shownDialogs()).toEqual(['settings', 'palette']);
    escape();
    expect(shownDialogs()).toEqual(['settings']);
    keys({ ctrlKey: true, key: '/', code: 'Slash' });
    expect(shownDialogs()).toEqual(['settings', 'shortcuts']);
    escape();
    escape();
    expect(shownDialogs()).toEqual([]);
  });

  it('closes before a command runs, so a sheet it opens shows alone: the Activity row', async () => {
    await shown();
    keys({ ctrlKey: true, key: ',', code: 'Comma' });
    ctrlK();
    runFromPalette('activity');
    expect(shownDialogs()).toEqual(['activity']);
  });

  it('opens the setup guide at its first step; a palette over it closes alone on Escape', async () => {
    await shown();
    ctrlK();
    runFromPalette('setup');
    expect(screen.getByTestId('setup-step').textContent).toBe('Step 1 of 5');
    ctrlK();
    expect(shownDialogs()).toEqual(['setup-guide', 'palette']);
    escape();
    expect(shownDialogs()).toEqual(['setup-guide']);
    expect(localStorage.getItem('cn_setup_done')).toBeNull();
    escape();
    expect(shownDialogs()).toEqual([]);
    expect(localStorage.getItem('cn_setup_done')).toBe('1');
  });

  it('opens a model from the palette, and Escape in a palette over its page leaves the page open', async () => {
    await shown(['Bracket A', 'Bracket B']);
    ctrlK();
    const field = within(palette()!).getByRole('combobox');
    fireEvent.change(field, { target: { value: 'bracket' } });
    fireEvent.keyDown(field, { key: 'ArrowDown' });
    act(() => void fireEvent.keyDown(field, { key: 'Enter' }));
    expect(screen.getByTestId('detail').getAttribute('aria-label')).toBe('Bracket B');
    ctrlK();
    escape();
    expect(palette()).toBeNull();
    expect(screen.getByTestId('detail').getAttribute('aria-label')).toBe('Bracket B');
  });

  it('opens the merge dialog from "Find Same Shapes…", searching at once', async () => {
    await shown(['Bracket A', 'Bracket B']);
    ctrlK();
    runFromPalette('same shapes');
    expect(shownDialogs()).toEqual(['duplicates']);
    // Neither model was ever hashed, so both are left out without a read.
    const box = screen.getByTestId('shape-search');
    expect((await within(box).findByText(/^Looked for the same shape/)).textContent).toBe(
      'Looked for the same shape in different files; 2 models were left out (not on this PC, or not a shape Corvantile reads).',
    );
  });

  it('draws the bell after "Add to Library" and before Settings', async () => {
    await shown();
    const toolbar = screen.getByTestId('bell').closest('div.flex-wrap')!;
    const names = [...toolbar.querySelectorAll(':scope > button, :scope > div > button[data-testid="bell"]')].map((button) => button.getAttribute('aria-label') ?? button.textContent);
    expect(names.slice(-3)).toEqual(['Add to Library', 'Notifications', 'Settings']);
  });
});
