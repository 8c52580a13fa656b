// Where records live in the library folder, and the store's rules for record ids and kinds.

export class StoreError extends Error {
  override name = 'StoreError';
}

export const MARKER_PATH = 'corvantile.json';
export const ITEM_KIND = 'item';
export const PRINTING_FOLDER = 'printing';
export const BLOB_FOLDER = 'blobs';

const RECORD_ID = /^[A-Za-z0-9][A-Za-z0-9-]{0,63}$/;
const RECORD_KIND = /^[a-z][a-z0-9-]{0,31}$/;

export function isRecordId(id: string): boolean {
  return RECORD_ID.test(id);
}

export function isRecordKind(kind: string): boolean {
  return RECORD_KIND.test(kind);
}

export function kindFolder(kind: string): string {
  return kind === ITEM_KIND ? 'items' : `${PRINTING_FOLDER}/${kind}`;
}

/** The record file of a kind and id; fails before anything is written when either breaks its rule. */
export function recordPath(kind: string, id: string): string {
  if (!isRecordKind(kind)) throw new StoreError(`not a record kind: ${kind}`);
  if (!isRecordId(id)) throw new StoreError(`not a record id: ${id}`);
  return `${kindFolder(kind)}/${id}.json`;
}
