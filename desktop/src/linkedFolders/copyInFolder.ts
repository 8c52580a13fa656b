// A pass over a watched folder: each model file not handled before is copied into the library once
// and becomes an ordinary model, which stays when the folder is tidied.

import type { ScanEntry } from '../platform/types';
import { addItem } from '../records/items';
import { linkedFolderPath, type LinkView, modelEntries, nfcPath } from '../records/links';
import type { BlobRecord, LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';

export interface CopyInResult {
  added: number;
  duplicates: number;
  /** Files still in the cloud, or unreadable for now because they are. */
  waiting: number;
  failed: number;
  /** The handled keys of the files dealt with in this pass. */
  handled: string[];
}

/** Called before each file with the number of files already done and the number to do. */
export type CopyProgress = (index: number, total: number) => void;

/** One version of one file of a watched folder: its NFC path, size and time. */
export function handledKey(entry: ScanEntry): string {
  return `${nfcPath(entry.path)}|${entry.size}|${entry.modifiedMs}`;
}

export async function copyInFolder(
  store: Pick<LibraryStore, 'records' | 'apply' | 'put'>,
  link: LinkView,
  scan: readonly ScanEntry[],
  handled: ReadonlySet<string>,
  importFile: (path: string) => Promise<BlobRecord>,
  now = Date.now(),
  progress: CopyProgress = () => undefined,
): Promise<CopyInResult> {
  const result: CopyInResult = { added: 0, duplicates: 0, waiting: 0, failed: 0, handled: [] };
  const files = modelEntries(scan).filter((entry) => !handled.has(handledKey(entry)));
  for (const [index, entry] of files.entries()) {
    progress(index, files.length);
    if (entry.onlineOnly) {
      result.waiting += 1;
      continue;
    }
    let blob: BlobRecord;
    try {
      blob = await importFile(entry.path);
    } catch (error) {
      // Each is tried again in a later pass; a file gone since the scan counts nowhere.
      const text = failureText(error, '');
      if (text === 'online-only') result.waiting += 1;
      else if (text !== 'missing') result.failed += 1;
      continue;
    }
    const { duplicate } = await addItem(store, blob, now, linkedFolderPath(link, nfcPath(entry.path)) ?? undefined);
    if (duplicate) result.duplicates += 1;
    else result.added += 1;
    result.handled.push(handledKey(entry));
  }
  return result;
}
