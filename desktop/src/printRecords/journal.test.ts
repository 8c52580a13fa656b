import { describe, expect, it } from 'vitest';

import type { Json } from '../store/canonical';
import { openTestLibrary } from '../store/testing/testLibrary';
import {
  durationText,
  failureModeLabel,
  JOURNAL,
  journalEntries,
  lastPrintTime,
  monthSpend,
  printsByModel,
  printSummary,
  removeJournalEntry,
  restoreJournalEntry,
  weeklyCount,
} from './journal';
import { SPOOL, spoolsOf } from './spools';
import { testJournalEntry } from './testing/testJournal';

async function journalWith(records: Record<string, Record<string, Json>>) {
  const { store, logFiles } = await openTestLibrary();
  await store.apply(Object.entries(records).map(([id, changes]) => ({ kind: JOURNAL, id, changes })));
  return { store, logFiles, entries: () => journalEntries(store) };
}

const entry = testJournalEntry;

describe('journal entries', () => {
  it('lists the live entries that name a model, newest first by their text', async () => {
    const { store, entries } = await journalWith({
      old: { fileID: 'cube', timestamp: '2025-01-01T00:00:00.000Z' },
      none: { fileID: '', timestamp: '2025-05-01T00:00:00.000Z' },
      gone: { fileID: 'cube', timestamp: '2025-04-01T00:00:00.000Z' },
      new: { fileID: 'vase', timestamp: '2025-03-01T00:00:00.000Z' },
      mid: { fileID: 'cube', timestamp: '2025-02-01T00:00:00.000Z' },
    });
    await store.setDeleted(JOURNAL, 'gone', true);
    expect(entries().map((each) => each.id)).toEqual(['new', 'mid', 'old']);
    const byModel = printsByModel(entries());
    expect(byModel.get('cube')!.map((each) => each.id)).toEqual(['mid', 'old']);
    expect(lastPrintTime(byModel.get('cube')!)).toBe('2025-02-01T00:00:00.000Z');
    expect(lastPrintTime([])).toBeNull();
  });

  it.each<[Json | undefined, Json | undefined, boolean, number]>([
    ['false', 7, true, 5],
    [false, 3.6, false, 4],
    [undefined, undefined, true, 0],
    [true, -2, true, 0],
    [null, 'five', true, 0],
  ])('reads success %j and rating %j as %j and %j', async (success, rating, read, stars) => {
    const fields: Record<string, Json> = { fileID: 'cube', timestamp: '2025-01-01T00:00:00.000Z' };
    if (success !== undefined) fields.success = success;
    if (rating !== undefined) fields.rating = rating;
    const { entries } = await journalWith({ one: fields });
    expect(entries()[0]).toMatchObject({ success: read, rating: stars });
  });

  it('keeps only readable filament uses and numbers', async () => {
    const { entries } = await journalWith({
      one: {
        fileID: 'cube',
        estimatedGrams: '12',
        costUsd: 1.5,
        spoolUse: [{ spoolID: 'sp-1', grams: 12 }, { spoolID: '', grams: 3 }, { spoolID: 'sp-2', grams: -1 }, 'x'],
      },
    });
    expect(entries()[0]).toMatchObject({ timestamp: '', estimatedGrams: null, costUsd: 1.5, spoolUse: [{ spoolID: 'sp-1', grams: 12 }] });
  });

  it('sums up a model’s prints', () => {
    const prints = [
      entry({ timestamp: '2025-03-02T00:00:00.000Z', rating: 4 }),
      entry({ timestamp: '2025-03-03T00:00:00.000Z', success: false }),
      entry({ timestamp: '2025-03-01T00:00:00.000Z', rating: 5 }),
    ];
    expect(printSummary(prints)).toEqual({ count: 3, succeeded: 2, failed: 1, lastPrintedAt: '2025-03-03T00:00:00.000Z', averageRating: 4.5 });
    expect(printSummary([])).toEqual({ count: 0, succeeded: 0, failed: 0, lastPrintedAt: null, averageRating: null });
  });
});

describe('journal figures', () => {
  it.each([
    ['layer_shift', 'Layer shift'],
    ['over_extrusion', 'Over extrusion'],
    ['adhesion', 'Adhesion'],
    ['melted', null],
    ['', null],
    [null, null],
  ])('labels the failure mode %j as %j', (mode, label) => {
    expect(failureModeLabel(mode)).toBe(label);
  });

  it.each([
    [0, '0 min'],
    [59, '1 min'],
    [3570, '1 h'],
    [3600, '1 h'],
    [5400, '1 h 30 min'],
    [7290, '2 h 2 min'],
  ])('writes %i seconds as %j', (seconds, text) => {
    expect(durationText(seconds)).toBe(text);
  });

  it('counts the entries of the last 604,800,000 ms, that instant included', () => {
    const now = Date.parse('2025-03-10T12:00:00.000Z');
    const at = (ms: number) => entry({ timestamp: new Date(now - ms).toISOString() });
    expect(weeklyCount([at(0), at(604_800_000), at(604_800_001), entry({ timestamp: 'soon' })], now)).toBe(2);
  });

  it("prices this local month's prints by their cost, else their grams", () => {
    const now = new Date(2025, 2, 15, 12).getTime();
    const local = (month: number, day: number) => new Date(2025, month, day, 0, 30).toISOString();
    const entries = [
      entry({ timestamp: local(2, 1), costUsd: 1.004 }),
      entry({ timestamp: local(2, 31), estimatedGrams: 41 }),
      entry({ timestamp: local(2, 14) }),
      entry({ timestamp: local(1, 28), costUsd: 100 }),
      entry({ timestamp: local(3, 1), estimatedGrams: 1000 }),
    ];
    expect(monthSpend(entries, { materialCostPerKg: 24.99 }, now)).toBe(2.03);
    expect(monthSpend([], { materialCostPerKg: 25 }, now)).toBe(0);
  });
});

describe('removing and restoring an entry', () => {
  it('gives back no more than a spool used, and Undo books exactly that, one batch each', async () => {
    const { store, logFiles, entries } = await journalWith({
      print: {
        fileID: 'cube',
        timestamp: '2025-03-01T00:00:00.000Z',
        spoolUse: [
          { spoolID: 'a', grams: 50 },
          { spoolID: 'b', grams: 12.5 },
          { spoolID: 'gone', grams: 5 },
        ],
      },
    });
    await store.apply([
      { kind: SPOOL, id: 'a', changes: { totalWeightG: 1000, usedWeightG: 30 } },
      { kind: SPOOL, id: 'b', changes: { totalWeightG: 1000, usedWeightG: 100.3 } },
      { kind: SPOOL, id: 'gone', changes: { totalWeightG: 1000, usedWeightG: 20 }, deleted: true },
    ]);
    const used = () => Object.fromEntries(spoolsOf(store).map((spool) => [spool.id, spool.usedWeightG]));
    const [print] = entries();
    const before = logFiles();
    const givenBack = await removeJournalEntry(store, print!);
    expect(givenBack).toEqual([{ spoolID: 'a', grams: 30 }, { spoolID: 'b', grams: 12.5 }]);
    expect(used()).toEqual({ a: 0, b: 87.8 });
    expect(entries()).toEqual([]);
    expect(logFiles()).toBe(before + 1);

    expect(await restoreJournalEntry(store, print!, givenBack)).toEqual(givenBack);
    expect(used()).toEqual({ a: 30, b: 100.3 });
    expect(entries().map((each) => each.id)).toEqual(['print']);
    expect(logFiles()).toBe(before + 2);
    expect(store.get(SPOOL, 'gone')!.fields.usedWeightG!.v).toBe(20);
  });
});
