// The import of chosen files: packs opened in their place, models brought into the blob store and
// filed as items one after another, G-code kept with the model of the same name, and one summary.

import { failureText } from '../frame/failureText';
import { splitModelFiles } from '../platform/pickedFiles';
import type { PackProblem, PickedFile, PlatformAdapter } from '../platform/types';
import type { LibraryStore } from '../store/store';
import { allItems, isGcodeName, modelForGcode, type ItemView } from './itemView';
import { addItem, attachSlicedFile } from './items';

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

function folderOf(file: PickedFile): string | undefined {
  return 'folder' in file ? file.folder : undefined;
}

export async function importChosen(
  bridge: ImportBridge,
  store: LibraryStore,
  files: PickedFile[],
  progress: Progress = () => {},
  now: () => number = Date.now,
): Promise<ImportResult> {
  const expanded = await bridge.expandArchives(files);
  const { accepted, refused } = splitModelFiles(expanded.sources);
  const ordered = [...accepted.filter((file) => !isGcodeName(file.name)), ...accepted.filter((file) => isGcodeName(file.name))];
  const result: ImportResult = { added: 0, attached: 0, alreadyThere: 0, refused: refused.map((file) => file.name), failed: [], packs: expanded.problems };
  const addedNow: ItemView[] = [];

  for (const [done, file] of ordered.entries()) {
    progress(done, ordered.length);
    try {
      const blob = await bridge.importModel(store, file);
      const model = isGcodeName(file.name) ? modelForGcode(file.name, [...addedNow, ...allItems(store)]) : null;
      if (model) {
        await attachSlicedFile(store, model, blob, now());
        result.attached += 1;
        continue;
      }
      const { item, duplicate } = await addItem(store, blob, now(), folderOf(file));
      if (duplicate) {
        result.alreadyThere += 1;
      } else {
        result.added += 1;
        addedNow.push(item);
      }
    } catch (error) {
      result.failed.push({ name: file.name, reason: failureText(error, 'unknown error') });
    }
  }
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
