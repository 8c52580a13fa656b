import { describe, expect, it } from 'vitest';

import type { ExpandedFiles, NativePickedFile, PickedFile } from '../platform/types';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { importChosen, importSummary, type ImportResult } from './importChosen';
import { allItems } from './itemView';

/** A bridge whose files hold their own name as bytes; "bad" files fail with a native text. */
function fakeBridge(problems: ExpandedFiles['problems'] = []) {
  const imported: string[] = [];
  return {
    imported,
    expandArchives: async (files: PickedFile[]): Promise<ExpandedFiles> => ({ sources: files, problems, packs: 0 }),
    importModel: async (_library: unknown, file: PickedFile) => {
      imported.push(file.name);
      if (file.name.startsWith('bad')) throw 'The file has no usable name.';
      const sha256 = file.name.replace(/\W/g, '').padEnd(64, '0').slice(0, 64);
      return { sha256, ext: file.name.split('.').pop()!, size: 1, originalName: file.name, added: true };
    },
  };
}

function picked(...names: string[]): NativePickedFile[] {
  return names.map((name, i) => ({ name, source: `file-${i + 1}` }));
}

async function run(files: PickedFile[], bridge = fakeBridge()) {
  const store = await LibraryStore.open(new MemoryFiles(), 'winTEST1');
  const steps: [number, number][] = [];
  const result = await importChosen(bridge, store, files, (done, total) => steps.push([done, total]));
  return { store, result, steps, summary: importSummary(result) };
}

describe('importing chosen files', () => {
  it('imports models before G-code and keeps the G-code with its model', async () => {
    const bridge = fakeBridge();
    const { store, summary, steps } = await run(picked('part.gcode', 'part.stl'), bridge);
    expect(bridge.imported).toEqual(['part.stl', 'part.gcode']);
    expect(summary).toBe('Added 1 model. Kept 1 G-code file with the model of the same name.');
    expect(allItems(store)[0]!.slicedFile?.name).toBe('part.gcode');
    expect(steps).toEqual([[0, 2], [1, 2], [2, 2]]);
  });

  it('makes a model of G-code without one, and counts a repeat as already there', async () => {
    expect((await run(picked('lonely.gcode'))).summary).toBe('Added 1 model.');
    expect((await run(picked('a.stl', 'a.stl'))).summary).toBe('Added 1 model. 1 file was already in your library.');
  });

  it('names refused files and goes on after a failure', async () => {
    const { result, summary } = await run(picked('notes.txt', 'bad.stl', 'good.stl'));
    expect(result).toMatchObject({ added: 1, refused: ['notes.txt'], failed: [{ name: 'bad.stl', reason: 'The file has no usable name.' }] });
    expect(summary).toBe(
      'Added 1 model. 1 file is not a kind Corvantile keeps: notes.txt. 1 file could not be added: bad.stl (The file has no usable name.).',
    );
  });

  it('files a model with the folder it was found in', async () => {
    const { store } = await run([{ name: 'a.stl', source: 'file-1', folder: 'Drop/Benchy' }]);
    expect(allItems(store)[0]).toMatchObject({ folderPaths: ['Drop/Benchy'], category: 'Test Prints' });
  });
});

describe('the import summary', () => {
  const none: ImportResult = { added: 0, attached: 0, alreadyThere: 0, refused: [], failed: [], packs: [] };
  const problem = (name: string, reason = 'it holds no model files') => ({ name, reason });
  it.each<[Partial<ImportResult>, string]>([
    [{}, 'No model files were found in what you chose.'],
    [{ added: 3, attached: 2, alreadyThere: 4 }, 'Added 3 models. Kept 2 G-code files with the model of the same name. 4 files were already in your library.'],
    [{ refused: ['a', 'b', 'c', 'd'] }, '4 files are not a kind Corvantile keeps: a, b, c and others.'],
    [{ refused: ['a', 'b', 'c'] }, '3 files are not a kind Corvantile keeps: a, b, c.'],
    [
      { failed: [{ name: 'x.stl', reason: 'gone' }, { name: 'y.stl', reason: 'also' }] },
      '2 files could not be added: x.stl (gone) and others.',
    ],
    [
      { packs: [problem('a.zip'), problem('b.7z'), problem('c.rar')] },
      'a.zip was not added: it holds no model files. b.7z was not added: it holds no model files. 1 more ZIP files were not added.',
    ],
    [{ packs: [problem('a.zip', 'This ZIP file could not be read.')] }, 'a.zip was not added: This ZIP file could not be read.'],
  ])('sums up %j', (counts, summary) => {
    expect(importSummary({ ...none, ...counts })).toBe(summary);
  });
});
