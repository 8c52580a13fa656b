// The page's one owner of library data: loads every record into memory, merges the copies that
// cloud drives leave beside a record file, restores this device's own edits from its change log
// (and what the other devices' logs hold into the records there are), and writes batches (change
// log first, then the record files, each replacing only the file read) through one serialized queue.

import { logLine } from '../ui/log';
import { noteStep } from '../ui/timeline';
import { canonicalJson, type Json } from './canonical';
import { COMPACT_ABOVE, compactLog, entryKey, noteLatest, OtherLogs, readLog, writeLogFile } from './changelog';
import { type Changes, changesBetween, noteChange, type StoreChange } from './changes';
import { ClosableFiles } from './closableFiles';
import { blobPath, fileExtension, type HeldFile, type LibraryFiles, type ListEntry, sha256Hex, type TextWrite } from './files';
import { BLOB_FOLDER, ITEM_KIND, isRecordId, isRecordKind, kindFolder, PRINTING_FOLDER, recordPath, StoreError } from './layout';
import { type LibraryIdentity, NEWER_VERSION_REASON, openMarker, READER_VERSION } from './marker';
import {
  type ChangeEntry,
  changeEntry,
  changesNotIn,
  DELETED_FIELD,
  emptyRecord,
  heldValue,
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
import { DeviceClock, laterStamp } from './stamp';

export type { StoreChange } from './changes';

export interface Operation {
  kind: string;
  id: string;
  /** Field name to new value. */
  changes?: Record<string, Json>;
  /** True deletes, false restores. */
  deleted?: boolean;
  /** The id was made for this operation (a random UUID): no file of it can be there, so none is read. */
  newId?: boolean;
  /**
   * Sets only the fields of `changes` that the record lacks, in memory and in its file: a record
   * another computer made under the same id keeps what it holds.
   */
  onlyMissing?: boolean;
}

/**
 * A batch's operations, or what builds them at the start of the batch's turn in the queue (which
 * waits for it, so it must not wait for the store).
 */
export type Operations = Operation[] | (() => Operation[] | Promise<Operation[]>);

export interface BlobRecord {
  sha256: string;
  ext: string;
  size: number;
  originalName: string;
  added: boolean;
}

export type StoreListener = (change: StoreChange) => void;

export interface StoreOptions {
  /** Compacts the own change log once it holds more files than this. */
  compactAbove?: number;
  /**
   * Kinds the opening leaves out once it has read more than `above` records of the others, loaded
   * in a turn of the queue of their own when `until` has settled: a view can show the rest of a
   * large library first, and every turn queued after the opening waits for them. A smaller library
   * opens with them.
   */
  later?: { kinds: readonly string[]; above: number; until: Promise<unknown> };
}

/** Which kinds a load reads: all, all but some, or only some (the others keep what memory holds). */
type LoadScope = { except: ReadonlySet<string> } | { only: ReadonlySet<string> };
const EVERY_KIND: LoadScope = { except: new Set() };

function inScope(scope: LoadScope, kind: string): boolean {
  return 'only' in scope ? scope.only.has(kind) : !scope.except.has(kind);
}

export const CLOSED_REASON = 'This library was closed. Open it again to go on.';

/** Blob names end in the file's kind, which is letters and digits (stl, 3mf, gcode). */
const BLOB_EXTENSION = /^[a-z0-9]+$/;
type RecordsById = Map<string, StoreRecord>;

/** A record as a read found it, with the text its file held then (null: no file). */
interface ReadRecord {
  record: StoreRecord;
  text: string | null;
}

interface RecordCopy {
  fileName: string;
  text: string;
  record: StoreRecord;
}

/** The copies of one id that a load read, and whether a file named after it could not be used now. */
interface RecordGroup {
  copies: RecordCopy[];
  unreadable: boolean;
}

function recordKey(kind: string, id: string): string {
  return `${kind}\n${id}`;
}

/** The id a record file is named after, when its name is an id and ".json". */
function idOfFileName(name: string): string | undefined {
  const id = name.endsWith('.json') ? name.slice(0, -'.json'.length) : '';
  return isRecordId(id) ? id : undefined;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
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
    if (!byId) groups.set(entry.kind, (byId = new Map<string, ChangeEntry[]>()));
    const list = byId.get(entry.id);
    if (list) list.push(entry);
    else byId.set(entry.id, [entry]);
  }
  return groups;
}

/** The entries of both lists, by kind and id. */
function entriesOf(groups: Map<string, ChangeEntry[]>[], id: string): ChangeEntry[] {
  return groups.flatMap((byId) => byId.get(id) ?? []);
}

/**
 * The record when its one copy is in its own file, no log holds an entry of it and memory holds
 * nothing else of it: the merge of its copies is then that copy, and nothing is written or removed.
 */
function soleCopy(group: RecordGroup, id: string, entries: ChangeEntry[], before: StoreRecord | undefined): StoreRecord | undefined {
  const copy = group.copies.length === 1 && !group.unreadable && entries.length === 0 ? group.copies[0]! : undefined;
  if (copy === undefined || copy.fileName !== `${id}.json`) return undefined;
  return before === undefined || before === copy.record ? copy.record : undefined;
}

function checkOperation(operation: Operation): string {
  const path = recordPath(operation.kind, operation.id);
  if (operation.changes && Object.hasOwn(operation.changes, DELETED_FIELD)) {
    throw new StoreError(`a record field cannot be named "${DELETED_FIELD}"`);
  }
  // A field without a value would be written without "v", which makes the whole record unreadable;
  // JSON has no NaN or infinity and would write null in their place.
  const empty = Object.entries(operation.changes ?? {}).find(
    ([, value]) => value === undefined || (typeof value === 'number' && !Number.isFinite(value)),
  );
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
  const changes = operation.changes && (operation.onlyMissing ? missingOf(start, operation.changes) : operation.changes);
  if (changes) {
    record = withChanges(record, changes, stamp);
    for (const field of Object.keys(changes)) note(field, record.fields[field]!);
  }
  if (operation.deleted !== undefined) {
    record = withDeleted(record, operation.deleted, stamp);
    note(DELETED_FIELD, record.deleted!);
  }
  return record;
}

function missingOf(record: StoreRecord, changes: Record<string, Json>): Record<string, Json> {
  return Object.fromEntries(Object.entries(changes).filter(([field]) => heldValue(record, field) === undefined));
}

/** The latest stamp of the values the operations replace in the records they start from. */
function latestReplaced(operations: Operation[], starts: StoreRecord[]): string | undefined {
  let latest: string | undefined;
  operations.forEach((operation, at) => {
    const fields = operation.onlyMissing ? [] : Object.keys(operation.changes ?? {});
    if (operation.deleted !== undefined) fields.push(DELETED_FIELD);
    for (const field of fields) latest = laterStamp(latest, heldValue(starts[at]!, field)?.t);
  });
  return latest;
}

export class LibraryStore {
  readonly fs: LibraryFiles;
  readonly identity: LibraryIdentity;
  readonly clock: DeviceClock;
  readonly readOnlyReason: string | null;
  private readonly files: ClosableFiles;
  private readonly compactAbove: number;
  private index = new Map<string, RecordsById>();
  /** The canonical text of each record object in memory, so unchanged files need no parsing. */
  private readonly texts = new WeakMap<StoreRecord, string>();
  private blobs = new Set<string>();
  /** Blobs noted (true) or forgotten (false) while a load lists the blob folder. */
  private blobNotes: Map<string, boolean> | undefined;
  private readonly listeners = new Set<StoreListener>();
  private readonly closeListeners = new Set<() => void>();
  private ownLatest = new Map<string, ChangeEntry>();
  private readonly otherLogs = new OtherLogs();
  /** The other devices' latest entries by kind and id, for the list they were grouped from. */
  private othersGrouped: { from: ChangeEntry[]; byKind: Map<string, Map<string, ChangeEntry[]>> } | undefined;
  private nextLogNumber = 1;
  private queue: Promise<unknown> = Promise.resolve();
  private closed = false;
  private passedOverLogged = false;

  private constructor(fs: LibraryFiles, identity: LibraryIdentity, clock: DeviceClock, options: StoreOptions) {
    this.fs = fs;
    this.files = new ClosableFiles(fs, () => this.closed, CLOSED_REASON);
    this.identity = identity;
    this.clock = clock;
    this.readOnlyReason = identity.minReaderVersion > READER_VERSION ? NEWER_VERSION_REASON : null;
    this.compactAbove = options.compactAbove ?? COMPACT_ABOVE;
  }

  static async open(
    fs: LibraryFiles,
    deviceId: string,
    now: () => number = Date.now,
    options: StoreOptions = {},
  ): Promise<LibraryStore> {
    const clock = new DeviceClock(deviceId, now);
    const identity = await openMarker(fs, now);
    const store = new LibraryStore(fs, identity, clock, options);
    const later = new Set(options.later?.kinds ?? []);
    await store.enqueue(async () => {
      await store.loadNow({ except: later });
      if (later.size === 0 || store.recordCount() > options.later!.above) return;
      await store.loadNow({ only: later });
      later.clear();
    });
    if (options.later && later.size > 0) {
      const until = options.later.until;
      void store.enqueue(async () => {
        await Promise.race([until, new Promise<void>((settle) => store.onClose(settle))]);
        if (store.closed) throw new StoreError(CLOSED_REASON);
        await store.loadNow({ only: later });
      }).catch((error: unknown) => logLine('store', `the library's ${[...later].join(', ')} records could not be read: ${errorText(error)}`));
    }
    return store;
  }

  get device(): string {
    return this.clock.device;
  }

  get deviceId(): string {
    return this.clock.device;
  }

  /** Calls the listener after every load and batch with what it changed; answers how to leave. */
  subscribe(listener: StoreListener): () => void {
    if (!this.closed) this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /**
   * Stops telling listeners and refuses all further work: what is queued and not started fails with
   * the closed text, and work under way fails at its next file operation.
   */
  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.listeners.clear();
    for (const listener of [...this.closeListeners]) listener();
    this.closeListeners.clear();
  }

  /** Calls the listener once when the store closes, at once when it is closed; answers how to leave. */
  onClose(listener: () => void): () => void {
    if (this.closed) listener();
    else this.closeListeners.add(listener);
    return () => {
      this.closeListeners.delete(listener);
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
    return this.enqueue(() => this.loadNow(EVERY_KIND));
  }

  /**
   * Applies one batch after everything queued before it. A batch given as a function is built at
   * the start of its turn, from what the loads and batches before it left in memory.
   */
  apply(operations: Operations): Promise<StoreRecord[]> {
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
    if (added) await this.files.writeBytes(blobPath(sha256, ext), bytes);
    this.noteBlob({ sha256, ext });
    return { sha256, ext, size: bytes.length, originalName: fileName, added };
  }

  noteBlob(blob: Pick<BlobRecord, 'sha256' | 'ext'>): void {
    const name = `${blob.sha256}.${blob.ext}`;
    this.blobs.add(name);
    this.blobNotes?.set(name, true);
  }

  forgetBlob(sha256: string, ext: string): void {
    const name = `${sha256}.${ext}`;
    this.blobs.delete(name);
    this.blobNotes?.set(name, false);
  }

  readBlob(sha256: string, ext: string): Promise<Uint8Array | null> {
    return this.files.readBytes(blobPath(sha256, ext));
  }

  /** As `readBlob`, or the address its bytes wait at for a worker. */
  readHeldBlob(sha256: string, ext: string): Promise<HeldFile | null> {
    return this.files.readHeld(blobPath(sha256, ext));
  }

  private allOf(kind: string): StoreRecord[] {
    return [...(this.index.get(kind)?.values() ?? [])];
  }

  /** Runs after everything queued before it, whether that succeeded or failed. */
  private enqueue<T>(task: () => Promise<T>): Promise<T> {
    const run = () => {
      if (this.closed) throw new StoreError(CLOSED_REASON);
      this.passedOverLogged = false;
      return task();
    };
    const result = this.queue.then(run, run);
    this.queue = result.catch(() => undefined);
    return result;
  }

  /** Tells every listener; one that throws is logged and keeps neither the rest nor the caller from going on. */
  private notify(changed: Changes): void {
    const change: StoreChange = { changed };
    for (const listener of [...this.listeners]) {
      try {
        listener(change);
      } catch (error) {
        logLine('store', `a view failed to take a change of the library: ${errorText(error)}`);
      }
    }
  }

  /** The records in memory, of every kind, deleted ones too. */
  private recordCount(): number {
    let count = 0;
    for (const records of this.index.values()) count += records.size;
    return count;
  }

  private observeRecord(record: StoreRecord): void {
    for (const stamp of recordStamps(record)) this.observe(stamp);
  }

  private observe(stamp: string): void {
    if (this.clock.observe(stamp) || this.passedOverLogged) return;
    this.passedOverLogged = true;
    logLine('store', `passed over the stamp ${stamp}: it lies more than a day ahead of this computer's clock`);
  }

  private get writable(): boolean {
    return this.readOnlyReason === null;
  }

  private canonicalText(record: StoreRecord): string {
    let text = this.texts.get(record);
    if (text === undefined) this.texts.set(record, (text = canonicalJson(record)));
    return text;
  }

  /** The record object held before when the record is unchanged, so views can tell by identity. */
  private shared(record: StoreRecord, before: StoreRecord | undefined): StoreRecord {
    if (before === undefined || before === record) return record;
    return this.canonicalText(before) === this.canonicalText(record) ? before : record;
  }

  private async loadNow(scope: LoadScope): Promise<void> {
    let start = performance.now();
    await this.readOwnChangeLog();
    noteStep('store: own log', start);
    start = performance.now();
    const othersByKind = this.othersByKind(await this.otherLogs.latest(this.files, this.device));
    noteStep('store: other logs', start);
    start = performance.now();
    await this.readBlobNames();
    noteStep('store: blob names', start);
    const ownByKind = groupByKindAndId(this.ownLatest.values());
    const index = new Map([...this.index].filter(([kind]) => !inScope(scope, kind)));
    for (const kind of await this.kindsToLoad(ownByKind.keys())) {
      if (!inScope(scope, kind)) continue;
      const own = ownByKind.get(kind) ?? new Map<string, ChangeEntry[]>();
      index.set(kind, await this.loadKind(kind, own, othersByKind.get(kind) ?? new Map<string, ChangeEntry[]>()));
    }
    start = performance.now();
    const changed = changesBetween(this.index, index);
    this.index = index;
    noteStep('store: changes', start);
    start = performance.now();
    this.notify(changed);
    noteStep('store: notify', start);
  }

  private othersByKind(latest: ChangeEntry[]): Map<string, Map<string, ChangeEntry[]>> {
    if (this.othersGrouped?.from !== latest) this.othersGrouped = { from: latest, byKind: groupByKindAndId(latest) };
    return this.othersGrouped.byKind;
  }

  private async readOwnChangeLog(): Promise<void> {
    const log = await readLog(this.files, this.device);
    // Entries this store already knows stay known when their file could not be read this time.
    for (const entry of this.ownLatest.values()) noteLatest(log.latest, entry);
    this.ownLatest = log.latest;
    this.nextLogNumber = log.nextNumber;
    for (const entry of this.ownLatest.values()) this.observe(entry.t);
    // Counting only the files compaction would replace keeps unreadable files from making every
    // load compact again.
    if (log.taken.length > this.compactAbove && this.writable) {
      this.nextLogNumber = (await compactLog(this.files, this.device, log)) + 1;
    }
  }

  /** The blob folder's listing, with what was noted or forgotten while it was read. */
  private async readBlobNames(): Promise<void> {
    const notes = new Map<string, boolean>();
    this.blobNotes = notes;
    let entries: ListEntry[];
    try {
      entries = await this.files.list(BLOB_FOLDER);
    } finally {
      this.blobNotes = undefined;
    }
    const blobs = new Set(entries.filter((entry) => !entry.isDirectory).map((entry) => entry.name));
    for (const [name, present] of notes) {
      if (present) blobs.add(name);
      else blobs.delete(name);
    }
    this.blobs = blobs;
  }

  /**
   * The item kind, each kind folder under printing, and the kinds of this device's own entries, so
   * that a record whose first write failed with its kind folder is still restored.
   */
  private async kindsToLoad(ownKinds: Iterable<string>): Promise<string[]> {
    const folders = await this.files.list(PRINTING_FOLDER);
    const kinds = new Set([ITEM_KIND]);
    for (const entry of folders) if (entry.isDirectory && isRecordKind(entry.name)) kinds.add(entry.name);
    for (const kind of ownKinds) kinds.add(kind);
    return [...kinds];
  }

  /** Every copy of every record of one kind, by id in the order the files came. */
  private async readKind(kind: string, before: RecordsById | undefined): Promise<Map<string, RecordGroup>> {
    const groups = new Map<string, RecordGroup>();
    const groupOf = (id: string) => {
      let group = groups.get(id);
      if (!group) groups.set(id, (group = { copies: [], unreadable: false }));
      return group;
    };
    let start = performance.now();
    const files = await this.files.readTexts(kindFolder(kind));
    noteStep(`store: read ${kind}`, start);
    start = performance.now();
    for (const file of files) {
      const namedId = idOfFileName(file.name);
      const held = namedId === undefined ? undefined : before?.get(namedId);
      // A file that still holds what memory holds needs no parsing.
      const record =
        held !== undefined && this.canonicalText(held) === file.text ? held : parseRecordFile(file.text, kind);
      if (record && isRecordId(record.id)) {
        groupOf(record.id).copies.push({ fileName: file.name, text: file.text, record });
      } else if (namedId !== undefined) {
        // Unreadable now ("" for a failed read) or not yet whole: what it holds is unknown.
        groupOf(namedId).unreadable = true;
      }
    }
    noteStep(`store: parse ${kind}`, start);
    return groups;
  }

  /**
   * Every record of one kind: its copies, what memory held of it and the entries of the change logs
   * merged. Only this device's own entries make a record of which no file is there: another
   * device's record file may still be on its way.
   */
  private async loadKind(kind: string, own: Map<string, ChangeEntry[]>, others: Map<string, ChangeEntry[]>): Promise<RecordsById> {
    const before = this.index.get(kind);
    const groups = await this.readKind(kind, before);
    // A file named after one id but holding another stays: its own id's record is written to it.
    const canonicalNames = new Set([...groups.keys()].map((id) => `${id}.json`));
    const records: RecordsById = new Map();
    const start = performance.now();
    for (const [id, group] of groups) {
      const entries = own.size + others.size === 0 ? [] : entriesOf([own, others], id);
      const only = soleCopy(group, id, entries, before?.get(id));
      if (only !== undefined) {
        if (only !== before?.get(id)) this.observeRecord(only);
        records.set(id, only);
        continue;
      }
      const record = group.unreadable
        ? this.keptInMemory(kind, id, group.copies, entries, before?.get(id))
        : await this.settleCopies(kind, id, group.copies, entries, canonicalNames, before?.get(id));
      if (record) records.set(id, record);
    }
    if (this.writable) {
      for (const [id, entries] of own) {
        if (groups.has(id)) continue;
        const record = recordFromChanges(id, kind, entries);
        this.observeRecord(record);
        records.set(id, this.shared(await this.writeRecord(recordPath(kind, id), record, null), before?.get(id)));
      }
    }
    noteStep(`store: merge ${kind}`, start);
    return records;
  }

  /**
   * A record whose own file could not be read in this load: nothing of it is written or removed, so
   * no field that only that file holds is lost. It keeps what memory held, with what this load read
   * and the logs' entries, and the next load tries the file again.
   */
  private keptInMemory(
    kind: string,
    id: string,
    copies: RecordCopy[],
    entries: ChangeEntry[],
    before: StoreRecord | undefined,
  ): StoreRecord | undefined {
    const known = [...(before ? [before] : []), ...copies.map((copy) => copy.record)];
    if (entries.length > 0) known.push(recordFromChanges(id, kind, entries));
    if (known.length === 0) return undefined;
    const merged = known.reduce((a, b) => mergeRecords(a, b));
    this.observeRecord(merged);
    return this.shared(merged, before);
  }

  /**
   * Merges every copy of one record, what memory held of it and the logs' newer entries into its
   * one file. Memory counts because a cloud drive may put an older file back over what was read.
   */
  private async settleCopies(
    kind: string,
    id: string,
    copies: RecordCopy[],
    entries: ChangeEntry[],
    canonicalNames: Set<string>,
    before: StoreRecord | undefined,
  ): Promise<StoreRecord> {
    const folder = kindFolder(kind);
    const canonicalName = `${id}.json`;
    const onDisk = copies.find((copy) => copy.fileName === canonicalName);
    const known = copies.map((copy) => copy.record);
    if (before !== undefined && !known.includes(before)) known.push(before);
    let merged = known.reduce((a, b) => mergeRecords(a, b));
    const missing = changesNotIn(merged, entries);
    if (missing.length > 0) merged = mergeRecords(merged, recordFromChanges(id, kind, missing));
    if (merged !== before) this.observeRecord(merged);
    if (!this.writable) return this.shared(merged, before);
    const path = `${folder}/${canonicalName}`;
    let held = onDisk?.text;
    if (onDisk === undefined || (merged !== onDisk.record && this.canonicalText(merged) !== this.canonicalText(onDisk.record))) {
      merged = await this.writeRecord(path, merged, onDisk?.text ?? null);
      held = this.canonicalText(merged);
    }
    const others = copies.filter((copy) => !canonicalNames.has(copy.fileName));
    // Another copy of the program may have written the record file since: the copies go only once
    // the file is seen to hold what they were merged into, else the next load merges them again.
    if (others.length > 0 && (await this.files.readText(path)) === held) {
      for (const copy of others) await this.files.remove(`${folder}/${copy.fileName}`);
    }
    return this.shared(merged, before);
  }

  /**
   * Writes a record's canonical text. The file is read again first: a copy that reached it since
   * `readText` was read (another computer's edit, brought by the cloud drive) is merged in rather
   * than written over, and one that lands after that read is kept beside it (see `recordWrite`).
   * Answers the record written.
   */
  private async writeRecord(path: string, record: StoreRecord, readText: string | null): Promise<StoreRecord> {
    const written = await this.withArrivedCopy(path, record, readText);
    const { text, replaces } = this.recordWrite(path, written);
    await this.files.writeText(path, text, replaces);
    return written.record;
  }

  /** The record merged with what its file holds now, when that changed since `readText` was read, and that text. */
  private async withArrivedCopy(path: string, record: StoreRecord, readText: string | null): Promise<ReadRecord> {
    const now = await this.files.readText(path);
    if (now === null || now === readText) return { record, text: now };
    const arrived = parseRecordFile(now, record.kind);
    if (!arrived || arrived.id !== record.id) return { record, text: now };
    const merged = mergeRecords(record, arrived);
    this.observeRecord(merged);
    return { record: merged, text: now };
  }

  /**
   * The write of a record over the file it was read from: a copy another computer's drive puts
   * there after that read is not written over but kept under a conflicted-copy name, which the
   * next load merges.
   */
  private recordWrite(path: string, read: ReadRecord): TextWrite {
    return { path, text: this.canonicalText(read.record), replaces: read.text };
  }

  private async applyNow(batch: Operations): Promise<StoreRecord[]> {
    this.assertWritable();
    const operations = typeof batch === 'function' ? await batch() : batch;
    if (operations.length === 0) return [];
    const paths = operations.map(checkOperation);
    const startingPoints = await Promise.all(operations.map((operation, at) => this.currentRecord(operation, paths[at]!)));
    const stamp = this.clock.tickAfter(latestReplaced(operations, startingPoints.map((start) => start.record)));
    const working = new Map<string, { path: string; readText: string | null; record: StoreRecord; answers: number[]; newId: boolean }>();
    const answers: StoreRecord[] = [];
    const entries = new Map<string, ChangeEntry>();
    operations.forEach((operation, at) => {
      const key = recordKey(operation.kind, operation.id);
      const start = working.get(key) ?? { path: paths[at]!, readText: startingPoints[at]!.text, answers: [], newId: operation.newId === true };
      const record = applyOperation(working.get(key)?.record ?? startingPoints[at]!.record, operation, stamp, entries);
      working.set(key, { ...start, record, answers: [...start.answers, at] });
      answers.push(record);
    });
    if (entries.size > 0) await this.writeBatchLog([...entries.values()]);
    // The files are read again right before the one write of all of them (see `writeRecord`).
    const records = [...working.values()];
    const read = await Promise.all(
      records.map(async ({ path, record, readText, newId }) => (newId ? { record, text: null } : this.withArrivedCopy(path, record, readText))),
    );
    const texts = records.map(({ path }, at) => this.recordWrite(path, read[at]!));
    const changed: Changes = new Map();
    const take = (index: number) => {
      const record = read[index]!.record;
      this.indexRecord(record);
      noteChange(changed, record.kind, record.id);
      // The last operation on a record answers what was written, a copy that arrived included.
      const at = records[index]!.answers;
      answers[at[at.length - 1]!] = record;
    };
    try {
      await this.files.writeTexts(texts);
      records.forEach((_, index) => take(index));
    } catch (error) {
      // The files before the failed one are written: those that hold their new text are taken.
      for (const [index, { path, text }] of texts.entries()) {
        if ((await this.files.readText(path).catch(() => null)) === text) take(index);
      }
      throw error;
    } finally {
      if (changed.size > 0) this.notify(changed);
    }
    return answers;
  }

  /** The record in memory merged with its file on disk, when that holds a valid copy, and the file's text. */
  private async currentRecord(operation: Operation, path: string): Promise<ReadRecord> {
    const inMemory = this.get(operation.kind, operation.id) ?? emptyRecord(operation.kind, operation.id);
    if (operation.newId) return { record: inMemory, text: null };
    const text = await this.files.readText(path);
    const onDisk = text === null ? undefined : parseRecordFile(text, operation.kind);
    const record = onDisk && onDisk.id === operation.id ? mergeRecords(inMemory, onDisk) : inMemory;
    this.observeRecord(record);
    return { record, text };
  }

  private async writeBatchLog(entries: ChangeEntry[]): Promise<void> {
    const number = await writeLogFile(this.files, this.device, entries, this.nextLogNumber);
    this.nextLogNumber = number + 1;
    for (const entry of entries) noteLatest(this.ownLatest, entry);
  }

  private indexRecord(record: StoreRecord): void {
    let byId = this.index.get(record.kind);
    if (!byId) this.index.set(record.kind, (byId = new Map<string, StoreRecord>()));
    byId.set(record.id, record);
  }
}
