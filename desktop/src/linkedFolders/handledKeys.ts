// Which files of a watched folder this computer already copied in: per link, the handled keys as a
// JSON list of texts in the web view's IndexedDB. Not part of the library, so another computer
// decides for itself. A few watched folders of many files would outgrow local storage's few
// megabytes, after which every write there fails without a word.

import { del, get, set } from 'idb-keyval';

export const HANDLED_PREFIX = 'corvantile.importHandled.';
/** The newest keys kept per folder. */
export const HANDLED_LIMIT = 20_000;

const handledName = (linkId: string) => HANDLED_PREFIX + linkId;

/** The stored keys: the texts of the stored list; none when absent, unreadable or not to be had. */
export async function readHandled(linkId: string): Promise<string[]> {
  try {
    const stored: unknown = JSON.parse((await get<string>(handledName(linkId))) ?? '[]');
    return Array.isArray(stored) ? stored.filter((key): key is string => typeof key === 'string') : [];
  } catch {
    return [];
  }
}

/** Stores the old keys followed by the new ones, the newest 20,000; nothing when there are no new keys. */
export async function saveHandled(linkId: string, old: readonly string[], added: readonly string[]): Promise<void> {
  if (added.length === 0) return;
  try {
    await set(handledName(linkId), JSON.stringify([...old, ...added].slice(-HANDLED_LIMIT)));
  } catch {
    // Without the keys, the next pass finds the files again and counts them as already there.
  }
}

export async function forgetHandled(linkId: string): Promise<void> {
  try {
    await del(handledName(linkId));
  } catch {
    // A key that cannot be removed is only read again if the folder is watched again.
  }
}
