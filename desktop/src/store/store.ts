// The page's one owner of library data: loads every record into memory, merges the copies that
// cloud drives leave beside a record file, restores this device's own edits from its change log,
// and writes batches (change log first, then the record files) through one serialized queue.

import { canonicalJson, type Json } from './canonical';
import { COMPACT_ABOVE, compactLog, entryKey, noteLatest, readOwnLog, writeLogFile } from './changelog';
import { blobPath, fileExtension, type LibraryFiles, sha256Hex } from './files';
import { BLOB_FOLDER, ITEM_KIND, isRecordId, isRecordKind, kindFolder, PRINTING_FOLDER, recordPath, StoreError } from './layout';
import { type LibraryIdentity, NEWER_VERSION_REASON, openMarker, READER_VERSION } from './marker';
import {
  type ChangeEntry,
  changeEntry,
  changesNotIn,
  DELETED_FIELD,
  emptyRecord,
  isDeleted,
  mergeRecords,
  recordFromChanges,
  recordStamps,
  type StampedValue,
  type StoreRecord,
  validateRecord,
  withChanges,
  withDeleted,
} from './record';
import { DeviceClock } from './stamp';

export interface Operation {
  kind: string;
  id: string;
  /** Field name to new value. */
  changes?: Record<string, Json>;
  /** True deletes, false restores. */
  deleted?: boolean;
}

export interface BlobRecord {
  sha256: string;
  ext: string;
  size: number;
  originalName: string;
  added: boolean;
}

type Listener = () => void;

/** Blob names end in the file's kind, which is letters and digits (stl, 3mf, gcode). */
const BLOB_EXTENSION = /^[a-z0-9]+$/;
type RecordsById = Map<string, StoreRecord>;

interface RecordCopy {
  fileName: string;
  record: StoreRecord;
}

function recordKey(kind: string, id: string): string {
  return `${kind}\n${id}`;
}

/** The record a file holds when it is a valid record of this kind, else undefined. */
function parseRecordFile(text: string, kind: string): StoreRecord | undefined {
  try {
    const record = validateRecord(JSON.parse(text));
    return record.kind === kind ? record : undefined;
  } catch {
    return undefined;
  }
}

/** This device's latest entries by kind, then by id. */
function groupByKindAndId(entries: Iterable<ChangeEntry>): Map<string, Map<string, ChangeEntry[]>> {
  const groups = new Map<string, Map<string, ChangeEntry[]>>();
  for (const entry of entries) {
    let byId = groups.get(entry.kind);
    if (!byId) groups.set(entry.kind, (byId = new Map()));
    const list = byId.get(entry.id);
    if (list) list.push(entry);
    else byId.set(entry.id, [entry]);
  }
  return groups;
}

function checkOperation(operation: Operation): string {
  const path = recordPath(operation.kind, operation.id);
  if (operation.changes && Object.hasOwn(operation.changes, DELETED_FIELD)) {
    throw new StoreError(`a record field cannot be named "${DELETED_FIELD}"`);
  }
  // A field without a value would be written without "v", which makes the whole record unreadable.
  const empty = Object.entries(operation.changes ?? {}).find(([, value]) => value === undefined);
  if (empty) throw new StoreError(`field "${empty[0]}" has no value; give null to clear it`);
  return path;
}

/**
 * Applies one operation under the batch stamp and notes its change entries: one per record and
 * field, holding the value the batch ends with, since entries with equal stamps cannot be ordered.
 */
function applyOperation(start: StoreRecord, operation: Operation, stamp: string, entries: Map<string, ChangeEntry>): StoreRecord {
  let record = start;
  const note = (field: string, value: StampedValue) =>
    entries.set(entryKey(record.kind, record.id, field), changeEntry(record, field, value));
  if (operation.changes) {
    record = withChanges(record, operation.changes, stamp);
    for (const field of Object.keys(operation.changes)) note(field, record.fields[field]!);
  }
  if (operation.deleted !== undefined) {
    record = withDeleted(record, operation.deleted, stamp);
    note(DELETED_FIELD, record.deleted!);
  }
  return record;
}

export class LibraryStore {
  readonly fs: LibraryFiles;
  readonly identity: LibraryIdentity;
  readonly clock: DeviceClock;
  readonly readOnlyReason: string | null;
  private index = new Map<string, RecordsById>();
  private blobs = new Set<string>();
  private readonly listeners = new Set<Listener>();
  private ownLatest = new Map<string, ChangeEntry>();
  private nextLogNumber = 1;
  private queue: Promise<unknown> = Promise.resolve();

  private constructor(fs: LibraryFiles, identity: LibraryIdentity, clock: DeviceClock) {
    this.fs = fs;
    this.identity = identity;
    this.clock = clock;
    this.readOnlyReason = identity.minReaderVersion > READER_VERSION ? NEWER_VERSION_REASON : null;
  }

  static async open(fs: LibraryFiles, deviceId: string, now: () => number = Date.now): Promise<LibraryStore> {
    const clock = new DeviceClock(deviceId, now);
    const identity = await openMarker(fs, now);
    const store = new LibraryStore(fs, identity, clock);
    await store.load();
    return store;
  }

  get device(): string {
    return this.clock.device;
  }

  get deviceId(): string {
    return this.clock.device;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  records(kind: string): StoreRecord[] {
    return this.allOf(kind).filter((record) => !isDeleted(record));
  }

  deletedRecords(kind: string): StoreRecord[] {
    return this.allOf(kind).filter(isDeleted);
  }

  get(kind: string, id: string): StoreRecord | undefined {
    return this.index.get(kind)?.get(id);
  }

  hasBlob(sha256: string, ext: string): boolean {
    return this.blobs.has(`${sha256}.${ext}`);
  }

  assertWritable(): void {
    if (this.readOnlyReason !== null) throw new StoreError(this.readOnlyReason);
  }

  load(): Promise<void> {
    return this.enqueue(() => this.loadNow());
  }

  apply(operations: Operation[]): Promise<StoreRecord[]> {
    return this.enqueue(() => this.applyNow(operations));
  }

  async put(kind: string, id: string, changes: Record<string, Json>): Promise<StoreRecord> {
    const [record] = await this.apply([{ kind, id, changes }]);
    return record!;
  }

  async setDeleted(kind: string, id: string, value: boolean): Promise<StoreRecord> {
    const [record] = await this.apply([{ kind, id, deleted: value }]);
    return record!;
  }

  async addBlob(bytes: Uint8Array, fileName: string): Promise<BlobRecord> {
    this.assertWritable();
    const ext = fileExtension(fileName);
    if (!BLOB_EXTENSION.test(ext)) {
      throw new StoreError(
        `${fileName} has no extension such as .stl that says what kind of file it is. Rename it to end in its kind and add it again.`,
      );
    }
    const sha256 = await sha256Hex(bytes);
    const added = !this.hasBlob(sha256, ext);
    if (added) await this.fs.writeBytes(blobPath(sha256, ext), bytes);
    this.blobs.add(`${sha256}.${ext}`);
    return { sha256, ext, size: bytes.length, originalName: fileName, added };
  }

  noteBlob(blob: Pick<BlobRecord, 'sha256' | 'ext'>): void {
    this.blobs.add(`${blob.sha256}.${blob.ext}`);
  }

  forgetBlob(sha256: string, ext: string): void {
    this.blobs.delete(`${sha256}.${ext}`);
  }

  readBlob(sha256: string, ext: string): Promise<Uint8Array | null> {
    return this.fs.readBytes(blobPath(sha256, ext));
  }

  private allOf(kind: string): StoreRecord[] {
    return [...(this.index.get(kind)?.values() ?? [])];
  }

  /** Runs after everything queued before it, whether that succeeded or failed. */
  private enqueue<T>(task: () => Promise<T>): Promise<T> {
    const result = this.queue.then(task, task);
    this.queue = result.catch(() => undefined);
    return result;
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private observeRecord(record: StoreRecord): void {
    for (const stamp of recordStamps(record)) this.clock.observe(stamp);
  }

  private get writable(): boolean {
    return this.readOnlyReason === null;
  }

  private async loadNow(): Promise<void> {
    await this.readOwnChangeLog();
    await this.readBlobNames();
    const ownByKind = groupByKindAndId(this.ownLatest.values());
    const index = new Map<string, RecordsById>();
    for (const kind of await this.kindsToLoad(ownByKind.keys())) {
      index.set(kind, await this.loadKind(kind, ownByKind.get(kind) ?? new Map()));
    }
    this.index = index;
    this.notify();
  }

  private async readOwnChangeLog(): Promise<void> {
    const log = await readOwnLog(this.fs, this.device);
    this.ownLatest = log.latest;
    this.nextLogNumber = log.nextNumber;
    for (const entry of this.ownLatest.values()) this.clock.observe(entry.t);
    // Counting only the files compaction would replace keeps unreadable files from making every
    // load compact again.
    if (log.taken.length > COMPACT_ABOVE && this.writable) {
      this.nextLogNumber = (await compactLog(this.fs, this.device, log)) + 1;
    }
  }

  private async readBlobNames(): Promise<void> {
    const entries = await this.fs.list(BLOB_FOLDER);
    this.blobs = new Set(entries.filter((entry) => !entry.isDirectory).map((entry) => entry.name));
  }

  /**
   * The item kind, each kind folder under printing, and the kinds of this device's own entries, so
   * that a record whose first write failed with its kind folder is still restored.
   */
  private async kindsToLoad(ownKinds: Iterable<string>): Promise<string[]> {
    const folders = await this.fs.list(PRINTING_FOLDER);
    const kinds = new Set([ITEM_KIND]);
    for (const entry of folders) if (entry.isDirectory && isRecordKind(entry.name)) kinds.add(entry.name);
    for (const kind of ownKinds) kinds.add(kind);
    return [...kinds];
  }

  private async loadKind(kind: string, own: Map<string, ChangeEntry[]>): Promise<RecordsById> {
    const folder = kindFolder(kind);
    const copiesById = new Map<string, RecordCopy[]>();
    for (const file of await this.fs.readTexts(folder)) {
      const record = parseRecordFile(file.text, kind);
      if (!record || !isRecordId(record.id)) continue;
      const copies = copiesById.get(record.id);
      if (copies) copies.push({ fileName: file.name, record });
      else copiesById.set(record.id, [{ fileName: file.name, record }]);
    }
    // A file named after one id but holding another stays: its own id's record is written to it.
    const canonicalNames = new Set([...copiesById.keys()].map((id) => `${id}.json`));
    const records: RecordsById = new Map();
    for (const [id, copies] of copiesById) {
      records.set(id, await this.settleCopies(folder, id, copies, own.get(id) ?? [], canonicalNames));
    }
    if (this.writable) {
      for (const [id, entries] of own) {
        if (copiesById.has(id)) continue;
        const record = recordFromChanges(id, kind, entries);
        await this.fs.writeText(recordPath(kind, id), canonicalJson(record));
        this.observeRecord(record);
        records.set(id, record);
      }
    }
    return records;
  }

  /** Merges every copy of one record and this device's newer own entries into its one file. */
  private async settleCopies(
    folder: string,
    id: string,
    copies: RecordCopy[],
    own: ChangeEntry[],
    canonicalNames: Set<string>,
  ): Promise<StoreRecord> {
    const canonicalName = `${id}.json`;
    const onDisk = copies.find((copy) => copy.fileName === canonicalName)?.record;
    let merged = copies.map((copy) => copy.record).reduce((a, b) => mergeRecords(a, b));
    const missing = changesNotIn(merged, own);
    if (missing.length > 0) merged = mergeRecords(merged, recordFromChanges(id, merged.kind, missing));
    this.observeRecord(merged);
    if (!this.writable) return merged;
    if (onDisk === undefined || (merged !== onDisk && canonicalJson(merged) !== canonicalJson(onDisk))) {
      await this.fs.writeText(`${folder}/${canonicalName}`, canonicalJson(merged));
    }
    for (const copy of copies) {
      if (!canonicalNames.has(copy.fileName)) await this.fs.remove(`${folder}/${copy.fileName}`);
    }
    return merged;
  }

  private async applyNow(operations: Operation[]): Promise<StoreRecord[]> {
    this.assertWritable();
    if (operations.length === 0) return [];
    const paths = operations.map(checkOperation);
    const startingPoints = await Promise.all(operations.map((operation, at) => this.currentRecord(operation, paths[at]!)));
    const stamp = this.clock.tick();
    const working = new Map<string, { path: string; record: StoreRecord }>();
    const answers: StoreRecord[] = [];
    const entries = new Map<string, ChangeEntry>();
    operations.forEach((operation, at) => {
      const key = recordKey(operation.kind, operation.id);
      const record = applyOperation(working.get(key)?.record ?? startingPoints[at]!, operation, stamp, entries);
      working.set(key, { path: paths[at]!, record });
      answers.push(record);
    });
    if (entries.size > 0) await this.writeBatchLog([...entries.values()]);
    for (const { path, record } of working.values()) {
      await this.fs.writeText(path, canonicalJson(record));
      this.indexRecord(record);
    }
    this.notify();
    return answers;
  }

  /** The record in memory merged with its file on disk, when that holds a valid copy. */
  private async currentRecord(operation: Operation, path: string): Promise<StoreRecord> {
    const inMemory = this.get(operation.kind, operation.id) ?? emptyRecord(operation.kind, operation.id);
    const text = await this.fs.readText(path);
    const onDisk = text === null ? undefined : parseRecordFile(text, operation.kind);
    const record = onDisk && onDisk.id === operation.id ? mergeRecords(inMemory, onDisk) : inMemory;
    this.observeRecord(record);
    return record;
  }

  private async writeBatchLog(entries: ChangeEntry[]): Promise<void> {
    const number = await writeLogFile(this.fs, this.device, entries, this.nextLogNumber);
    this.nextLogNumber = number + 1;
    for (const entry of entries) noteLatest(this.ownLatest, entry);
  }

  private indexRecord(record: StoreRecord): void {
    let byId = this.index.get(record.kind);
    if (!byId) this.index.set(record.kind, (byId = new Map()));
    byId.set(record.id, record);
  }
}
