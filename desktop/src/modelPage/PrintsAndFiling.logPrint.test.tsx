import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { renderInLibrary } from '../library/testing/libraryHarness';
import { platform } from '../platform/platform';
import { bookSpoolmanUse } from '../printers/spoolman';
import { JOURNAL, journalEntries } from '../printRecords/journal';
import { SPOOL, spoolView } from '../printRecords/spools';
import { listActivity } from '../records/activity';
import { ITEM, itemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary, TEST_DEVICE } from '../store/testing/testLibrary';
import { NOTICE_PREFS_KEY } from '../ui/noticePrefs';
import { readInbox } from '../ui/notificationInbox';
import { PrintsAndFiling } from './PrintsAndFiling';

const GRAMS = 'Type the grams used, such as 12.5.';
const MINUTES = 'Type the print time in minutes, such as 90.';

vi.mock('../printers/spoolman', async (original) => ({ ...(await original<typeof import('../printers/spoolman')>()), bookSpoolmanUse: vi.fn() }));

let notify: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  notify = vi.spyOn(platform, 'notify').mockResolvedValue(undefined);
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

async function library(spools: Record<string, Record<string, Json>> = {}, model: Record<string, Json> = {}) {
  const files = new FailingFiles();
  const { store } = await openTestLibrary(files);
  await store.put(ITEM, 'bracket', { displayName: 'Bracket', material: 'PETG', ...model });
  for (const [id, fields] of Object.entries(spools)) await store.put(SPOOL, id, { brand: 'Prusament', material: 'PLA', totalWeightG: 1000, createdAt: '2025-01-01T00:00:00.000Z', ...fields });
  return { store, files };
}

function show(store: LibraryStore, readOnly = false) {
  const panel = () => <PrintsAndFiling item={itemView(store.get(ITEM, 'bracket')!)} readOnly={readOnly} />;
  const view = renderInLibrary(store, panel());
  store.subscribe(() => view.rerender(panel()));
}

const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const dialog = () => within(screen.getByTestId('log-print'));
const type = (label: string, value: string) => fireEvent.change(dialog().getByLabelText(label), { target: { value } });

/** Opens the dialog, fills it and presses its Log Print. */
async function logPrint(fill: () => void = () => undefined) {
  fireEvent.click(screen.getByRole('button', { name: 'Log Print' }));
  fill();
  fireEvent.click(dialog().getByRole('button', { name: 'Log Print' }));
  await settle();
}

describe('Log Print', () => {
  it.each([
    ['a success with four stars', () => fireEvent.click(dialog().getByRole('button', { name: '4 of 5 stars' })), { success: true, rating: 4 }, '★★★★'],
    ['a success without stars', () => undefined, { success: true, rating: 0 }, 'logged'],
    [
      'a failure with its mode',
      () => {
        fireEvent.click(dialog().getByRole('button', { name: 'Failed' }));
        fireEvent.change(dialog().getByLabelText('What went wrong'), { target: { value: 'warping' } });
      },
      { success: false, rating: 0, failureMode: 'warping' },
      'failed',
    ],
  ])('logs %s with its activity', async (_, fill, fields, detail) => {
    const { store } = await library();
    show(store);
    await logPrint(() => {
      fill();
      type('Minutes', '90');
      type('Note', '  Tight fit  ');
    });
    const [entry] = journalEntries(store);
    expect(entry).toMatchObject({ fileID: 'bracket', materialUsed: 'PETG', estimatedGrams: null, actualDurationSeconds: 5400, note: 'Tight fit', spoolUse: [], ...fields });
    expect(entry!.id).toMatch(/^jr-\d+-[0-9a-f]{4}$/);
    expect(store.get(JOURNAL, entry!.id)!.fields.rating === undefined).toBe(!fields.success);
    expect(listActivity(store)[0]).toMatchObject({ kind: 'print', fileID: 'bracket', fileName: 'Bracket', detail });
    expect(screen.getByTestId('logged').textContent).toBe('Logged the print.');
    expect(screen.queryByTestId('log-print')).toBeNull();
  });

  it('offers the live spools not marked empty, the model’s own spool first chosen', async () => {
    const { store } = await library(
      { mine: { colorName: 'Galaxy Black' }, other: { material: 'PETG' }, done: { isEmpty: true } },
      { assignedSpoolID: 'mine' },
    );
    show(store);
    fireEvent.click(screen.getByRole('button', { name: 'Log Print' }));
    const spool = dialog().getByLabelText<HTMLSelectElement>('Spool');
    expect([...spool.options].map((option) => option.text)).toEqual(['No spool', 'Prusament Galaxy Black', 'Prusament PETG']);
    expect(spool.value).toBe('mine');
  });

  it('books the grams on the spool in the batch that writes the entry, and takes its material', async () => {
    vi.mocked(bookSpoolmanUse).mockClear();
    const { store, files } = await library({ galaxy: { colorName: 'Galaxy Black', material: 'PLA', usedWeightG: 100.25 } });
    show(store);
    const before = new Set((await files.list(`changes/${TEST_DEVICE}`)).map((entry) => entry.name));
    await logPrint(() => {
      type('Spool', 'galaxy');
      type('Grams used', '12,5');
    });
    const added = (await files.list(`changes/${TEST_DEVICE}`)).filter((entry) => !before.has(entry.name));
    const logs = await Promise.all(added.map((entry) => files.readText(`changes/${TEST_DEVICE}/${entry.name}`)));
    // One log for the entry with its booking, one for the activity entry.
    expect(logs.map((text) => ['"journal"', '"spool"', '"activity"'].filter((kind) => text!.includes(kind)))).toEqual([['"journal"', '"spool"'], ['"activity"']]);
    expect(spoolView(store.get(SPOOL, 'galaxy')!).usedWeightG).toBe(112.8);
    const [entry] = journalEntries(store);
    expect(entry).toMatchObject({ materialUsed: 'PLA', estimatedGrams: 12.5, spoolUse: [{ spoolID: 'galaxy', grams: 12.5 }] });
    // The booking goes on to Spoolman under the entry's id, which does nothing unless it is set up.
    expect(vi.mocked(bookSpoolmanUse).mock.calls.map((call) => [call[0], call[3], call[4]])).toEqual([[store, entry!.id, [{ spoolID: 'galaxy', grams: 12.5 }]]]);
  });

  const LOW = 'Low filament: Prusament Galaxy Black has 40 g left.';
  it.each([
    ['88 g left', { usedWeightG: 900 }, '12', null],
    ['40 g left', { usedWeightG: 900 }, '60', LOW],
    ['50.4 g left', { usedWeightG: 900 }, '49.6', 'Low filament: Prusament Galaxy Black has 50 g left.'],
    ['exactly 0 g left', { usedWeightG: 900 }, '100', null],
    ['less than nothing left', { usedWeightG: 900 }, '150', null],
  ])('with %s notifies only of a low spool', async (_, spool, grams, low) => {
    const { store } = await library({ galaxy: { colorName: 'Galaxy Black', ...spool } });
    show(store);
    await logPrint(() => {
      type('Spool', 'galaxy');
      type('Grams used', grams);
    });
    expect(screen.getByTestId('logged').textContent).toBe(low === null ? 'Logged the print.' : `Logged the print. ${low}`);
    expect(readInbox().map((entry) => [entry.kind, entry.title, entry.message, entry.fileID])).toEqual(low === null ? [] : [['spool_low', 'Spool running low', low, 'bracket']]);
    expect(notify).toHaveBeenCalledTimes(low === null ? 0 : 1);
  });

  it('neither notifies nor names the low spool when low-spool notices are off', async () => {
    localStorage.setItem(NOTICE_PREFS_KEY, JSON.stringify({ spoolLow: false }));
    const { store } = await library({ galaxy: { colorName: 'Galaxy Black', usedWeightG: 900 } });
    show(store);
    await logPrint(() => {
      type('Spool', 'galaxy');
      type('Grams used', '60');
    });
    expect(screen.getByTestId('logged').textContent).toBe('Logged the print.');
    expect(readInbox()).toEqual([]);
    expect(notify).not.toHaveBeenCalled();
    expect(spoolView(store.get(SPOOL, 'galaxy')!).usedWeightG).toBe(960);
  });

  it.each([
    ['grams that are not a number', () => type('Grams used', 'abc'), GRAMS],
    ['minutes that are not whole', () => type('Minutes', '1.5'), MINUTES],
    ['a failing drive', () => undefined, FAILED_WRITE],
  ])('keeps the dialog open and writes nothing for %s', async (_, fill, problem) => {
    const { store, files } = await library({ galaxy: { usedWeightG: 900 } });
    show(store);
    if (problem === FAILED_WRITE) files.writesLeft = 0;
    await logPrint(() => {
      type('Spool', 'galaxy');
      fill();
    });
    expect(dialog().getByRole('alert').textContent).toBe(problem);
    expect(journalEntries(store)).toEqual([]);
    expect(spoolView(store.get(SPOOL, 'galaxy')!).usedWeightG).toBe(900);
    expect(listActivity(store)).toEqual([]);
    expect(screen.queryByTestId('logged')).toBeNull();
  });

  it('logs one print for a double press', async () => {
    const { store } = await library({ galaxy: {} });
    show(store);
    fireEvent.click(screen.getByRole('button', { name: 'Log Print' }));
    type('Spool', 'galaxy');
    type('Grams used', '10');
    const save = dialog().getByRole('button', { name: 'Log Print' });
    fireEvent.click(save);
    fireEvent.click(save);
    await settle();
    expect(journalEntries(store)).toHaveLength(1);
    expect(spoolView(store.get(SPOOL, 'galaxy')!).usedWeightG).toBe(10);
  });

  it('is not offered on a read-only library', async () => {
    const { store } = await library();
    show(store, true);
    expect(within(screen.getByTestId('prints')).queryByRole('button', { name: 'Log Print' })).toBeNull();
  });
});
