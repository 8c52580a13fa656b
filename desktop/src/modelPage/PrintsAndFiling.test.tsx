import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';

import { renderInLibrary } from '../library/testing/libraryHarness';
import { JOURNAL } from '../printRecords/journal';
import { SPOOL, spoolView } from '../printRecords/spools';
import { ASSEMBLY } from '../records/assemblies';
import { COLLECTION } from '../records/collections';
import { ITEM, itemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { freezeDateAt } from '../ui/testing/frozenDate';
import { PrintsAndFiling } from './PrintsAndFiling';

const NOW = Date.parse('2025-03-10T12:00:00.000Z');
const DAY = 86_400_000;
const daysAgo = (days: number) => new Date(NOW - days * DAY).toISOString();
const spaced = (text: string | null | undefined) => text?.replace(/[\u202f\u00a0]/g, ' ');

beforeAll(() => vi.stubEnv('TZ', 'UTC'));
freezeDateAt(NOW);

async function library(setUp: (store: LibraryStore) => Promise<unknown> = async () => undefined) {
  const files = new FailingFiles();
  const { store } = await openTestLibrary(files);
  await store.put(ITEM, 'bracket', { displayName: 'Bracket', folderPaths: ['Shelf'], manualFolderPaths: [] });
  await store.put(ITEM, 'other', { displayName: 'Other', manualFolderPaths: ['Gifts/2025'] });
  await setUp(store);
  return { store, files };
}

function show(store: LibraryStore, readOnly = false) {
  const panel = () => <PrintsAndFiling item={itemView(store.get(ITEM, 'bracket')!)} readOnly={readOnly} />;
  const view = renderInLibrary(store, panel());
  // The host gives the page the new item view after each change.
  const unsubscribe = store.subscribe(() => view.rerender(panel()));
  return { unsubscribe };
}

/** Lets every queued store write finish. */
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const press = async (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
  await settle();
};
const texts = (testId: string) => within(screen.getByTestId(testId)).queryAllByRole('listitem').map((item) => item.textContent);

const printOf = (id: string, days: number, change: Record<string, unknown> = {}) =>
  [JOURNAL, id, { fileID: 'bracket', timestamp: daysAgo(days), success: true, ...change }] as const;

describe('the prints of a model', () => {
  it('sums up the prints and shows each with its facts, newest first', async () => {
    const { store } = await library(async (s) => {
      await s.put(...printOf('p1', 2, { success: false, failureMode: 'layer_shift', materialUsed: 'PLA', estimatedGrams: 12, actualDurationSeconds: 5400 }));
      await s.put(...printOf('p2', 5, { rating: 4, note: 'Good\nfit' }));
      await s.put(...printOf('p3', 40));
    });
    show(store);
    const prints = screen.getByTestId('prints');
    expect(within(prints).getByText('Printed 3 times, 1 failed. Last 2 days ago.')).toBeTruthy();
    const entries = screen.getAllByTestId('print-entry');
    expect(entries.map((entry) => entry.firstElementChild!.firstElementChild!.textContent)).toEqual(['✗ Failed', '✓ Success', '✓ Success']);
    expect(within(entries[0]!).getByText('Layer shift · PLA · 12 g · 1 h 30 min')).toBeTruthy();
    expect(spaced(within(entries[0]!).getByText('2 days ago').getAttribute('title'))).toBe('Mar 8, 2025, 12:00 PM');
    expect(within(entries[1]!).getByRole('img', { name: '4 of 5 stars' }).textContent).toBe('★★★★');
    expect(within(entries[1]!).getByText(/^Good/).textContent).toBe('Good\nfit');
    expect(within(entries[2]!).getByText('Jan 29, 2025')).toBeTruthy();
  });

  it('says when the model was never printed', async () => {
    const { store } = await library();
    show(store);
    expect(within(screen.getByTestId('prints')).getByText('Not printed yet.')).toBeTruthy();
  });

  it.each([
    ['with grams back on its spool', [{ spoolID: 'sp', grams: 12 }], ' Its grams are back on the spool.', 88],
    ['without grams to give back', [], '', 100],
  ])('removes a print %s, and Undo brings it back', async (_, spoolUse, back, usedAfter) => {
    const { store } = await library(async (s) => {
      await s.put(SPOOL, 'sp', { totalWeightG: 1000, usedWeightG: 100 });
      await s.put(...printOf('p1', 2, { spoolUse }));
    });
    show(store);
    await press('Remove this print');
    expect(screen.queryAllByTestId('print-entry')).toEqual([]);
    expect(spaced(screen.getByRole('status').textContent)).toBe(`Removed the print from Mar 8, 2025, 12:00 PM.${back}Undo`);
    expect(spoolView(store.get(SPOOL, 'sp')!).usedWeightG).toBe(usedAfter);
    await press('Undo');
    expect(screen.getAllByTestId('print-entry')).toHaveLength(1);
    expect(screen.queryByRole('status')).toBeNull();
    expect(spoolView(store.get(SPOOL, 'sp')!).usedWeightG).toBe(100);
  });
});

describe('the folders of a model', () => {
  it('adds a typed folder, shown with arrows, and removes it', async () => {
    const { store } = await library();
    show(store);
    expect(texts('detail-folders')).toEqual(['ShelfRemove']);
    const field = screen.getByLabelText('Folder to add this model to') as HTMLInputElement;
    expect([...document.querySelectorAll('datalist option')].map((option) => option.getAttribute('value'))).toEqual(['Gifts', 'Gifts/2025', 'Shelf']);
    expect(screen.getByRole('button', { name: 'Add' }).hasAttribute('disabled')).toBe(true);
    fireEvent.change(field, { target: { value: 'Gifts/2026' } });
    await press('Add');
    expect(field.value).toBe('');
    expect(texts('detail-folders')).toEqual(['ShelfRemove', 'Gifts › 2026Remove']);
    expect(screen.getByText('Gifts › 2026').getAttribute('title')).toBe('Gifts/2026');
    await press('Remove from the folder Gifts/2026');
    await press('Remove from the folder Shelf');
    expect(within(screen.getByTestId('detail-folders')).getByText('In no folder.')).toBeTruthy();
  });
});

describe('the collections and assemblies of a model', () => {
  it('tells that there are no collections yet, and leaves assemblies out', async () => {
    const { store } = await library();
    show(store);
    expect(within(screen.getByTestId('detail-collections')).getByText('No collections yet. Make one in the sidebar.')).toBeTruthy();
    expect(screen.queryByLabelText('Add this model to a collection')).toBeNull();
    expect(screen.queryByTestId('detail-assemblies')).toBeNull();
  });

  it('adds the model to a collection and an assembly and takes it out again', async () => {
    const { store } = await library(async (s) => {
      await s.put(COLLECTION, 'col-1', { name: 'Gifts', colorHex: 'url(x)' });
      await s.put(COLLECTION, 'col-2', { name: 'Desk', colorHex: '#4ade80', 'in.bracket': true });
      await s.put(COLLECTION, 'col-3', { name: 'Red things', colorHex: 'red', 'in.bracket': true });
      await s.put(ASSEMBLY, 'asm-1', { name: 'Shelf unit' });
    });
    show(store);
    expect(texts('detail-collections')).toEqual(['DeskRemove', 'Red thingsRemove']);
    const dot = (name: string) => within(screen.getByText(name).parentElement!).getByTestId('collection-dot').style.background;
    expect([dot('Desk'), dot('Red things')]).toEqual(['#4ade80', '#38bdf8']);
    await press('Remove from the collection Red things');
    expect(store.get(COLLECTION, 'col-3')?.fields['in.bracket']?.v).toBe(false);
    fireEvent.change(screen.getByLabelText('Add this model to a collection'), { target: { value: 'col-1' } });
    await settle();
    expect(texts('detail-collections')).toEqual(['DeskRemove', 'GiftsRemove']);
    expect(dot('Gifts')).toBe('#38bdf8');
    const offered = [...(screen.getByLabelText('Add this model to a collection') as HTMLSelectElement).options].map((option) => option.text);
    expect(offered).toEqual(['Add to a collection…', 'Red things']);
    await press('Remove from the collection Desk');
    await press('Remove from the collection Gifts');
    expect(within(screen.getByTestId('detail-collections')).getByText('In no collection.')).toBeTruthy();

    expect(within(screen.getByTestId('detail-assemblies')).getByText('A part of no assembly.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Make this model a part of an assembly'), { target: { value: 'asm-1' } });
    await settle();
    expect(texts('detail-assemblies')).toEqual(['⬡Shelf unitRemove']);
    await press('Take this model out of the assembly Shelf unit');
    expect(within(screen.getByTestId('detail-assemblies')).getByText('A part of no assembly.')).toBeTruthy();
  });

  it('shows no change controls when read-only', async () => {
    const { store } = await library(async (s) => {
      await s.put(COLLECTION, 'col-1', { name: 'Gifts', 'in.bracket': true });
      await s.put(COLLECTION, 'col-2', { name: 'Desk' });
      await s.put(ASSEMBLY, 'asm-1', { name: 'Shelf unit' });
      await s.put(...printOf('p1', 2));
    });
    show(store, true);
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect(screen.queryAllByRole('combobox')).toEqual([]);
    expect(screen.queryByLabelText('Folder to add this model to')).toBeNull();
  });
});

describe('a change that fails', () => {
  it.each([
    ['with its message', (_: LibraryStore, files: FailingFiles) => void (files.writesLeft = 0), FAILED_WRITE],
    ['without one', (store: LibraryStore) => void vi.spyOn(store, 'apply').mockRejectedValue({}), 'The change could not be saved.'],
  ])('shows an alert %s', async (_, fault, text) => {
    const { store, files } = await library();
    show(store);
    fault(store, files);
    await press('Remove from the folder Shelf');
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(texts('detail-folders')).toEqual(['ShelfRemove']);
  });
});
