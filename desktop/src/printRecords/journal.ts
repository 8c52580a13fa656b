// The print journal: the read view of `journal` records, the entries by model, summaries and
// figures over them, and removing an entry (its filament back to its spools) and undoing that.

import { cachedView, fieldValue, textOf } from '../records/recordFields';
import { isDeleted, type StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';
import { roundGrams, SPOOL, spoolView } from './spools';

export const JOURNAL = 'journal';

const WEEK_MS = 604_800_000;

export const failureModes = [
  'adhesion',
  'warping',
  'stringing',
  'layer_shift',
  'elephant_foot',
  'over_extrusion',
  'under_extrusion',
  'supports',
  'other',
] as const;

/** Grams a print took off one spool. */
export interface SpoolUse {
  spoolID: string;
  grams: number;
}

export interface JournalEntry {
  id: string;
  fileID: string;
  /** ISO time text. */
  timestamp: string;
  success: boolean;
  /** A whole number 0 to 5; 0 when not rated. */
  rating: number;
  failureMode: string | null;
  materialUsed: string | null;
  estimatedGrams: number | null;
  actualDurationSeconds: number | null;
  costUsd: number | null;
  soldFor: number | null;
  note: string;
  printerID: string | null;
  spoolUse: SpoolUse[];
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const numberOrNull = (value: unknown): number | null => (finite(value) ? value : null);
const textOrNull = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);

function readSpoolUse(value: unknown): SpoolUse[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((use: unknown) => {
    if (typeof use !== 'object' || use === null) return [];
    const { spoolID, grams } = use as Record<string, unknown>;
    return typeof spoolID === 'string' && spoolID !== '' && finite(grams) && grams > 0 ? [{ spoolID, grams }] : [];
  });
}

function readEntry(record: StoreRecord): JournalEntry {
  const v = (name: string) => fieldValue(record, name);
  const rating = v('rating');
  return {
    id: record.id,
    fileID: textOf(v('fileID')),
    timestamp: textOf(v('timestamp')),
    success: v('success') !== false,
    rating: finite(rating) ? Math.min(5, Math.max(0, Math.round(rating))) : 0,
    failureMode: textOrNull(v('failureMode')),
    materialUsed: textOrNull(v('materialUsed')),
    estimatedGrams: numberOrNull(v('estimatedGrams')),
    actualDurationSeconds: numberOrNull(v('actualDurationSeconds')),
    costUsd: numberOrNull(v('costUsd')),
    soldFor: numberOrNull(v('soldFor')),
    note: textOf(v('note')),
    printerID: textOrNull(v('printerID')),
    spoolUse: readSpoolUse(v('spoolUse')),
  };
}

export const journalEntry = cachedView(readEntry);

const newestFirst = (a: JournalEntry, b: JournalEntry) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0);

/** The live entries that name a model, newest first. */
export function journalEntries(store: Pick<LibraryStore, 'records'>): JournalEntry[] {
  return store
    .records(JOURNAL)
    .map(journalEntry)
    .filter((entry) => entry.fileID !== '')
    .sort(newestFirst);
}

/** Entries (newest first) grouped by the model they name, each list keeping that order. */
export function printsByModel(entries: readonly JournalEntry[]): Map<string, JournalEntry[]> {
  const byModel = new Map<string, JournalEntry[]>();
  for (const entry of entries) {
    const list = byModel.get(entry.fileID);
    if (list) list.push(entry);
    else byModel.set(entry.fileID, [entry]);
  }
  return byModel;
}

/** The newest print time of a model's prints (ISO text), or null. */
export function lastPrintTime(prints: readonly JournalEntry[]): string | null {
  let last: string | null = null;
  for (const entry of prints) if (entry.timestamp !== '' && (last === null || entry.timestamp > last)) last = entry.timestamp;
  return last;
}

export interface PrintSummary {
  count: number;
  succeeded: number;
  failed: number;
  lastPrintedAt: string | null;
  /** The mean of the ratings above 0, or null. */
  averageRating: number | null;
}

export function printSummary(prints: readonly JournalEntry[]): PrintSummary {
  let succeeded = 0;
  let rated = 0;
  let ratingSum = 0;
  for (const entry of prints) {
    if (entry.success) succeeded += 1;
    if (entry.rating > 0) {
      rated += 1;
      ratingSum += entry.rating;
    }
  }
  return {
    count: prints.length,
    succeeded,
    failed: prints.length - succeeded,
    lastPrintedAt: lastPrintTime(prints),
    averageRating: rated > 0 ? ratingSum / rated : null,
  };
}

/** "Layer shift" for layer_shift; null for none or a value that is not a failure mode. */
export function failureModeLabel(value: string | null | undefined): string | null {
  if (!value || !(failureModes as readonly string[]).includes(value)) return null;
  const words = value.replace(/_/g, ' ');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

/** Seconds as whole minutes: "59 min", "1 h", "1 h 30 min". */
export function durationText(seconds: number): string {
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest} min`;
}

// The entries' times in milliseconds (NaN for a text that is not a time), read once a list: the
// library view counts the week's prints at each drawing, over the same list until it changes.
// Lists of entries are never changed in place.
const timesOfLists = new WeakMap<readonly JournalEntry[], Float64Array>();
function entryTimes(entries: readonly JournalEntry[]): Float64Array {
  const known = timesOfLists.get(entries);
  if (known) return known;
  const times = new Float64Array(entries.length);
  entries.forEach((entry, at) => {
    times[at] = Date.parse(entry.timestamp);
  });
  timesOfLists.set(entries, times);
  return times;
}

/** The entries logged within the last 7 days (604,800,000 ms, that instant included). */
export function weeklyCount(entries: readonly JournalEntry[], now: number = Date.now()): number {
  let count = 0;
  for (const time of entryTimes(entries)) if (now - time <= WEEK_MS) count += 1;
  return count;
}

/** What this local calendar month's prints cost: each entry's cost, else its grams at the price per kg; to the cent. */
export function monthSpend(
  entries: readonly JournalEntry[],
  costs: { materialCostPerKg: number },
  now: number = Date.now(),
): number {
  const month = new Date(now);
  let spend = 0;
  for (const entry of entries) {
    const time = new Date(entry.timestamp);
    if (time.getFullYear() !== month.getFullYear() || time.getMonth() !== month.getMonth()) continue;
    spend += entry.costUsd ?? ((entry.estimatedGrams ?? 0) * costs.materialCostPerKg) / 1000;
  }
  return Math.round(spend * 100) / 100;
}

type JournalStore = Pick<LibraryStore, 'get' | 'apply'>;

function liveSpool(store: JournalStore, id: string) {
  const record = store.get(SPOOL, id);
  return record && !isDeleted(record) ? spoolView(record) : null;
}

/** One batch: the entry's marker and each live spool's used grams after `booking` (used, grams) per use. */
async function changeWithSpools(
  store: JournalStore,
  entry: JournalEntry,
  deleted: boolean,
  uses: readonly SpoolUse[],
  booking: (used: number, grams: number) => number,
): Promise<SpoolUse[]> {
  const usedNow = new Map<string, number>();
  const booked: SpoolUse[] = [];
  for (const use of uses) {
    if (!usedNow.has(use.spoolID)) {
      const spool = liveSpool(store, use.spoolID);
      if (!spool) continue;
      usedNow.set(use.spoolID, spool.usedWeightG);
    }
    const before = usedNow.get(use.spoolID)!;
    const after = booking(before, use.grams);
    if (after === before) continue;
    usedNow.set(use.spoolID, after);
    booked.push({ spoolID: use.spoolID, grams: roundGrams(Math.abs(after - before)) });
  }
  const operations: Operation[] = [{ kind: JOURNAL, id: entry.id, deleted }];
  for (const id of new Set(booked.map((use) => use.spoolID))) {
    operations.push({ kind: SPOOL, id, changes: { usedWeightG: usedNow.get(id)! } });
  }
  await store.apply(operations);
  return booked;
}

/** Marks the entry removed and gives its filament back to its live spools; answers what was given back. */
export function removeJournalEntry(store: JournalStore, entry: JournalEntry): Promise<SpoolUse[]> {
  return changeWithSpools(store, entry, true, entry.spoolUse, (used, grams) => roundGrams(Math.max(0, used - grams)));
}

/** Undoes a removal: the entry back, and exactly what was given back booked again; answers those bookings. */
export function restoreJournalEntry(store: JournalStore, entry: JournalEntry, givenBack: readonly SpoolUse[]): Promise<SpoolUse[]> {
  return changeWithSpools(store, entry, false, givenBack, (used, grams) => roundGrams(used + grams));
}
