// Snapshots: earlier print settings of one model kept under a label, at most ten per model.

import type { ItemView } from '../records/itemView';
import { compactPrintSettings, emptyPrintSettings, readPrintSettings, type PrintSettings } from '../records/printSettings';
import { cachedView, fieldValue, isoTime, textOf, textOr } from '../records/recordFields';
import { newRecordId } from '../records/recordIds';
import { cleanName } from '../records/recordNames';
import type { StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';

export const SNAPSHOT = 'snapshot';

const MAX_LABEL = 60;
const KEPT = 10;

export interface Snapshot {
  id: string;
  fileID: string;
  label: string;
  timestamp: string;
  settings: PrintSettings;
  notes: string;
}

export const snapshotFromRecord = cachedView(
  (record: StoreRecord): Snapshot => ({
    id: record.id,
    fileID: textOf(fieldValue(record, 'fileID')),
    label: textOr(fieldValue(record, 'label'), 'Snapshot'),
    timestamp: textOf(fieldValue(record, 'timestamp')),
    settings: readPrintSettings(fieldValue(record, 'settings')) ?? emptyPrintSettings,
    notes: textOf(fieldValue(record, 'notes')),
  }),
);

/** The model's live snapshots, newest first. */
export function listSnapshots(store: Pick<LibraryStore, 'records'>, itemId: string): Snapshot[] {
  return store
    .records(SNAPSHOT)
    .map(snapshotFromRecord)
    .filter((snapshot) => snapshot.fileID === itemId)
    .sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0));
}

/** Keeps the settings under the label ("v" and the next number when blank) and trims to ten, in one batch. */
export async function takeSnapshot(
  store: Pick<LibraryStore, 'records' | 'apply'>,
  item: Pick<ItemView, 'id'>,
  labelText: string,
  settings: PrintSettings,
  now: number = Date.now(),
): Promise<Snapshot> {
  const existing = listSnapshots(store, item.id);
  const label = cleanName(labelText, MAX_LABEL) || `v${existing.length + 1}`;
  const fields = { fileID: item.id, label, timestamp: isoTime(now), settings: compactPrintSettings(settings) };
  const operations: Operation[] = [
    { kind: SNAPSHOT, id: newRecordId('sn', now), changes: fields },
    ...existing.slice(KEPT - 1).map((old) => ({ kind: SNAPSHOT, id: old.id, deleted: true })),
  ];
  const [written] = await store.apply(operations);
  return snapshotFromRecord(written!);
}

export async function deleteSnapshot(store: Pick<LibraryStore, 'setDeleted'>, snapshot: Snapshot): Promise<void> {
  await store.setDeleted(SNAPSHOT, snapshot.id, true);
}
