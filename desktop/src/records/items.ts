// The operations that create and change model items. Each is one batch of the library store: one
// stamp for every field it writes, one change-log file, however many items it touches.

import type { Json } from '../store/canonical';
import { cleanFolderPath } from '../store/folderPath';
import type { BlobRecord, LibraryStore, Operation } from '../store/store';
import type { ModelCategory } from './categories';
import { ITEM, itemView, nameFromFile, type ItemView, type Measurements } from './itemView';
import { categoryFromFolders, cleanTags, guessFromName, tagsFromFolders } from './nameGuesses';

type ItemStore = Pick<LibraryStore, 'records' | 'apply' | 'put'>;

const MAX_SLICE_RESULT = 300;
/** The longest display name and material a model's page takes, in UTF-16 units. */
export const MAX_DISPLAY_NAME = 200;
export const MAX_MATERIAL = 40;

function iso(now: number): string {
  return new Date(now).toISOString();
}

async function change(store: ItemStore, item: ItemView, changes: Record<string, Json>): Promise<ItemView> {
  return itemView(await store.put(ITEM, item.id, changes));
}

type BlobFacts = Pick<BlobRecord, 'sha256' | 'ext' | 'size' | 'originalName'>;

/** The first of the items that a file of these bytes is already in the library as: one outside the linked folders. */
export function duplicateOf<T extends Pick<ItemView, 'sha256' | 'linkID'>>(items: Iterable<T>, sha256: string): T | undefined {
  for (const item of items) if (item.sha256 === sha256 && item.linkID === null) return item;
  return undefined;
}

/** The found folders of an item with `folder` added, or null when it needs no change. */
export function withFoundFolder(folderPaths: readonly string[], folder: string | null): string[] | null {
  return folder === null || folderPaths.includes(folder) ? null : [...folderPaths, folder];
}

export function newItemFields(blob: BlobFacts, now: number, folder: string | null): Record<string, Json> {
  const guess = guessFromName(blob.originalName);
  const parts = folder === null ? [] : folder.split('/');
  const category = guess.category === 'Uncategorized' && folder !== null ? (categoryFromFolders(parts) ?? guess.category) : guess.category;
  const tags = folder === null ? guess.tags : cleanTags([...guess.tags, ...tagsFromFolders(parts.slice(1))]);
  return {
    displayName: nameFromFile(blob.originalName),
    originalFilename: blob.originalName,
    sha256: blob.sha256,
    ext: blob.ext,
    byteCount: blob.size,
    importedAt: iso(now),
    category,
    isStarred: false,
    tags,
    folderPaths: folder === null ? [] : [folder],
  };
}

/**
 * Files a blob as a model: a new item, or, when a live item outside the linked folders has the same
 * SHA-256, that item (with the folder added to its found folders when it lacks it).
 */
export async function addItem(
  store: ItemStore,
  blob: BlobFacts,
  now = Date.now(),
  folder?: string,
): Promise<{ item: ItemView; duplicate: boolean }> {
  const cleanFolder = folder === undefined ? null : cleanFolderPath(folder);
  const duplicate = duplicateOf(store.records(ITEM).map(itemView), blob.sha256);
  if (duplicate) {
    const folderPaths = withFoundFolder(duplicate.folderPaths, cleanFolder);
    if (folderPaths === null) return { item: duplicate, duplicate: true };
    return { item: await change(store, duplicate, { folderPaths }), duplicate: true };
  }
  const [record] = await store.apply([{ kind: ITEM, id: crypto.randomUUID(), changes: newItemFields(blob, now, cleanFolder), newId: true }]);
  return { item: itemView(record!), duplicate: false };
}

export interface ItemEdit {
  displayName: string;
  category: ModelCategory;
  tags: string[];
  material?: string | null;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

function materialOf(text: string | null | undefined): string | null {
  const trimmed = text?.trim() ?? '';
  return trimmed === '' ? null : trimmed;
}

export async function editItem(store: ItemStore, item: ItemView, edit: ItemEdit): Promise<ItemView> {
  const displayName = edit.displayName.trim();
  if (displayName === '') throw new Error('A model needs a name.');
  const tags = cleanTags(edit.tags);
  const material = materialOf(edit.material);
  const changes: Record<string, Json> = {};
  if (displayName !== item.displayName) changes.displayName = displayName;
  if (edit.category !== item.category) changes.category = edit.category;
  if (!sameList(tags, item.tags)) changes.tags = tags;
  if (material !== item.material) changes.material = material;
  return Object.keys(changes).length === 0 ? item : change(store, item, changes);
}

/** What the view and the model page say when a star cannot be saved. */
export const STAR_FAILED = 'The star could not be saved.';

export async function setStarred(store: ItemStore, item: ItemView, starred: boolean): Promise<void> {
  if (item.isStarred !== starred) await change(store, item, { isStarred: starred });
}

export async function assignSpool(store: ItemStore, item: ItemView, spoolId: string | null): Promise<void> {
  if (item.assignedSpoolID !== spoolId) await change(store, item, { assignedSpoolID: spoolId });
}

/**
 * The change of a model's fields that keeps its first complete measurements, none when it has them;
 * older ones without degenerate counts are replaced.
 */
export function measurementsChange(item: ItemView, measurements: Measurements): Record<string, Json> | null {
  if (item.measurements?.degenerate !== undefined) return null;
  const copy: Record<string, Json> = { triangles: measurements.triangles, size: [...measurements.size], volume: measurements.volume };
  if (measurements.invalid !== undefined && measurements.degenerate !== undefined) {
    Object.assign(copy, { invalid: measurements.invalid, degenerate: measurements.degenerate });
  }
  return { measurements: copy };
}

export async function noteMeasurements(store: ItemStore, item: ItemView, measurements: Measurements): Promise<void> {
  const changes = measurementsChange(item, measurements);
  if (changes) await change(store, item, changes);
}

export type ItemsChange =
  | { kind: 'star'; isStarred: boolean }
  | { kind: 'addTag'; tag: string }
  | { kind: 'category'; category: ModelCategory }
  | { kind: 'material'; material: string | null }
  | { kind: 'delete' };

function operationFor(item: ItemView, bulk: ItemsChange): Operation | null {
  const put = (changes: Record<string, Json>): Operation => ({ kind: ITEM, id: item.id, changes });
  switch (bulk.kind) {
    case 'star':
      return item.isStarred === bulk.isStarred ? null : put({ isStarred: bulk.isStarred });
    case 'addTag': {
      const tags = cleanTags([...item.tags, bulk.tag]);
      return tags.length === item.tags.length ? null : put({ tags });
    }
    case 'category':
      return item.category === bulk.category ? null : put({ category: bulk.category });
    case 'material': {
      const material = materialOf(bulk.material);
      return item.material === material ? null : put({ material });
    }
    case 'delete':
      return { kind: ITEM, id: item.id, deleted: true };
  }
}

/** Applies one change to every selected item that it changes, in one batch; answers how many. */
export async function changeItems(store: ItemStore, items: readonly ItemView[], bulk: ItemsChange): Promise<number> {
  const operations = items.map((item) => operationFor(item, bulk)).filter((operation): operation is Operation => operation !== null);
  if (operations.length > 0) await store.apply(operations);
  return operations.length;
}

/** The change that keeps a sliced file with a model, replacing the one it had. */
export function slicedFileChange(blob: BlobFacts, now: number): Record<string, Json> {
  return { slicedFile: { sha256: blob.sha256, ext: blob.ext, name: blob.originalName, byteCount: blob.size, attachedAt: iso(now) } };
}

export function attachSlicedFile(store: ItemStore, item: ItemView, blob: BlobFacts, now = Date.now()): Promise<ItemView> {
  return change(store, item, slicedFileChange(blob, now));
}

export function detachSlicedFile(store: ItemStore, item: ItemView): Promise<ItemView> {
  return change(store, item, { slicedFile: null });
}

export async function requestSlice(store: ItemStore, item: ItemView, now = Date.now()): Promise<void> {
  await change(store, item, { sliceRequestedAt: iso(now), sliceResult: '' });
}

export async function noteSliceResult(store: ItemStore, item: ItemView, result: string): Promise<void> {
  const cut = Array.from(result.trim()).slice(0, MAX_SLICE_RESULT).join('');
  await change(store, item, { sliceResult: cut === '' ? 'Slicing failed.' : cut });
}
