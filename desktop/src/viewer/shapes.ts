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
function rootOf(parents: Int32Array, at: number): number {
  let node = at;
  while (parents[node] !== node) {
    parents[node] = parents[parents[node]!]!;
    node = parents[node]!;
  }
  return node;
}

/** Positions 0 … n − 1 ordered by `values`, smallest first, equal values keeping their order. */
function ascendingOrder(values: Float64Array): Int32Array {
  // A typed array sorts without a comparator, many times faster; each position then goes to the
  // first slot of its value not yet taken.
  const sorted = values.slice().sort();
  const order = new Int32Array(values.length);
  const taken = new Int32Array(values.length);
  values.forEach((value, at) => {
    let low = 0;
    let high = sorted.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (sorted[middle]! < value) low = middle + 1;
      else high = middle;
    }
    order[low + taken[low]!++] = at;
  });
  return order;
}

/** Groups of models of at least two different files with the same shape, most copies first. */
export function groupSameShapes(items: readonly ItemView[], fingerprints: ReadonlyMap<string, unknown>): DuplicateGroup[] {
  const keys = items.map((item) => item.sha256.toLowerCase());
  // The fingerprinted files in the order of their first model; a fingerprint without a finite area
  // matches nothing.
  const prints: ShapeFingerprint[] = [];
  const fileOf = new Map<string, number>();
  for (const sha256 of keys) {
    if (sha256 === '' || fileOf.has(sha256)) continue;
    const print = fingerprints.get(sha256);
    if (!isShapeFingerprint(print) || !Number.isFinite(print.area)) continue;
    fileOf.set(sha256, prints.length);
    prints.push(print);
  }
  if (prints.length < 2) return [];

  // Sorted by area, a file is compared only with the later ones inside its area tolerance.
  const areas = new Float64Array(prints.length);
  prints.forEach((print, at) => (areas[at] = print.area));
  const order = ascendingOrder(areas);
  const parents = Int32Array.from(prints, (_, at) => at);
  for (let i = 0; i < order.length; i += 1) {
    const first = order[i]!;
    for (let j = i + 1; j < order.length; j += 1) {
      const second = order[j]!;
      if (areas[second]! - areas[first]! > 0.002 * areas[second]!) break;
      if (sameShape(prints[first]!, prints[second]!)) parents[rootOf(parents, second)] = rootOf(parents, first);
    }
  }

  // Only sets of two files or more become groups; most files are in a set of their own.
  const filesIn = new Int32Array(prints.length);
  for (let at = 0; at < prints.length; at += 1) filesIn[rootOf(parents, at)]! += 1;
  const members = new Map<number, ItemView[]>();
  items.forEach((item, at) => {
    const file = fileOf.get(keys[at]!);
    if (file === undefined) return;
    const root = rootOf(parents, file);
    if (filesIn[root]! < 2) return;
    const joined = members.get(root);
    if (joined) joined.push(item);
    else members.set(root, [item]);
  });
  return [...members.values()]
    .map((joined) => groupOf(joined, (keeper) => SHAPE_GROUP_PREFIX + keeper.sha256.toLowerCase()))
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
