import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { listActivity } from '../records/activity';
import { collectionsOf } from '../records/collections';
import { ITEM } from '../records/itemView';
import { seedStarterPresets } from '../records/presets';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { LibrarySidebar } from './LibrarySidebar';

afterEach(cleanup);

/** The sidebar over a store, with the section kept as the library view keeps it. */
function Shown({ store, onOpenPresets = () => {} }: { store: LibraryStore; onOpenPresets?: () => void }) {
  const [section, setSection] = useState('all');
  return (
    <TestLibraryProvider store={store}>
      <p data-testid="section">{section}</p>
      <LibrarySidebar
        section={section}
        tags={[]}
        statsOpen={false}
        recent={[]}
        onSection={setSection}
        onToggleTag={() => {}}
        onOpen={() => {}}
        onStatus={() => {}}
        onOpenPresets={onOpenPresets}
      />
    </TestLibraryProvider>
  );
}

async function addCollection(name: string) {
  fireEvent.click(screen.getByRole('button', { name: '+ New collection' }));
  fireEvent.change(screen.getByLabelText('Name for the new collection'), { target: { value: name } });
  await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Add' })));
}

describe('the sidebar over the open library', () => {
  it('draws only "Print presets" under Printing, counts the presets and opens the sheet', async () => {
    const { store } = await openTestLibrary();
    let opened = 0;
    await act(async () => void render(<Shown store={store} onOpenPresets={() => (opened += 1)} />));
    const printing = screen.getByRole('heading', { name: 'Printing' });
    expect(printing.nextElementSibling).toBe(screen.getByTestId('open-presets'));
    expect(['open-printers', 'open-stats', 'open-spools'].filter((id) => screen.queryByTestId(id) !== null)).toEqual([]);
    expect(screen.getByTestId('open-presets').textContent).toBe('Print presets');
    await act(async () => void (await seedStarterPresets(store)));
    expect(screen.getByTestId('open-presets').textContent).toBe('Print presets5');
    fireEvent.click(screen.getByTestId('open-presets'));
    expect(opened).toBe(1);
  });

  it('makes a collection, notes it in the activity and shows it as the current row', async () => {
    const { store } = await openTestLibrary();
    await act(async () => void render(<Shown store={store} />));
    await addCollection('  Gifts   for   Mum ');
    const [made] = collectionsOf(store);
    expect(made?.name).toBe('Gifts for Mum');
    expect(screen.getByTestId('section').textContent).toBe(`collection:${made!.id}`);
    expect(screen.getByRole('button', { current: 'page' }).textContent).toBe('Gifts for Mum0');
    expect(listActivity(store).map((entry) => [entry.kind, entry.detail])).toEqual([['collection_add', 'Gifts for Mum']]);
    expect(screen.queryByLabelText('Name for the new collection')).toBeNull();
  });

  it("keeps the form open with the store's failure", async () => {
    const files = new FailingFiles();
    const { store } = await openTestLibrary(files);
    await act(async () => void render(<Shown store={store} />));
    files.writesLeft = 0;
    await addCollection('Gifts');
    expect(screen.getByRole('alert').textContent).toBe(FAILED_WRITE);
    expect((screen.getByLabelText('Name for the new collection') as HTMLInputElement).value).toBe('Gifts');
    expect(screen.getByTestId('section').textContent).toBe('all');
  });

  it('counts the groups of live models that hold the same file', async () => {
    const { store } = await openTestLibrary();
    const sha256 = 'ab'.repeat(32);
    await store.apply(['a', 'b', 'c'].map((id) => ({ kind: ITEM, id, changes: { sha256, ext: 'stl', displayName: id } })));
    await act(async () => void render(<Shown store={store} />));
    expect(screen.getByTestId('open-duplicates').textContent).toBe('Duplicates to merge1');
  });
});
