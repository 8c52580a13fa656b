// The same-shape finder: models whose files differ but whose shapes agree (one mesh saved as STL
// and as OBJ, or with its triangles in another order). Each file is fingerprinted once per computer
// and the fingerprint kept in the web view's IndexedDB under its SHA-256.

import { createStore, entries, set, type UseStore } from 'idb-keyval';

import { byGroupOrder, type DuplicateGroup, groupOf, type ShapeFinderResult, type ShapeSearch } from '../library/duplicates';
import { ONLINE_ONLY, type ModelReader } from '../platform/types';
import type { ItemView } from '../records/itemView';
import { failureText } from '../ui/failureText';
import { canDrawKind } from './modelKinds';
import { isShapeFingerprint, sameShape, type ShapeFingerprint } from './shapeFingerprint';
import { isStepKind } from './stepReader';

export const SHAPE_KEY_PREFIX = 'cn_shape_v1_';
const SHAPE_GROUP_PREFIX = 'shape-';
/** The cached value of a file that gave no fingerprint. */
const NO_SHAPE = 'none';

/** A file's cached entry: its fingerprint, or none for a file that gave none. */
export type CachedShape = ShapeFingerprint | null;

/** The fingerprints of this computer, by lower-case SHA-256. */
export interface FingerprintCache {
  /** The entries held for those files, read at once; none when the cache cannot be read. */
  read(sha256s: readonly string[]): Promise<Map<string, CachedShape>>;
  /** Keeps the entry; a write that fails is ignored. */
  write(sha256: string, entry: CachedShape): Promise<void>;
}

/** The cache in an IndexedDB database of its own, opened at its first use. */
export function indexedDbCache(database = 'corvantile-shapes'): FingerprintCache {
  let store: UseStore | null = null;
  const opened = () => (store ??= createStore(database, 'fingerprints'));
  return {
    async read(sha256s) {
      const found = new Map<string, CachedShape>();
      try {
        // One request for every entry is much faster than one for each file searched.
        const wanted = new Set(sha256s);
        for (const [key, value] of await entries<IDBValidKey, unknown>(opened())) {
          const sha256 = typeof key === 'string' && key.startsWith(SHAPE_KEY_PREFIX) ? key.slice(SHAPE_KEY_PREFIX.length) : '';
          if (!wanted.has(sha256)) continue;
          const entry = cachedEntry(value);
          if (entry !== undefined) found.set(sha256, entry);
        }
      } catch {
        // A cache that cannot be opened or read holds nothing.
      }
      return found;
    },
    async write(sha256, entry) {
      try {
        await set(SHAPE_KEY_PREFIX + sha256, entry === null ? NO_SHAPE : JSON.stringify(entry), opened());
      } catch {
        // The fingerprint is used, only not kept.
      }
    },
  };
}

/** A stored text as an entry; undefined for anything that is neither "none" nor a fingerprint. */
function cachedEntry(value: unknown): CachedShape | undefined {
  if (value === NO_SHAPE) return null;
  if (typeof value !== 'string') return undefined;
  try {
    const parsed: unknown = JSON.parse(value);
    return isShapeFingerprint(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

export interface ShapeFinderParts {
  cache: FingerprintCache;
  /** The fingerprint of a file's bytes, none when it gives none; fails only when it cannot be worked out now. */
  fingerprint: (bytes: Uint8Array, ext: string) => Promise<ShapeFingerprint | null>;
  /** Lets the page draw after each file read. */
  pause: () => Promise<void>;
}

const pageParts: ShapeFinderParts = {
  cache: indexedDbCache(),
  // The model loader brings the scene library: fetched at the first file read, not with the page.
  fingerprint: async (bytes, ext) => (await import('./modelGeometry')).readShapeFingerprint(bytes, ext),
  pause: () => new Promise((resolve) => setTimeout(resolve, 0)),
};

function takesPart(item: ItemView): boolean {
  const ext = item.ext.toLowerCase();
  return item.sha256 !== '' && canDrawKind(ext) && !isStepKind(ext);
}

/** Not worked out now (not on this PC, bytes missing, the worker failed): tried again next time. */
const LATER = Symbol('later');

async function fingerprintOf(
  item: ItemView,
  mayRead: (item: ItemView) => boolean,
  readModel: ModelReader,
  parts: ShapeFinderParts,
): Promise<CachedShape | typeof LATER> {
  if (!mayRead(item)) return LATER;
  let bytes: Uint8Array | null;
  try {
    bytes = await readModel(item);
  } catch (error) {
    // A file that went back to the cloud since the last scan is not a file without a shape.
    return failureText(error, '') === ONLINE_ONLY ? LATER : null;
  }
  if (bytes === null) return LATER;
  try {
    return await parts.fingerprint(bytes, item.ext.toLowerCase());
  } catch {
    return LATER;
  }
}

/**
 * Fingerprints each drawable, hashed file once (STEP left out), from the cache where it can; progress
 * is called before each file and once at the end with (total, total).
 */
export async function fingerprintLibrary(
  items: readonly ItemView[],
  mayRead: (item: ItemView) => boolean,
  readModel: ModelReader,
  progress: (done: number, total: number) => void,
  parts: ShapeFinderParts = pageParts,
): Promise<ShapeFinderResult & { fingerprints: Map<string, ShapeFingerprint> }> {
  let skipped = 0;
  // In the order of each file's first model; the last model of a file stands for it.
  const files = new Map<string, ItemView>();
  for (const item of items) {
    if (takesPart(item)) files.set(item.sha256.toLowerCase(), item);
    else skipped += 1;
  }
  const total = files.size;
  const cached = await parts.cache.read([...files.keys()]);
  const fingerprints = new Map<string, ShapeFingerprint>();
  let done = 0;
  for (const [sha256, item] of files) {
    progress(done, total);
    done += 1;
    let entry = cached.get(sha256);
    if (entry === undefined) {
      const found = await fingerprintOf(item, mayRead, readModel, parts);
      if (found !== LATER) await parts.cache.write(sha256, found);
      await parts.pause();
      if (found === LATER) {
        skipped += 1;
        continue;
      }
      entry = found;
    }
    if (entry === null) skipped += 1;
    else fingerprints.set(sha256, entry);
  }
  progress(total, total);
  return { fingerprints, skipped };
}

/** Union-find over positions, with path halving. */
function rootOf(parents: number[], at: number): number {
  let node = at;
  while (parents[node] !== node) {
    parents[node] = parents[parents[node]!]!;
    node = parents[node]!;
  }
  return node;
}

/** Groups of models of at least two different files with the same shape, most copies first. */
export function groupSameShapes(items: readonly ItemView[], fingerprints: ReadonlyMap<string, unknown>): DuplicateGroup[] {
  const files: { sha256: string; print: ShapeFingerprint }[] = [];
  const position = new Map<string, number>();
  for (const item of items) {
    const sha256 = item.sha256.toLowerCase();
    if (sha256 === '' || position.has(sha256)) continue;
    const print = fingerprints.get(sha256);
    if (!isShapeFingerprint(print)) continue;
    position.set(sha256, -1);
    files.push({ sha256, print });
  }
  if (files.length < 2) return [];
  files.sort((a, b) => a.print.area - b.print.area);
  files.forEach(({ sha256 }, at) => position.set(sha256, at));

  const parents = files.map((_, at) => at);
  for (let i = 0; i < files.length; i += 1) {
    const a = files[i]!.print;
    for (let j = i + 1; j < files.length; j += 1) {
      const b = files[j]!.print;
      // Sorted by area: no later file can match once one lies outside the area tolerance.
      if (b.area - a.area > 0.002 * Math.max(a.area, b.area)) break;
      if (sameShape(a, b)) parents[rootOf(parents, j)] = rootOf(parents, i);
    }
  }

  const sets = new Map<number, { members: ItemView[]; files: Set<string> }>();
  for (const item of items) {
    const sha256 = item.sha256.toLowerCase();
    const at = position.get(sha256);
    if (at === undefined) continue;
    const root = rootOf(parents, at);
    let joined = sets.get(root);
    if (!joined) sets.set(root, (joined = { members: [], files: new Set() }));
    joined.members.push(item);
    joined.files.add(sha256);
  }
  return [...sets.values()]
    .filter((joined) => joined.files.size >= 2)
    .map((joined) => groupOf(joined.members, (keeper) => SHAPE_GROUP_PREFIX + keeper.sha256.toLowerCase()))
    .sort(byGroupOrder);
}

export function isShapeGroup(group: DuplicateGroup): boolean {
  return group.sha256.startsWith(SHAPE_GROUP_PREFIX);
}

/** Shape groups first, then the others, each kept only when none of its models is in a group kept before. */
export function disjointGroups(groups: readonly DuplicateGroup[]): DuplicateGroup[] {
  const taken = new Set<string>();
  const inOrder = [...groups.filter(isShapeGroup), ...groups.filter((group) => !isShapeGroup(group))];
  return inOrder.filter((group) => {
    const members = [group.keeper, ...group.extras];
    if (members.some((item) => taken.has(item.id))) return false;
    for (const item of members) taken.add(item.id);
    return true;
  });
}

/** The finder the merge dialog uses, over this computer's cache and the model worker. */
export const shapeSearch: ShapeSearch = {
  fingerprintLibrary: (items, mayRead, readModel, progress) => fingerprintLibrary(items, mayRead, readModel, progress),
  groupSameShapes,
  disjointGroups,
  isShapeGroup,
};
