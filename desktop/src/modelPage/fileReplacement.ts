// Replacing a model's file with a repaired or transformed one, keeping the file it had before so
// that one undo can put it back. The file the user added the model from is never touched.

import { MODEL_FILE_CHANGED } from '../platform/edition';
import { ITEM, itemView, type ItemView, type Measurements, type PreviousFile } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import type { MeasuredStl } from '../viewer/measurements';

export const LINKED_FILE_REASON =
  'This model is read from a linked folder, which Corvantile never changes. Add the file to the library to change it.';
export const ONLY_STL_REASON = 'Only STL files can be changed here.';
export const EARLIER_FILE_GONE = 'The earlier file is not in the library folder any more.';

type ReplaceStore = Pick<LibraryStore, 'get' | 'put' | 'addBlob' | 'hasBlob'>;
export type FileChange = PreviousFile['change'];

/** A model's new STL, measured where it was made, and the SHA-256 of the stored file it was made from. */
export interface NewModelFile extends MeasuredStl {
  from: string;
}

/** Why the model's file cannot be replaced, or null when it can. */
export function replaceBlockReason(item: Pick<ItemView, 'linkID' | 'ext'>): string | null {
  if (item.linkID !== null) return LINKED_FILE_REASON;
  return item.ext === 'stl' ? null : ONLY_STL_REASON;
}

function measurementsJson(measurements: Measurements | null): Json {
  if (!measurements) return null;
  const copy: Record<string, Json> = { triangles: measurements.triangles, size: [...measurements.size], volume: measurements.volume };
  if (measurements.invalid !== undefined && measurements.degenerate !== undefined) {
    Object.assign(copy, { invalid: measurements.invalid, degenerate: measurements.degenerate });
  }
  return copy;
}

/**
 * Replacements and undos of one store run one after another, each reading the item as the store
 * holds it once the one before has written: a transform made from the repaired file keeps it as the
 * earlier one, however old the view its caller had, and one made from the file before the repair
 * is refused instead of throwing the repair away.
 */
const running = new WeakMap<object, Promise<unknown>>();

function oneAtATime<T>(store: object, task: () => Promise<T>): Promise<T> {
  const run = (running.get(store) ?? Promise.resolve()).then(task, task);
  running.set(store, run.catch(() => undefined));
  return run;
}

function storedItem(store: ReplaceStore, item: ItemView): ItemView {
  const record = store.get(ITEM, item.id);
  return record ? itemView(record) : item;
}

/** The item as stored, when its file is still the one the new file was made from. */
function unchangedItem(store: ReplaceStore, item: ItemView, from: string): ItemView {
  const current = storedItem(store, item);
  if (current.sha256 !== from) throw new Error(MODEL_FILE_CHANGED);
  return current;
}

/**
 * Stores the new STL as the model's file; the file it replaces becomes `previousFile`. Nothing is
 * written when the stored file is no longer the one the new file was made from.
 */
export async function replaceModelFile(
  store: ReplaceStore,
  item: ItemView,
  { bytes, measurements, from }: NewModelFile,
  change: FileChange,
  now = Date.now(),
): Promise<ItemView> {
  const refused = replaceBlockReason(item);
  if (refused !== null) throw new Error(refused);
  return oneAtATime(store, async () => {
    unchangedItem(store, item, from);
    const blob = await store.addBlob(bytes, `${item.id}.${item.ext}`);
    // Another computer's change may have been loaded while the blob was written.
    const current = unchangedItem(store, item, from);
    if (blob.sha256 === current.sha256) return current;
    const previousFile: Json = {
      sha256: current.sha256,
      ext: current.ext,
      byteCount: current.byteCount,
      measurements: measurementsJson(current.measurements),
      replacedAt: new Date(now).toISOString(),
      change,
    };
    const record = await store.put(ITEM, item.id, {
      sha256: blob.sha256,
      byteCount: blob.size,
      measurements: measurementsJson(measurements),
      previousFile,
    });
    return itemView(record);
  });
}

export function canUndoReplace(store: Pick<LibraryStore, 'hasBlob'>, item: ItemView): boolean {
  const previous = item.previousFile;
  return previous !== null && item.linkID === null && store.hasBlob(previous.sha256, previous.ext);
}

/** Puts the earlier file back; after it there is nothing more to undo. */
export function undoReplace(store: ReplaceStore, item: ItemView): Promise<ItemView> {
  return oneAtATime(store, async () => {
    const current = storedItem(store, item);
    const previous = current.previousFile;
    if (previous === null || !canUndoReplace(store, current)) throw new Error(EARLIER_FILE_GONE);
    const record = await store.put(ITEM, item.id, {
      sha256: previous.sha256,
      byteCount: previous.byteCount,
      measurements: measurementsJson(previous.measurements),
      previousFile: null,
    });
    return itemView(record);
  });
}
