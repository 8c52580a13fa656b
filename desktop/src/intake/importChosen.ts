// The import of chosen files: packs opened in their place, models brought into the blob store
// several at once and filed as items in the order chosen, G-code kept with the model of the same
// name, and one summary.

import { splitModelFiles } from '../platform/pickedFiles';
import { startedAhead } from '../platform/startedAhead';
import type { PackProblem, PickedFile, PlatformAdapter } from '../platform/types';
import { isGcodeName } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';
import { type BatchPace, IMPORT_BATCH, ImportBatch, type Planned } from './importBatch';

export interface ImportResult {
  added: number;
  attached: number;
  alreadyThere: number;
  refused: string[];
  failed: { name: string; reason: string }[];
  packs: PackProblem[];
}

type ImportBridge = Pick<PlatformAdapter, 'expandArchives' | 'importModel'>;
type Progress = (done: number, total: number) => void;

export interface ImportPace {
  /** Native imports under way at once. */
  inFlight: number;
  batch: BatchPace;
}

export const IMPORT_PACE: ImportPace = {
  // More than one a processor: a copy mostly waits for the disk, and the program goes on copying
  // while the page is busy (a key, a redraw). Fewer than the 64 threads the program keeps for work
  // that waits, so its other such calls still find one.
  inFlight: 48,
  batch: IMPORT_BATCH,
};

function folderOf(file: PickedFile): string | undefined {
  return 'folder' in file ? file.folder : undefined;
}

export async function importChosen(
  bridge: ImportBridge,
  store: LibraryStore,
  files: PickedFile[],
  progress: Progress = () => {},
  now: () => number = Date.now,
  pace: ImportPace = IMPORT_PACE,
): Promise<ImportResult> {
  const expanded = await bridge.expandArchives(files);
  const { accepted, refused } = splitModelFiles(expanded.sources);
  const ordered = [...accepted.filter((file) => !isGcodeName(file.name)), ...accepted.filter((file) => isGcodeName(file.name))];
  const result: ImportResult = { added: 0, attached: 0, alreadyThere: 0, refused: refused.map((file) => file.name), failed: [], packs: expanded.problems };
  const failed: { file: number; name: string; reason: string }[] = [];
  const fail = (file: number, error: unknown) => failed.push({ file, name: ordered[file]!.name, reason: failureText(error, 'unknown error') });
  const written = (planned: Planned[], failure?: unknown) => {
    for (const { file, outcome } of planned) {
      if (failure !== undefined) fail(file, failure);
      else result[outcome] += 1;
    }
  };
  const batch = new ImportBatch(store, written, now, pace.batch);
  const imported = startedAhead(ordered, pace.inFlight, (file) => bridge.importModel(store, file));

  for (const [done, file] of ordered.entries()) {
    progress(done, ordered.length);
    const answer = await imported(done);
    await batch.ready();
    if ('error' in answer) fail(done, answer.error);
    else batch.add(done, file.name, answer.value, folderOf(file));
  }
  await batch.finish();
  // Failures are named in the order of the files, whether the import or its batch failed.
  result.failed = failed.sort((a, b) => a.file - b.file).map(({ name, reason }) => ({ name, reason }));
  progress(ordered.length, ordered.length);
  return result;
}

function counted(n: number, one: string, many: string): string {
  return n === 1 ? one : many.replace('{n}', String(n));
}

/** The one message shown after an import. */
export function importSummary(result: ImportResult): string {
  const sentences: string[] = [];
  if (result.added > 0) sentences.push(counted(result.added, 'Added 1 model.', 'Added {n} models.'));
  if (result.attached > 0) {
    sentences.push(
      counted(result.attached, 'Kept 1 G-code file with the model of the same name.', 'Kept {n} G-code files with the model of the same name.'),
    );
  }
  if (result.alreadyThere > 0) {
    sentences.push(counted(result.alreadyThere, '1 file was already in your library.', '{n} files were already in your library.'));
  }
  const refused = result.refused.length;
  if (refused > 0) {
    const names = result.refused.slice(0, 3).join(', ') + (refused > 3 ? ' and others' : '');
    sentences.push(counted(refused, `1 file is not a kind Corvantile keeps: ${names}.`, `{n} files are not a kind Corvantile keeps: ${names}.`));
  }
  const [firstFailure] = result.failed;
  if (firstFailure) {
    const named = `${firstFailure.name} (${firstFailure.reason})`;
    sentences.push(counted(result.failed.length, `1 file could not be added: ${named}.`, `{n} files could not be added: ${named} and others.`));
  }
  for (const problem of result.packs.slice(0, 2)) sentences.push(`${problem.name} was not added: ${problem.reason.replace(/\.$/, '')}.`);
  if (result.packs.length > 2) sentences.push(`${result.packs.length - 2} more ZIP files were not added.`);
  return sentences.length > 0 ? sentences.join(' ') : 'No model files were found in what you chose.';
}
