// The activity feed of a shared library (records of kind "activity"): what was done, by which
// edition, to which model. It keeps the newest 200 entries; older ones are marked deleted so that
// the trim reaches the other computers.

import { WRITTEN_BY } from '../platform/edition';
import type { Json } from '../store/canonical';
import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { countText } from '../ui/countText';
import { timeOfDayText } from '../ui/timeTexts';
import { fieldValue, isoTime, textOf } from './recordFields';
import { newRecordId } from './recordIds';

export const ACTIVITY = 'activity';
export const MAX_ACTIVITY = 200;
/** Entries written without `by` came from the first edition. */
const UNNAMED_BY = 'Windows';

export const activityKinds = {
  upload: { icon: '↑', verb: 'added' },
  delete: { icon: '✕', verb: 'deleted' },
  print: { icon: '🖨', verb: 'printed' },
  settings_change: { icon: '⚙', verb: 'changed the settings for' },
  import_pack: { icon: '📦', verb: 'opened' },
  collection_add: { icon: '📁', verb: 'made the collection' },
  backup_export: { icon: '💾', verb: 'made a backup' },
  reaction: { icon: '⚡', verb: 'reacted to' },
  claim: { icon: '🔥', verb: 'claimed' },
  comment: { icon: '💬', verb: 'commented on' },
  fork: { icon: '⑂', verb: 'forked' },
} as const;

export type ActivityKind = keyof typeof activityKinds;

/** The feed's filters; "All" has no kind. */
export const activityFilters: readonly { kind: ActivityKind | null; label: string }[] = [
  { kind: null, label: 'All' },
  { kind: 'upload', label: 'Added' },
  { kind: 'print', label: 'Printed' },
  { kind: 'delete', label: 'Deleted' },
  { kind: 'settings_change', label: 'Settings' },
  { kind: 'import_pack', label: 'Opened' },
];

export interface ActivityEntry {
  id: string;
  /** ISO time text as stored; it may not be readable. */
  timestamp: string;
  kind: ActivityKind;
  by: string;
  fileID: string | null;
  fileName: string | null;
  detail: string | null;
}

export interface ActivityFields {
  fileID?: string | null;
  fileName?: string | null;
  detail?: string | null;
}

type ActivityStore = Pick<LibraryStore, 'records' | 'put' | 'apply' | 'setDeleted' | 'readOnlyReason'>;

const isActivityKind = (kind: string): kind is ActivityKind => Object.hasOwn(activityKinds, kind);

function entryFromRecord(record: StoreRecord): ActivityEntry | null {
  const read = (name: string) => textOf(fieldValue(record, name));
  const kind = read('kind');
  if (!isActivityKind(kind)) return null;
  return {
    id: record.id,
    timestamp: read('timestamp'),
    kind,
    by: read('by') || UNNAMED_BY,
    fileID: read('fileID') || null,
    fileName: read('fileName') || null,
    detail: read('detail') || null,
  };
}

/**
 * Newest first by the time of `timestamp`. An unreadable time counts as the oldest and equal times
 * go by record id, so the order is total and the trim never takes a new entry for an old one.
 */
export function listActivity(store: Pick<LibraryStore, 'records'>): ActivityEntry[] {
  const timed = store.records(ACTIVITY).flatMap((record) => {
    const entry = entryFromRecord(record);
    const time = entry ? Date.parse(entry.timestamp) : NaN;
    return entry ? [{ entry, time: Number.isNaN(time) ? -Infinity : time }] : [];
  });
  timed.sort((a, b) => {
    if (a.time !== b.time) return a.time < b.time ? 1 : -1;
    return a.entry.id < b.entry.id ? 1 : a.entry.id > b.entry.id ? -1 : 0;
  });
  return timed.map(({ entry }) => entry);
}

/**
 * Adds an entry and deletes, in one more batch, every entry beyond the newest 200. Does nothing on a
 * library opened read-only; a failure is swallowed, so the action that logged never fails for it.
 */
export async function logActivity(store: ActivityStore, kind: ActivityKind, fields: ActivityFields = {}, now: number = Date.now()): Promise<void> {
  if (store.readOnlyReason !== null) return;
  try {
    const changes: Record<string, Json> = { kind, timestamp: isoTime(now), by: WRITTEN_BY };
    for (const name of ['fileID', 'fileName', 'detail'] as const) {
      const value = fields[name];
      if (value) changes[name] = value;
    }
    await store.put(ACTIVITY, newRecordId('act', now, 3), changes);
    const beyond = listActivity(store).slice(MAX_ACTIVITY);
    if (beyond.length > 0) await store.apply(beyond.map((entry) => ({ kind: ACTIVITY, id: entry.id, deleted: true })));
  } catch {
    // The feed is a courtesy: losing one entry must not undo or fail what was done.
  }
}

/**
 * Marks every listed entry deleted, one at a time, and answers how many. A failure stops it and is
 * passed on; the entries marked until then stay deleted.
 */
export async function clearActivity(store: ActivityStore): Promise<number> {
  let cleared = 0;
  for (const entry of listActivity(store)) {
    await store.setDeleted(ACTIVITY, entry.id, true);
    cleared += 1;
  }
  return cleared;
}

/** "just now", "{n} min ago", "{h} hours ago", else the time of day (the day heading gives the date). */
export function relativeTimeText(time: number, now: number = Date.now()): string {
  const minutes = Math.round((now - time) / 60_000);
  if (Number.isNaN(minutes)) return '';
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${countText(hours, 'hour', 'hours')} ago`;
  return timeOfDayText(time);
}
