// Brings the models of a linked folder in line with a scan of it: new, changed, moved, gone and
// returned files. Works from maps by NFC path and by size, time and kind, never reads a file, and
// writes in batches with progress between them, each built from the records as the store holds them
// at the start of its turn.

import type { ScanEntry } from '../platform/types';
import { ITEM, nameFromFile } from '../records/itemView';
import { linkedItemId } from '../records/linkIds';
import {
  BATCH_SIZE,
  type BatchProgress,
  fileNameOf,
  linkedFolderPath,
  linkItemRecords,
  type LinkView,
  modelEntries,
  nfcPath,
  parentFolders,
} from '../records/links';
import { categoryFromFolders, cleanTags, guessFromName, tagsFromFolders } from '../records/nameGuesses';
import { fieldValue, isoTime, textOf } from '../records/recordFields';
import type { Json } from '../store/canonical';
import { fileExtension } from '../store/files';
import { isDeleted, type StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';

export interface ReconcileResult {
  added: number;
  moved: number;
  changed: number;
  gone: number;
  returned: number;
  /** The link's models whose files are in the cloud only. */
  onlineOnly: string[];
  /** The link's models whose files are on this computer. */
  onDisk: string[];
  /** The scan showed no model file while the link has models, so nothing was changed. */
  heldBack: boolean;
}

/** The native scan stops at this many entries and does not say that more were left. */
export const SCAN_CAP = 200_000;

type ReconcileStore = Pick<LibraryStore, 'records' | 'deletedRecords' | 'get' | 'apply'>;

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
const numberOr = (value: unknown, fallback: number): number => (typeof value === 'number' ? value : fallback);

function sameValues(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function moveKey(size: number, modifiedMs: number, ext: string): string {
  return `${size}|${modifiedMs}|${ext}`;
}

/** The part of a path above its file. */
const folderOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/')));

function countBy<T>(values: readonly T[], key: (value: T) => string): Map<string, number> {
  const counts = new Map<string, number>();
  for (const value of values) counts.set(key(value), (counts.get(key(value)) ?? 0) + 1);
  return counts;
}

/**
 * One change of a pass: the operation it comes to for the item's record as the store holds it when
 * its batch is built, or null when there is nothing left to do.
 */
interface Step {
  id: string;
  build: (record: StoreRecord | undefined) => Operation | null;
}

const always = (operation: Operation): Step => ({ id: operation.id, build: () => operation });

/** One pass's work and counts, filled step by step. */
class Pass {
  readonly steps: Step[] = [];
  readonly result: ReconcileResult = { added: 0, moved: 0, changed: 0, gone: 0, returned: 0, onlineOnly: [], onDisk: [], heldBack: false };
  private readonly folderTags = new Map<string, string[]>();

  constructor(readonly link: LinkView) {}

  found(id: string, entry: ScanEntry): void {
    (entry.onlineOnly ? this.result.onlineOnly : this.result.onDisk).push(id);
  }

  /** The tags the folders above a file give, worked out once per folder. */
  tagsOfFolders(path: string): string[] {
    const folder = folderOf(path);
    let tags = this.folderTags.get(folder);
    if (!tags) this.folderTags.set(folder, (tags = tagsFromFolders(parentFolders(path))));
    return tags;
  }
}

/**
 * Tags follow the folders while the user never changed them: they still carry the import's stamp.
 * Answers the new tags, or undefined when they stay.
 */
function followedTags(pass: Pass, record: StoreRecord, path: string): string[] | undefined {
  const tags = record.fields.tags;
  const importedAt = record.fields.importedAt;
  if (!tags || !importedAt || tags.t !== importedAt.t || !Array.isArray(tags.v)) return undefined;
  const followed = cleanTags([...texts(tags.v), ...pass.tagsOfFolders(path)]);
  return sameValues(followed, tags.v) ? undefined : followed;
}

interface MatchedChanges {
  operation: Operation | null;
  changed: boolean;
  returned: boolean;
}

/**
 * The changes a file that is still (or again) at its item's path brings; a model the user deleted
 * stays deleted while its file is there.
 */
function matchedChanges(pass: Pass, record: StoreRecord, entry: ScanEntry, path: string): MatchedChanges {
  if (isDeleted(record) && fieldValue(record, 'linkGone') !== true) return { operation: null, changed: false, returned: false };
  const changes: Record<string, Json> = {};
  const tags = followedTags(pass, record, path);
  if (tags) changes.tags = tags;
  const byteCount = numberOr(fieldValue(record, 'byteCount'), -1);
  const modifiedMs = numberOr(fieldValue(record, 'linkModifiedMs'), -1);
  const changed = byteCount !== entry.size || modifiedMs !== entry.modifiedMs;
  if (changed) Object.assign(changes, { byteCount: entry.size, linkModifiedMs: entry.modifiedMs, sha256: '', measurements: null });
  if (isDeleted(record)) {
    changes.linkGone = false;
    return { operation: { kind: ITEM, id: record.id, changes, deleted: false }, changed, returned: true };
  }
  return { operation: Object.keys(changes).length > 0 ? { kind: ITEM, id: record.id, changes } : null, changed, returned: false };
}

function matchedStep(pass: Pass, record: StoreRecord, entry: ScanEntry, path: string): void {
  const { operation, changed, returned } = matchedChanges(pass, record, entry, path);
  if (!operation) return;
  if (changed) pass.result.changed += 1;
  if (returned) pass.result.returned += 1;
  pass.steps.push({ id: record.id, build: (now) => (now ? matchedChanges(pass, now, entry, path).operation : null) });
}

/** The changes of an item whose file moved to another path of the folder; its details stay. */
function movedChanges(pass: Pass, record: StoreRecord, entry: ScanEntry): Operation {
  const oldPath = nfcPath(textOf(fieldValue(record, 'linkPath')));
  const newPath = nfcPath(entry.path);
  const oldFolder = linkedFolderPath(pass.link, oldPath);
  const newFolder = linkedFolderPath(pass.link, newPath);
  const folderPaths = texts(fieldValue(record, 'folderPaths')).filter((path) => path !== oldFolder);
  if (newFolder !== null && !folderPaths.includes(newFolder)) folderPaths.push(newFolder);
  const fileName = fileNameOf(newPath);
  const changes: Record<string, Json> = { linkPath: entry.path, originalFilename: fileName, folderPaths };
  if (textOf(fieldValue(record, 'displayName')) === nameFromFile(textOf(fieldValue(record, 'originalFilename')))) {
    changes.displayName = nameFromFile(fileName);
  }
  return { kind: ITEM, id: record.id, changes };
}

function newItemFields(pass: Pass, entry: ScanEntry, importedAt: string): Record<string, Json> {
  const path = nfcPath(entry.path);
  const name = fileNameOf(path);
  const folder = linkedFolderPath(pass.link, path);
  const guess = guessFromName(name);
  const category =
    guess.category === 'Uncategorized' && folder !== null ? (categoryFromFolders(folder.split('/')) ?? 'Uncategorized') : guess.category;
  return {
    displayName: nameFromFile(name),
    originalFilename: name,
    sha256: '',
    ext: fileExtension(name),
    byteCount: entry.size,
    importedAt,
    category,
    isStarred: false,
    tags: cleanTags([...guess.tags, ...pass.tagsOfFolders(path)]),
    folderPaths: folder === null ? [] : [folder],
    linkID: pass.link.id,
    linkPath: entry.path,
    linkModifiedMs: entry.modifiedMs,
  };
}

/**
 * Each live item that no file matched has moved when exactly one new file and exactly one such
 * item share its size, time and kind; otherwise its file is gone. Answers the new files that
 * became moves.
 */
function movesAndGone(pass: Pass, unmatched: StoreRecord[], fresh: ScanEntry[]): Set<ScanEntry> {
  const entryKey = (entry: ScanEntry) => moveKey(entry.size, entry.modifiedMs, fileExtension(fileNameOf(entry.path)));
  const itemKey = (record: StoreRecord) =>
    moveKey(numberOr(fieldValue(record, 'byteCount'), -1), numberOr(fieldValue(record, 'linkModifiedMs'), -1), textOf(fieldValue(record, 'ext')));
  const freshByKey = new Map<string, ScanEntry>();
  for (const entry of fresh) freshByKey.set(entryKey(entry), entry);
  const freshCounts = countBy(fresh, entryKey);
  const itemCounts = countBy(unmatched, itemKey);
  const used = new Set<ScanEntry>();
  for (const record of unmatched) {
    const key = itemKey(record);
    if (freshCounts.get(key) === 1 && itemCounts.get(key) === 1) {
      const entry = freshByKey.get(key)!;
      used.add(entry);
      pass.found(record.id, entry);
      pass.steps.push({ id: record.id, build: (now) => (now ? movedChanges(pass, now, entry) : null) });
      pass.result.moved += 1;
    } else {
      pass.steps.push(always({ kind: ITEM, id: record.id, changes: { linkGone: true }, deleted: true }));
      pass.result.gone += 1;
    }
  }
  return used;
}

/**
 * New models, under ids every computer gives the same file. Another computer's model of the file may
 * be on the disk already though not in memory yet: only the fields its record lacks are set.
 */
async function newItems(store: ReconcileStore, pass: Pass, entries: ScanEntry[], now: number): Promise<void> {
  const importedAt = isoTime(now);
  const ids = await Promise.all(entries.map((entry) => linkedItemId(pass.link.id, entry.path)));
  const taken = new Set<string>();
  for (const [at, entry] of entries.entries()) {
    let id = ids[at]!;
    if (taken.has(id) || store.get(ITEM, id) !== undefined) id = crypto.randomUUID();
    taken.add(id);
    pass.found(id, entry);
    pass.steps.push(always({ kind: ITEM, id, changes: newItemFields(pass, entry, importedAt), onlyMissing: true }));
    pass.result.added += 1;
  }
}

/** Fills the pass's steps and counts from the records the store holds now. */
async function planPass(store: ReconcileStore, pass: Pass, scan: readonly ScanEntry[], now: number): Promise<void> {
  const records = linkItemRecords(store, pass.link.id);
  const entries = modelEntries(scan);
  if (entries.length === 0 && records.some((record) => !isDeleted(record))) {
    pass.result.heldBack = true;
    return;
  }
  // A deleted item wins over a live one at the same path, as it comes later.
  const byPath = new Map<string, StoreRecord>();
  for (const record of records) {
    const path = textOf(fieldValue(record, 'linkPath'));
    if (path !== '') byPath.set(nfcPath(path), record);
  }
  const matched = new Set<string>();
  const fresh: ScanEntry[] = [];
  for (const entry of entries) {
    const path = nfcPath(entry.path);
    const record = byPath.get(path);
    if (!record) {
      fresh.push(entry);
      continue;
    }
    matched.add(record.id);
    pass.found(record.id, entry);
    matchedStep(pass, record, entry, path);
  }
  // A scan cut off at the cap may have missed any file, so it marks nothing gone and finds no move.
  const complete = scan.length < SCAN_CAP;
  const unmatched = complete ? records.filter((record) => !isDeleted(record) && !matched.has(record.id)) : [];
  const moved = movesAndGone(pass, unmatched, fresh);
  await newItems(store, pass, fresh.filter((entry) => !moved.has(entry)), now);
}

function batchOf(store: ReconcileStore, steps: readonly Step[]): Operation[] {
  return steps.map((step) => step.build(store.get(ITEM, step.id))).filter((operation) => operation !== null);
}

export async function reconcileLink(
  store: ReconcileStore,
  link: LinkView,
  scan: readonly ScanEntry[],
  now = Date.now(),
  progress: BatchProgress = () => undefined,
): Promise<ReconcileResult> {
  const pass = new Pass(link);
  const { steps } = pass;
  // The pass is worked out at the start of its first batch's turn, after the loads queued before it.
  await store.apply(async () => {
    await planPass(store, pass, scan, now);
    if (steps.length > 0) progress(0, steps.length);
    return batchOf(store, steps.slice(0, BATCH_SIZE));
  });
  for (let first = BATCH_SIZE; first < steps.length; first += BATCH_SIZE) {
    progress(first, steps.length);
    await store.apply(() => batchOf(store, steps.slice(first, first + BATCH_SIZE)));
  }
  const online = new Set(pass.result.onlineOnly);
  return { ...pass.result, onDisk: pass.result.onDisk.filter((id) => !online.has(id)) };
}
