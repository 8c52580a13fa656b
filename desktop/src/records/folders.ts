// Folders of the library: not things of their own, only the folder paths written on the models.

import type { Json } from '../store/canonical';
import { cleanFolderPath, cleanFolderPaths } from '../store/folderPath';
import type { LibraryStore, Operation } from '../store/store';
import { ITEM, type ItemView } from './itemView';
import { compareNames } from './recordNames';

export interface FolderTileData {
  path: string[];
  name: string;
  itemCount: number;
  byteCount: number;
}

export interface FolderListing {
  folders: FolderTileData[];
  directItems: ItemView[];
}

type FolderStore = Pick<LibraryStore, 'apply'>;
type FolderItem = Pick<ItemView, 'id' | 'folderPaths' | 'manualFolderPaths'>;

const NEEDS_A_NAME = 'A folder needs a name.';

export function folderParts(path: string): string[] {
  return path.split('/').filter((part) => part !== '');
}

export function folderPathsOf(item: FolderItem): string[] {
  return [...item.folderPaths, ...item.manualFolderPaths];
}

function startsWith(parts: readonly string[], prefix: readonly string[]): boolean {
  return prefix.length <= parts.length && prefix.every((part, i) => parts[i] === part);
}

export function isInFolder(item: FolderItem, parts: readonly string[]): boolean {
  return folderPathsOf(item).some((path) => startsWith(folderParts(path), parts));
}

export function folderListing(items: readonly ItemView[], parts: readonly string[]): FolderListing {
  const directItems: ItemView[] = [];
  const subfolders = new Map<string, Set<ItemView>>();
  for (const item of items) {
    // Most models are in no folder.
    if (item.folderPaths.length === 0 && item.manualFolderPaths.length === 0) {
      if (parts.length === 0) directItems.push(item);
      continue;
    }
    const paths = folderPathsOf(item).map(folderParts);
    let direct = parts.length === 0 && paths.length === 0;
    for (const path of paths) {
      if (!startsWith(path, parts)) continue;
      if (path.length === parts.length) direct = true;
      else {
        const name = path[parts.length]!;
        if (!subfolders.has(name)) subfolders.set(name, new Set());
        subfolders.get(name)!.add(item);
      }
    }
    if (direct) directItems.push(item);
  }
  const folders = [...subfolders].map(([name, members]) => ({
    path: [...parts, name],
    name,
    itemCount: members.size,
    byteCount: [...members].reduce((sum, item) => sum + item.byteCount, 0),
  }));
  folders.sort((a, b) => compareNames(a.name, b.name));
  return { folders, directItems };
}

/** Every folder path the items name, ancestors included, without repeats, in name order. */
export function allFolderPaths(items: readonly FolderItem[]): string[] {
  const paths = new Set<string>();
  for (const item of items) {
    for (const path of folderPathsOf(item)) {
      const parts = folderParts(path);
      for (let n = 1; n <= parts.length; n += 1) paths.add(parts.slice(0, n).join('/'));
    }
  }
  return [...paths].sort(compareNames);
}

export async function addToFolder(store: FolderStore, items: readonly FolderItem[], pathText: string): Promise<number> {
  const path = cleanFolderPath(pathText);
  if (path === null) throw new Error(NEEDS_A_NAME);
  const operations: Operation[] = items
    .filter((item) => !folderPathsOf(item).includes(path))
    .map((item) => ({ kind: ITEM, id: item.id, changes: { manualFolderPaths: [...item.manualFolderPaths, path] } }));
  if (operations.length > 0) await store.apply(operations);
  return operations.length;
}

/** For the parts of one path: undefined keeps it, null removes it, parts replace it. */
export type FolderMapping = (parts: string[]) => string[] | null | undefined;

export function rewriteFolderPaths(items: readonly FolderItem[], mapping: FolderMapping): Operation[] {
  const operations: Operation[] = [];
  for (const item of items) {
    const changes: Record<string, Json> = {};
    for (const field of ['folderPaths', 'manualFolderPaths'] as const) {
      let changed = false;
      const mapped: string[] = [];
      for (const path of item[field]) {
        const result = mapping(folderParts(path));
        if (result === undefined) mapped.push(path);
        else if (result !== null) mapped.push(result.join('/'));
        changed = changed || result !== undefined;
      }
      if (changed) changes[field] = cleanFolderPaths(mapped);
    }
    if (Object.keys(changes).length > 0) operations.push({ kind: ITEM, id: item.id, changes });
  }
  return operations;
}

async function applyAll(store: FolderStore, operations: Operation[]): Promise<number> {
  if (operations.length > 0) await store.apply(operations);
  return operations.length;
}

/** Takes the items out of the folder and all its subfolders; they stay in the library. */
export function removeFromFolder(store: FolderStore, items: readonly FolderItem[], parts: readonly string[]): Promise<number> {
  return applyAll(store, rewriteFolderPaths(items, (path) => (startsWith(path, parts) ? null : undefined)));
}

export async function renameFolder(
  store: FolderStore,
  items: readonly FolderItem[],
  parts: readonly string[],
  newName: string,
): Promise<string[]> {
  const name = cleanFolderPath(newName.replace(/\//g, ' '));
  if (name === null) throw new Error(NEEDS_A_NAME);
  if (parts.length === 0) throw new Error('Choose a folder to rename.');
  const renamed = [...parts.slice(0, -1), name];
  await applyAll(
    store,
    rewriteFolderPaths(items, (path) => (startsWith(path, parts) ? [...renamed, ...path.slice(parts.length)] : undefined)),
  );
  return renamed;
}
