// What the library view does with a set of files handed to it (a drop or the start-up list): a
// backup is opened alone, shared files are opened one by one, and the models and packs are
// imported and summed up. Each step reports its progress and its outcome through one status line.

import { failureText } from '../frame/failureText';
import type { PickedFile, PlatformAdapter } from '../platform/types';
import type { LibraryStore } from '../store/store';
import { logActivity } from './activity';
import { backupSummary, importBackup } from './backupMerge';
import { importChosen, importSummary } from './importChosen';
import { isBackupName, isSharedFileName } from './packNames';
import { readShareFile } from './sharedFiles';

type Bridge = Parameters<typeof importChosen>[0] & Pick<PlatformAdapter, 'openBackup' | 'importBackupFile' | 'readShare'>;
type Report = (text: string) => void;

/** The progress line of an import: n counts the file being added. */
export function progressText(done: number, total: number): string {
  return `Adding ${Math.min(done + 1, total)} of ${total}…`;
}

export function backupProgressText(done: number, total: number): string {
  return `Bringing over ${Math.min(done + 1, total)} of ${total} models from the backup…`;
}

function modelsText(count: number): string {
  return count === 1 ? '1 model' : `${count} models`;
}

/** Opens one backup and merges it; answers the summary or the failure's text. */
export async function openDroppedBackup(bridge: Bridge, store: LibraryStore, file: PickedFile, report: Report): Promise<string> {
  if (store.readOnlyReason !== null) return store.readOnlyReason;
  report(`Opening ${file.name}…`);
  try {
    const result = await importBackup(bridge, store, file, (done, total) => {
      if (total > 0) report(backupProgressText(done, total));
    });
    if (result.added > 0) await logActivity(store, 'import_pack', { fileName: file.name, detail: `a Mac backup, ${modelsText(result.added)}` });
    return backupSummary(result);
  } catch (error) {
    return failureText(error, 'The backup could not be opened.');
  }
}

/** Opens shared files one after another; answers their messages joined. */
export async function openSharedFiles(bridge: Bridge, store: LibraryStore, files: PickedFile[], report: Report): Promise<string> {
  if (store.readOnlyReason !== null) return store.readOnlyReason;
  const messages: string[] = [];
  for (const file of files) {
    report(`Opening ${file.name}…`);
    try {
      messages.push(await readShareFile(store, await bridge.readShare(file), file.name));
      await logActivity(store, 'import_pack', { fileName: file.name });
    } catch (error) {
      messages.push(failureText(error, `${file.name} could not be opened.`));
    }
  }
  return messages.join(' ');
}

/** Imports models and packs; answers the summary, or the read-only library's reason. */
export async function importModels(bridge: Bridge, store: LibraryStore, files: PickedFile[], report: Report): Promise<string> {
  if (store.readOnlyReason !== null) return store.readOnlyReason;
  const result = await importChosen(bridge, store, files, (done, total) => {
    if (total > 0) report(progressText(done, total));
  });
  if (result.added > 0) await logActivity(store, 'upload', { detail: modelsText(result.added) });
  return importSummary(result);
}

/**
 * Takes one handed-over set: only its first backup when it holds one; else its shared files, then
 * its models and packs. Reports each step and ends with the outcome.
 */
export async function importDropped(bridge: Bridge, store: LibraryStore, files: PickedFile[], report: Report): Promise<void> {
  const backup = files.find((file) => isBackupName(file.name));
  if (backup) {
    report(await openDroppedBackup(bridge, store, backup, report));
    return;
  }
  const shared = files.filter((file) => isSharedFileName(file.name));
  const models = files.filter((file) => !isSharedFileName(file.name));
  if (shared.length > 0) report(await openSharedFiles(bridge, store, shared, report));
  if (models.length > 0) report(await importModels(bridge, store, models, report));
}
