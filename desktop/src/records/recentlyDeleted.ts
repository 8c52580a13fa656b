// Recently Deleted and purging. A deleted model waits until it is purged; a purge writes its time
// into the record, which stays as a tombstone for every computer. The files that only purged
// models used are then removed: at once when no other computer uses the library, else a week on.

import { LINKED_FILE_LEFT } from '../platform/edition';
import { CHANGES_FOLDER } from '../store/changelog';
import { blobPath, thumbPath } from '../store/files';
import { BLOB_FOLDER } from '../store/layout';
import { compareStamps } from '../store/stamp';
import { isDeleted, type StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { ITEM, itemView, type ItemView } from './itemView';
import { fieldValue, isoTime } from './recordFields';

/** How long a purged file waits for the other computers of a library. */
export const PURGE_WAIT_MS = 604_800_000;

export interface BlobRef {
  sha256: string;
  ext: string;
}

export interface CleanUpResult {
  removed: number;
  waiting: number;
}

export interface PurgeResult extends CleanUpResult {
  purged: number;
}

type PurgeStore = Pick<
  LibraryStore,
  'records' | 'deletedRecords' | 'apply' | 'readOnlyReason' | 'fs' | 'device' | 'forgetBlob'
>;

const nonEmptyText = (value: unknown): value is string => typeof value === 'string' && value !== '';

/** Deleted, with a purge time stamped after the delete marker: a restore and a new delete undo it. */
export function isPurged(record: StoreRecord): boolean {
  const purgedAt = record.fields.purgedAt;
  return (
    isDeleted(record) &&
    purgedAt !== undefined &&
    typeof purgedAt.v === 'string' &&
    compareStamps(purgedAt.t, record.deleted!.t) > 0
  );
}

export function recentlyDeleted(store: Pick<LibraryStore, 'deletedRecords'>): ItemView[] {
  return store
    .deletedRecords(ITEM)
    .filter((record) => !isPurged(record))
    .map(itemView);
}

/** A linked model that was deleted because its file left the folder (not by the user). */
export function fileLeftFolder(store: Pick<LibraryStore, 'get'>, item: Pick<ItemView, 'id'>): boolean {
  const record = store.get(ITEM, item.id);
  return record !== undefined && isDeleted(record) && fieldValue(record, 'linkGone') === true;
}

/** What the view and the model page say when a model cannot be restored. */
export const RESTORE_FAILED = 'The model could not be restored.';

/**
 * Takes the model out of Recently Deleted. A linked model whose file left its folder stays: without
 * its file it would be deleted again by the next pass, which brings it back once the file returns.
 */
export async function restoreItem(store: Pick<LibraryStore, 'get' | 'setDeleted'>, item: Pick<ItemView, 'id'>): Promise<void> {
  if (fileLeftFolder(store, item)) throw new Error(LINKED_FILE_LEFT);
  await store.setDeleted(ITEM, item.id, false);
}

/** True when the library's change logs are this device's alone. */
export async function onlyThisDevice(store: Pick<LibraryStore, 'fs' | 'device'>): Promise<boolean> {
  const entries = await store.fs.list(CHANGES_FOLDER);
  return entries.every((entry) => !entry.isDirectory || entry.name === store.device);
}

function blobOf(value: unknown): BlobRef | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const { sha256, ext } = value as Record<string, unknown>;
  return nonEmptyText(sha256) && nonEmptyText(ext) ? { sha256, ext } : null;
}

/** The library files a model uses: its own (unless it lies in a linked folder), its sliced and its replaced file. */
export function blobsOfItem(record: StoreRecord): BlobRef[] {
  const blobs: BlobRef[] = [];
  const linkID = fieldValue(record, 'linkID');
  const own = blobOf({ sha256: fieldValue(record, 'sha256'), ext: fieldValue(record, 'ext') });
  if (!nonEmptyText(linkID) && own) blobs.push(own);
  for (const field of ['slicedFile', 'previousFile']) {
    const blob = blobOf(fieldValue(record, field));
    if (blob) blobs.push(blob);
  }
  return blobs;
}

const blobName = (blob: BlobRef) => `${blob.sha256}.${blob.ext}`;
const laterTime = (a: number, b: number) => (Number.isNaN(a) ? b : Number.isNaN(b) ? a : Math.max(a, b));

/** The purged files by name with their latest purge time (NaN when none reads as a date). */
function purgedBlobs(records: StoreRecord[]) {
  const inUse = new Set<string>();
  const shown = new Set<string>();
  const purged = new Map<string, { blob: BlobRef; purgedAt: number }>();
  for (const record of records) {
    if (!isPurged(record)) {
      const sha256 = fieldValue(record, 'sha256');
      if (nonEmptyText(sha256)) shown.add(sha256);
      for (const blob of blobsOfItem(record)) inUse.add(blobName(blob));
      continue;
    }
    const purgedAt = Date.parse(record.fields.purgedAt!.v as string);
    for (const blob of blobsOfItem(record)) {
      const noted = purged.get(blobName(blob));
      purged.set(blobName(blob), { blob, purgedAt: noted ? laterTime(noted.purgedAt, purgedAt) : purgedAt });
    }
  }
  return { inUse, shown, purged };
}

/**
 * Removes the files that only purged models use, with their thumbnails. A file written after its
 * purge holds bytes imported again since (perhaps by a computer whose records have not arrived
 * yet) and stays.
 */
export async function cleanUpBlobs(store: PurgeStore, now = Date.now()): Promise<CleanUpResult> {
  const result = { removed: 0, waiting: 0 };
  if (store.readOnlyReason !== null) return result;
  const { inUse, shown, purged } = purgedBlobs([...store.records(ITEM), ...store.deletedRecords(ITEM)]);
  if (purged.size === 0) return result;
  const alone = await onlyThisDevice(store);
  const onDisk = new Map((await store.fs.list(BLOB_FOLDER)).filter((entry) => !entry.isDirectory).map((entry) => [entry.name, entry.modifiedMs]));
  for (const [name, { blob, purgedAt }] of purged) {
    const modifiedMs = onDisk.get(name);
    if (inUse.has(name) || modifiedMs === undefined || modifiedMs > purgedAt) continue;
    if (!alone && !(now - purgedAt >= PURGE_WAIT_MS)) {
      result.waiting += 1;
      continue;
    }
    await store.fs.remove(blobPath(blob.sha256, blob.ext));
    if (!shown.has(blob.sha256)) await store.fs.remove(thumbPath(blob.sha256));
    store.forgetBlob(blob.sha256, blob.ext);
    result.removed += 1;
  }
  return result;
}

/** Purges the given models that are in Recently Deleted, in one batch, then cleans up their files. */
export async function purgeItems(
  store: PurgeStore,
  models: readonly Pick<ItemView, 'id'>[],
  now: () => number = Date.now,
): Promise<PurgeResult> {
  const waiting = new Set(recentlyDeleted(store).map((item) => item.id));
  const kept = [...new Set(models.map((model) => model.id))].filter((id) => waiting.has(id));
  if (kept.length > 0) {
    const purgedAt = isoTime(now());
    await store.apply(kept.map((id) => ({ kind: ITEM, id, changes: { purgedAt } })));
  }
  return { purged: kept.length, ...(await cleanUpBlobs(store, now())) };
}
