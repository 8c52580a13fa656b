// What the library view does with files handed to it: backups and shared files are left out of
// the import for now and named among the refused files; the rest is imported and summed up.

import type { PickedFile } from '../platform/types';
import type { LibraryStore } from '../store/store';
import { importChosen, importSummary } from './importChosen';
import { isBackupName, isSharedFileName } from './packNames';

type Bridge = Parameters<typeof importChosen>[0];

/** The progress line of an import: n counts the file being added. */
export function progressText(done: number, total: number): string {
  return `Adding ${Math.min(done + 1, total)} of ${total}…`;
}

/** Imports the files and answers the summary; a read-only library answers its reason instead. */
export async function importDropped(
  bridge: Bridge,
  store: LibraryStore,
  files: PickedFile[],
  progress: (text: string) => void,
): Promise<string> {
  if (store.readOnlyReason !== null) return store.readOnlyReason;
  const leftOut = (file: PickedFile) => isBackupName(file.name) || isSharedFileName(file.name);
  const result = await importChosen(
    bridge,
    store,
    files.filter((file) => !leftOut(file)),
    (done, total) => {
      if (total > 0) progress(progressText(done, total));
    },
  );
  result.refused = [...files.filter(leftOut).map((file) => file.name), ...result.refused];
  return importSummary(result);
}
