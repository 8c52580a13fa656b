// The three ways in of handed-over files: a backup merged into the library, shared files opened one
// by one, and models and packs imported. Each reports its progress through one status line and
// answers its outcome with the number of models it added.

import { backupSummary, importBackup } from '../backups/backupMerge';
import { readShareFile } from '../backups/sharedFiles';
import { importChosen, importSummary } from '../intake/importChosen';
import type { PickedFile, PlatformAdapter } from '../platform/types';
import { logActivity } from '../records/activity';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';
import { modelsText } from './libraryMessages';

export type IntakeBridge = Parameters<typeof importChosen>[0] & Pick<PlatformAdapter, 'openBackup' | 'importBackupFile' | 'readShare'>;
type Bridge = IntakeBridge;
type Report = (text: string) => void;

/** What an intake answers: the text for the status line and how many models came in. */
export interface IntakeOutcome {
  text: string;
  added: number;
}

/** The progress line of an import: n counts the file being added. */
export function progressText(done: number, total: number): string {
  return `Adding ${Math.min(done + 1, total)} of ${total}…`;
}

export function backupProgressText(done: number, total: number): string {
  return `Bringing over ${Math.min(done + 1, total)} of ${total} models from the backup…`;
}

/** The least time between two progress lines. */
export const PROGRESS_LINE_MS = 100;

/**
 * Reports an import's progress on the status line: its first file, then at most one line per
 * PROGRESS_LINE_MS, and its end. A line a file would keep the view's deferred redraws (the list
 * after a key, a batch's new cards) waiting, since React draws each line before them.
 */
export function progressLine(report: Report, now: () => number = () => performance.now()): (done: number, total: number) => void {
  let last = -Infinity;
  return (done, total) => {
    if (total === 0) return;
    const at = now();
    if (done < total && at - last < PROGRESS_LINE_MS) return;
    last = at;
    report(progressText(done, total));
  };
}

/** Opens one backup and merges it; answers the summary or the failure's text. */
export async function openDroppedBackup(bridge: Bridge, store: LibraryStore, file: PickedFile, report: Report): Promise<IntakeOutcome> {
  if (store.readOnlyReason !== null) return { text: store.readOnlyReason, added: 0 };
  report(`Opening ${file.name}…`);
  try {
    const result = await importBackup(bridge, store, file, (done, total) => {
      if (total > 0) report(backupProgressText(done, total));
    });
    if (result.added > 0) await logActivity(store, 'import_pack', { fileName: file.name, detail: `a Mac backup, ${modelsText(result.added)}` });
    return { text: backupSummary(result), added: result.added };
  } catch (error) {
    return { text: failureText(error, 'The backup could not be opened.'), added: 0 };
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
export async function importModels(bridge: Bridge, store: LibraryStore, files: PickedFile[], report: Report): Promise<IntakeOutcome> {
  if (store.readOnlyReason !== null) return { text: store.readOnlyReason, added: 0 };
  const result = await importChosen(bridge, store, files, progressLine(report));
  if (result.added > 0) await logActivity(store, 'upload', { detail: modelsText(result.added) });
  return { text: importSummary(result), added: result.added };
}
