// Models that hold the same file: finding them, choosing the entry to keep, and folding the copies
// into it. A merge changes records only; no file is removed or changed.

import type { ModelReader } from '../platform/types';
import { JOURNAL, journalEntry } from '../printRecords/journal';
import { listQueue, QUEUE } from '../printRecords/queue';
import { SNAPSHOT, snapshotFromRecord } from '../printRecords/snapshots';
import { ASSEMBLY, assembliesOf } from '../records/assemblies';
import { COLLECTION, type Collection, collectionsOf } from '../records/collections';
import { COMMENT } from '../records/comments';
import { ITEM, type ItemView, itemView } from '../records/itemView';
import { cleanTags } from '../records/nameGuesses';
import { compactPrintSettings } from '../records/printSettings';
import { fieldValue, textOf } from '../records/recordFields';
import { compareNames } from '../records/recordNames';
import type { Json } from '../store/canonical';
import { cleanFolderPaths } from '../store/folderPath';
import type { StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';
import { countText } from '../ui/countText';

export interface DuplicateGroup {
  /** The group's key: the lower-case SHA-256, or "shape-" and the keeper's for a same-shape group. */
  sha256: string;
  keeper: ItemView;
  /** The other members, oldest import first. */
  extras: ItemView[];
}

/** What the kept entry holds after a merge. */
export interface MergedValues {
  category: ItemView['category'];
  isStarred: boolean;
  tags: string[];
  material: string | null;
  folderPaths: string[];
  manualFolderPaths: string[];
}

export interface OtherCopy {
  id: string;
  name: string;
  where: string;
}

/** What the same-shape finder found: fingerprints by lower-case SHA-256, and how many models it left out. */
export interface ShapeFinderResult {
  fingerprints: ReadonlyMap<string, unknown>;
  skipped: number;
}

/** The same-shape finder, which compares the shapes of models whose files differ. */
export interface ShapeSearch {
  fingerprintLibrary(
    items: readonly ItemView[],
    mayRead: (item: ItemView) => boolean,
    readModel: ModelReader,
    progress: (done: number, total: number) => void,
  ): Promise<ShapeFinderResult>;
  groupSameShapes(items: readonly ItemView[], fingerprints: ShapeFinderResult['fingerprints']): DuplicateGroup[];
  /** The groups in order, each kept only when none of its models is in a group kept before. */
  disjointGroups(groups: readonly DuplicateGroup[]): DuplicateGroup[];
  isShapeGroup(group: DuplicateGroup): boolean;
}

type MergeStore = Pick<LibraryStore, 'records' | 'deletedRecords' | 'get' | 'apply'>;
type PointingAtItem = { id: string; fileID: string };

const UNCATEGORIZED = 'Uncategorized';
const localeOrder = new Intl.Collator().compare;
const byImport = (a: ItemView, b: ItemView) => localeOrder(a.importedAt, b.importedAt);
/** An empty material counts as unset. */
const isSet = (material: string | null): material is string => material !== null && material !== '';

const shaKeys = new WeakMap<ItemView, string>();
/** The lower-case SHA-256, read once per item view: views of unchanged records are the same objects. */
function shaKey(item: ItemView): string {
  let key = shaKeys.get(item);
  if (key === undefined) shaKeys.set(item, (key = item.sha256.toLowerCase()));
  return key;
}

export function keeperScore(item: ItemView): number {
  return (
    (item.linkID !== null ? 1000 : 0) +
    10 * Math.min(item.folderPaths.length, 50) +
    5 * Math.min(item.manualFolderPaths.length, 20) +
    Math.min(item.tags.length, 20) +
    (item.isStarred ? 3 : 0) +
    (isSet(item.material) ? 1 : 0) +
    (item.category !== UNCATEGORIZED ? 2 : 0)
  );
}

/** The highest score; on equal scores the earlier import, then the smaller id. */
export function pickKeeper(items: readonly ItemView[]): ItemView {
  let best = items[0]!;
  let bestScore = keeperScore(best);
  for (const item of items.slice(1)) {
    const score = keeperScore(item);
    const order = score - bestScore || localeOrder(best.importedAt, item.importedAt) || localeOrder(best.id, item.id);
    if (order > 0) {
      best = item;
      bestScore = score;
    }
  }
  return best;
}

/** The group of those members under the key made from its keeper. */
export function groupOf(members: readonly ItemView[], key: (keeper: ItemView) => string): DuplicateGroup {
  const keeper = pickKeeper(members);
  return { sha256: key(keeper), keeper, extras: members.filter((item) => item !== keeper).sort(byImport) };
}

/** Most copies first, then by the keeper's name. */
export const byGroupOrder = (a: DuplicateGroup, b: DuplicateGroup): number =>
  b.extras.length - a.extras.length || compareNames(a.keeper.displayName, b.keeper.displayName);

/** The groups of two or more items with the same SHA-256 (letter case aside); items never hashed are left out. */
export function duplicateGroups(items: readonly ItemView[]): DuplicateGroup[] {
  // Most files are held once: a file's list starts only with its second holder.
  const firstAt = new Map<string, number>();
  const holders = new Map<string, ItemView[]>();
  items.forEach((item, at) => {
    if (item.sha256 === '') return;
    const key = shaKey(item);
    const first = firstAt.get(key);
    if (first === undefined) firstAt.set(key, at);
    else if (holders.has(key)) holders.get(key)!.push(item);
    else holders.set(key, [items[first]!, item]);
  });
  const inFirstOrder = [...holders.keys()].sort((a, b) => firstAt.get(a)! - firstAt.get(b)!);
  return inFirstOrder
    .map((key) => groupOf(holders.get(key)!, () => key))
    .sort(byGroupOrder);
}

const groupCounts = new WeakMap<readonly ItemView[], number>();

/** How many groups `duplicateGroups` finds in the list: counted once per list, however many views show the count. */
export function duplicateGroupCount(items: readonly ItemView[]): number {
  let count = groupCounts.get(items);
  if (count === undefined) {
    count = duplicateGroups(items).length;
    groupCounts.set(items, count);
  }
  return count;
}

/** The group with that member as its keeper, under the same key; unchanged when the id is not a member. */
export function withKeeper(group: DuplicateGroup, itemId: string): DuplicateGroup {
  const keeper = group.extras.find((item) => item.id === itemId);
  if (!keeper) return group;
  const extras = [group.keeper, ...group.extras.filter((item) => item !== keeper)].sort(byImport);
  return { sha256: group.sha256, keeper, extras };
}

export function mergedValues({ keeper, extras }: DuplicateGroup): MergedValues {
  const members = [keeper, ...extras];
  return {
    category: members.find((item) => item.category !== UNCATEGORIZED)?.category ?? UNCATEGORIZED,
    isStarred: members.some((item) => item.isStarred),
    tags: cleanTags(members.flatMap((item) => item.tags)),
    // The keeper's own stays when no member has one.
    material: members.find((item) => isSet(item.material))?.material ?? keeper.material,
    folderPaths: cleanFolderPaths(members.flatMap((item) => item.folderPaths)),
    manualFolderPaths: cleanFolderPaths(members.flatMap((item) => item.manualFolderPaths)),
  };
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((value, at) => value === b[at]);

function extraIds(group: DuplicateGroup): Set<string> {
  return new Set(group.extras.map((item) => item.id));
}

function holdsAnExtra(collection: Collection, extras: ReadonlySet<string>): boolean {
  for (const id of extras) if (collection.itemIds.has(id)) return true;
  return false;
}

/** What the kept entry gains, as texts: "2 tags", "a star", "the category Decor", "1 print"… */
export function mergeGains(group: DuplicateGroup, journal: readonly PointingAtItem[], collections: readonly Collection[]): string[] {
  const { keeper, extras } = group;
  const merged = mergedValues(group);
  const ids = extraIds(group);
  const keeperFolders = new Set([...keeper.folderPaths, ...keeper.manualFolderPaths]);
  const newTags = merged.tags.filter((tag) => !keeper.tags.includes(tag)).length;
  const newFolders = new Set([...merged.folderPaths, ...merged.manualFolderPaths].filter((path) => !keeperFolders.has(path))).size;
  const prints = journal.filter((entry) => ids.has(entry.fileID)).length;
  const newCollections = collections.filter((collection) => !collection.itemIds.has(keeper.id) && holdsAnExtra(collection, ids)).length;
  const gains: string[] = [];
  if (newTags > 0) gains.push(countText(newTags, 'tag', 'tags'));
  if (merged.isStarred && !keeper.isStarred) gains.push('a star');
  if (merged.category !== keeper.category) gains.push(`the category ${merged.category}`);
  if (merged.material !== keeper.material && isSet(merged.material)) gains.push(`the material ${merged.material}`);
  if (newFolders > 0) gains.push(countText(newFolders, 'folder', 'folders'));
  if (prints > 0) gains.push(countText(prints, 'print', 'prints'));
  if (newCollections > 0) gains.push(countText(newCollections, 'collection', 'collections'));
  if (keeper.slicedFile === null && extras.some((item) => item.slicedFile !== null)) gains.push('a G-code file');
  if (keeper.printSettings === null && extras.some((item) => item.printSettings !== null)) gains.push('print settings');
  return gains;
}

function keeperChanges({ keeper, extras }: DuplicateGroup, merged: MergedValues): Record<string, Json> {
  const changes: Record<string, Json> = {};
  if (merged.category !== keeper.category) changes.category = merged.category;
  if (merged.isStarred !== keeper.isStarred) changes.isStarred = merged.isStarred;
  if (merged.material !== keeper.material) changes.material = merged.material;
  if (!sameList(merged.tags, keeper.tags)) changes.tags = merged.tags;
  if (!sameList(merged.folderPaths, keeper.folderPaths)) changes.folderPaths = merged.folderPaths;
  if (!sameList(merged.manualFolderPaths, keeper.manualFolderPaths)) changes.manualFolderPaths = merged.manualFolderPaths;
  const sliced = extras.find((item) => item.slicedFile !== null)?.slicedFile;
  if (keeper.slicedFile === null && sliced) changes.slicedFile = { ...sliced };
  const settings = extras.find((item) => item.printSettings !== null)?.printSettings;
  if (keeper.printSettings === null && settings) changes.printSettings = compactPrintSettings(settings);
  const spool = extras.find((item) => item.assignedSpoolID !== null)?.assignedSpoolID;
  if (keeper.assignedSpoolID === null && spool) changes.assignedSpoolID = spool;
  return changes;
}

const pointingAtItem = (record: StoreRecord): PointingAtItem => ({ id: record.id, fileID: textOf(fieldValue(record, 'fileID')) });

function repointed(kind: string, records: readonly PointingAtItem[], extras: ReadonlySet<string>, keeperId: string): Operation[] {
  return records.filter((record) => extras.has(record.fileID)).map((record) => ({ kind, id: record.id, changes: { fileID: keeperId } }));
}

/** The one batch that folds a group's copies into its keeper, the copies then going to Recently Deleted. */
export function mergeChanges(
  group: DuplicateGroup,
  journal: readonly PointingAtItem[],
  collections: readonly Collection[],
  snapshots: readonly PointingAtItem[],
): Operation[] {
  const { keeper } = group;
  const ids = extraIds(group);
  const operations: Operation[] = [];
  const changes = keeperChanges(group, mergedValues(group));
  if (Object.keys(changes).length > 0) operations.push({ kind: ITEM, id: keeper.id, changes });
  operations.push(...repointed(JOURNAL, journal, ids, keeper.id));
  for (const collection of collections) {
    const held = [...ids].filter((id) => collection.itemIds.has(id));
    if (held.length === 0) continue;
    const members: Record<string, Json> = Object.fromEntries(held.map((id) => [`in.${id}`, false]));
    operations.push({ kind: COLLECTION, id: collection.id, changes: { ...members, [`in.${keeper.id}`]: true } });
  }
  operations.push(...repointed(SNAPSHOT, snapshots, ids, keeper.id));
  for (const id of ids) operations.push({ kind: ITEM, id, deleted: true });
  return operations;
}

/** Assemblies, queue entries, comments and removed prints of the copies, as the store holds them now. */
function storeChanges(store: MergeStore, group: DuplicateGroup): Operation[] {
  const { keeper } = group;
  const ids = extraIds(group);
  const operations: Operation[] = [];
  for (const assembly of assembliesOf(store)) {
    const parts = [...ids].filter((id) => assembly.partIds.has(id));
    if (parts.length === 0) continue;
    const changes: Record<string, Json> = Object.fromEntries(parts.map((id) => [`part.${id}`, false]));
    operations.push({ kind: ASSEMBLY, id: assembly.id, changes: { [`part.${keeper.id}`]: true, ...changes } });
  }
  const queue = listQueue(store);
  const queueKey = (entry: { printerID: string; plate: number | null }) => `${entry.printerID}|${entry.plate ?? ''}`;
  const queued = new Set(queue.filter((entry) => entry.fileID === keeper.id).map(queueKey));
  for (const entry of queue.filter((entry) => ids.has(entry.fileID))) {
    const key = queueKey(entry);
    if (queued.has(key)) {
      operations.push({ kind: QUEUE, id: entry.id, deleted: true });
    } else {
      queued.add(key);
      operations.push({ kind: QUEUE, id: entry.id, changes: { fileID: keeper.id } });
    }
  }
  operations.push(...repointed(COMMENT, store.records(COMMENT).map(pointingAtItem), ids, keeper.id));
  operations.push(...repointed(JOURNAL, store.deletedRecords(JOURNAL).map(journalEntry), ids, keeper.id));
  return operations;
}

/** The group with its models as the store holds them now. */
function heldGroup(store: Pick<LibraryStore, 'get'>, group: DuplicateGroup): DuplicateGroup {
  const held = (item: ItemView) => {
    const record = store.get(ITEM, item.id);
    return record ? itemView(record) : item;
  };
  return { sha256: group.sha256, keeper: held(group.keeper), extras: group.extras.map(held) };
}

/** The one batch that merges the group, from the records as the store holds them now. */
function mergeNow(store: MergeStore, group: DuplicateGroup): Operation[] {
  const held = heldGroup(store, group);
  const journal = store.records(JOURNAL).map(pointingAtItem);
  const snapshots = store.records(SNAPSHOT).map(snapshotFromRecord);
  return [...mergeChanges(held, journal, collectionsOf(store), snapshots), ...storeChanges(store, held)];
}

/**
 * Merges each group in its own batch, one after the other, each built at the start of its turn in
 * the store's queue from what the loads before it brought (a tag another computer gave the keeper
 * meanwhile stays), and answers how many copies went to Recently Deleted. A failure stops at its
 * group; the groups before it stay merged.
 */
export async function mergeGroups(store: MergeStore, groups: readonly DuplicateGroup[]): Promise<number> {
  let removed = 0;
  for (const group of groups) {
    await store.apply(() => mergeNow(store, group));
    removed += group.extras.length;
  }
  return removed;
}

/** The other items that hold the same file, each with where it is. */
export function otherCopies(item: ItemView, items: readonly ItemView[], linkNames: ReadonlyMap<string, string>): OtherCopy[] {
  if (item.sha256 === '') return [];
  const sha256 = shaKey(item);
  return items
    .filter((other) => other.id !== item.id && shaKey(other) === sha256)
    .map((other) => ({ id: other.id, name: other.displayName, where: copyPlace(other, linkNames) }));
}

function copyPlace(item: ItemView, linkNames: ReadonlyMap<string, string>): string {
  if (item.linkID === null) return 'In the library';
  const folder = `In ${linkNames.get(item.linkID) ?? 'a linked folder'}`;
  return item.linkPath === null ? folder : `${folder}: ${item.linkPath}`;
}

/** Where an entry of the merge dialog is: its linked folder and path, or the library folder and the folders it is shown in. */
export function entryPlace(item: ItemView, linkNames: ReadonlyMap<string, string>): string {
  if (item.linkID !== null) {
    const folder = `In ${linkNames.get(item.linkID) ?? 'a linked folder'}`;
    return item.linkPath === null ? folder : `${folder} › ${item.linkPath.replaceAll('/', ' › ')}`;
  }
  const shownIn = [...new Set([...item.folderPaths, ...item.manualFolderPaths])].slice(0, 2);
  return shownIn.length === 0 ? 'In the library folder' : `In the library folder, shown in ${shownIn.join(' and ')}`;
}
