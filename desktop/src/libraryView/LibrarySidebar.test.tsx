import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { addPrinter } from '../printRecords/printers';
import { SPOOL } from '../printRecords/spools';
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
function Shown({
  store,
  onOpenPrinters = () => {},
  onOpenPresets = () => {},
  onOpenSpools = () => {},
  onOpenStats = () => {},
}: {
  store: LibraryStore;
  onOpenPrinters?: () => void;
  onOpenPresets?: () => void;
  onOpenSpools?: () => void;
  onOpenStats?: () => void;
}) {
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
        onOpenPrinters={onOpenPrinters}
        onOpenPresets={onOpenPresets}
        onOpenSpools={onOpenSpools}
        onOpenStats={onOpenStats}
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
  it('draws "Printers", "Stats & Journal", "Filament" and "Print presets" under Printing, counts each and opens its sheet', async () => {
    const { store } = await openTestLibrary();
    const opened: string[] = [];
    await act(
      async () =>
        void render(
          <Shown
            store={store}
            onOpenPrinters={() => opened.push('printers')}
            onOpenPresets={() => opened.push('presets')}
            onOpenSpools={() => opened.push('spools')}
            onOpenStats={() => opened.push('stats')}
          />,
        ),
    );
    const printing = screen.getByRole('heading', { name: 'Printing' });
    const printers = () => screen.getByTestId('open-printers');
    const spools = () => screen.getByTestId('open-spools');
    const presets = () => screen.getByTestId('open-presets');
    const stats = screen.getByTestId('open-stats');
    expect(printing.nextElementSibling).toBe(printers());
    expect(printers().nextElementSibling).toBe(stats);
    expect(stats.nextElementSibling).toBe(spools());
    expect(spools().nextElementSibling).toBe(presets());
    expect([printers().textContent, spools().textContent, presets().textContent]).toEqual(['PrintersAdd', 'FilamentAdd', 'Print presets']);
    expect(printers().title).toBe("Your printers' status, and pause, resume or cancel a print");
    await act(async () => void (await addPrinter(store, { name: 'Shelf', apiType: 'moonraker', url: '192.168.1.30' })));
    await act(async () => void (await addPrinter(store, { name: 'Desk', apiType: 'octoprint', url: '192.168.1.31' })));
    await act(async () => void (await seedStarterPresets(store)));
    await act(async () => void (await store.put(SPOOL, 'sp-1', { totalWeightG: 1000, usedWeightG: 700 })));
    expect([printers().textContent, spools().textContent, presets().textContent]).toEqual(['Printers2', 'Filament0.3 kg', 'Print presets5']);
    fireEvent.click(printers());
    fireEvent.click(stats);
    fireEvent.click(spools());
    fireEvent.click(presets());
    expect(opened).toEqual(['printers', 'stats', 'spools', 'presets']);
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
