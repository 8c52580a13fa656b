import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ExpandedFiles, NativePickedFile, PickedFile } from '../platform/types';
import { allItems } from '../records/itemView';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { importChosen, type ImportPace, importSummary, type ImportResult } from './importChosen';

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

/** The fake bridge, answering each import a little later, counting those under way at once. */
function slowBridge(problems: ExpandedFiles['problems'] = []) {
  const bridge = fakeBridge(problems);
  let running = 0;
  const counts = { most: 0 };
  return {
    ...bridge,
    counts,
    importModel: async (library: unknown, file: PickedFile) => {
      running += 1;
      counts.most = Math.max(counts.most, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      return bridge.importModel(library, file);
    },
  };
}

describe('importing many files at once', () => {
  afterEach(() => vi.useRealTimers());

  const names = (count: number, ext = 'stl') => Array.from({ length: count }, (_, i) => `m${i}.${ext}`);
  async function runPaced(files: PickedFile[], pace: ImportPace, bridge = slowBridge(), library = new MemoryFiles()) {
    const store = await LibraryStore.open(library, 'winTEST1');
    const apply = vi.spyOn(store, 'apply');
    const steps: number[] = [];
    const result = await importChosen(bridge, store, files, (done) => steps.push(done), Date.now, pace);
    return { store, result, steps, bridge, batches: apply.mock.calls.map(([operations]) => operations.length) };
  }

  /** A store whose first batch waits for `release`, then is written (or fails); the sizes of the batches it was given. */
  async function heldFirstBatch({ fails = false } = {}) {
    const store = await LibraryStore.open(new MemoryFiles(), 'winTEST1');
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    const apply = store.apply.bind(store);
    const applied: number[] = [];
    vi.spyOn(store, 'apply').mockImplementation(async (operations) => {
      applied.push(operations.length);
      if (applied.length === 1) {
        await released;
        if (fails) throw FAILED_WRITE;
      }
      return apply(operations);
    });
    return { store, applied, release };
  }

  it('keeps up to the given number of imports under way and files the items in the order chosen', async () => {
    const { store, result, steps, bridge } = await runPaced(picked(...names(40)), { inFlight: 6, batch: { files: 100, ms: 10_000 } });
    expect(bridge.counts.most).toBe(6);
    expect(result.added).toBe(40);
    expect(allItems(store).map((item) => item.originalFilename)).toEqual(names(40));
    expect(steps).toEqual([...Array.from({ length: 40 }, (_, i) => i), 40]);
  });

  it('writes the items of consecutive files in one batch per hundred files', async () => {
    const files = picked(...names(250), 'm3.stl', 'm7.gcode', 'm260.gcode');
    const { store, result, batches, summary } = await runPaced(files, { inFlight: 8, batch: { files: 100, ms: 10_000 } }).then(
      (run) => ({ ...run, summary: importSummary(run.result) }),
    );
    // The last batch holds 53 files: 50 new models, a repeat that changes nothing and two G-code files.
    expect(batches).toEqual([100, 100, 52]);
    expect(summary).toBe('Added 251 models. Kept 1 G-code file with the model of the same name. 1 file was already in your library.');
    expect(result.added + result.attached + result.alreadyThere).toBe(253);
    expect(allItems(store).find((item) => item.originalFilename === 'm7.stl')?.slicedFile?.name).toBe('m7.gcode');
    expect(new Set(allItems(store).map((item) => item.sha256)).size).toBe(251);
  });

  it('writes a batch 250 ms after its first file when the next files are slow to come', async () => {
    vi.useFakeTimers();
    const gates: (() => void)[] = [];
    const bridge = fakeBridge();
    const gated = {
      ...bridge,
      importModel: async (library: unknown, file: PickedFile) => {
        if (file.name !== 'first.stl') await new Promise<void>((resolve) => gates.push(resolve));
        return bridge.importModel(library, file);
      },
    };
    const store = await LibraryStore.open(new MemoryFiles(), 'winTEST1');
    const running = importChosen(gated, store, picked('first.stl', 'second.stl'), () => {}, Date.now, {
      inFlight: 2,
      batch: { files: 100, ms: 250 },
    });
    await vi.advanceTimersByTimeAsync(249);
    expect(allItems(store)).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await vi.waitFor(() => expect(allItems(store).map((item) => item.originalFilename)).toEqual(['first.stl']));
    for (const open of gates) open();
    expect((await running).added).toBe(2);
  });

  it('goes on copying while the store writes a batch: the files that come meanwhile join the next, until it is full', async () => {
    const { store, applied, release } = await heldFirstBatch();
    // The first five files come at once and fill the first batch; the next batch falls due 1 ms
    // after its first file, long before the first is written.
    const bridge = fakeBridge();
    const paced = {
      ...bridge,
      importModel: async (library: unknown, file: PickedFile) => {
        if (!/^m[0-4]\./.test(file.name)) await new Promise((resolve) => setTimeout(resolve, 1));
        return bridge.importModel(library, file);
      },
    };
    const running = importChosen(paced, store, picked(...names(14)), () => {}, Date.now, { inFlight: 2, batch: { files: 5, ms: 1 } });
    // Ten files planned (the second batch full) and the next two copied.
    await vi.waitFor(() => expect(bridge.imported).toHaveLength(12));
    expect(applied).toEqual([5]);
    release();
    const result = await running;
    expect(result.added).toBe(14);
    expect(applied.slice(0, 2)).toEqual([5, 5]);
    expect(applied.reduce((sum, count) => sum + count)).toBe(14);
    expect(allItems(store).map((item) => item.originalFilename)).toEqual(names(14));
  });

  it('names every file of a batch the store could not write, in order, and goes on with the next batch', async () => {
    const library = new FailingFiles();
    const store = await LibraryStore.open(library, 'winTEST1');
    // The first batch's change log is written, its records are not; later batches go through.
    library.writesLeft = 1;
    const apply = store.apply.bind(store);
    vi.spyOn(store, 'apply').mockImplementation(async (operations) => {
      try {
        return await apply(operations);
      } finally {
        library.writesLeft = Infinity;
      }
    });
    const files = picked('a.stl', 'b.stl', 'bad.stl', 'c.stl', 'a.gcode', 'd.stl', 'b.stl');
    const result = await importChosen(slowBridge(), store, files, () => {}, Date.now, { inFlight: 3, batch: { files: 3, ms: 10_000 } });
    expect(result.failed).toEqual([
      { name: 'a.stl', reason: FAILED_WRITE },
      { name: 'b.stl', reason: FAILED_WRITE },
      { name: 'bad.stl', reason: 'The file has no usable name.' },
      { name: 'c.stl', reason: FAILED_WRITE },
    ]);
    // The second b.stl and a.gcode find nothing of the failed batch: each is a model of its own.
    expect(result).toMatchObject({ added: 3, attached: 0, alreadyThere: 0 });
    expect(allItems(store).map((item) => item.originalFilename)).toEqual(['d.stl', 'b.stl', 'a.gcode']);
  });

  it('fails the batch planned while a failing one was written, and plans no further ahead after it', async () => {
    const { store, applied, release } = await heldFirstBatch({ fails: true });
    const running = importChosen(fakeBridge(), store, picked(...names(8)), () => {}, Date.now, {
      inFlight: 8,
      batch: { files: 2, ms: 10_000 },
    });
    await vi.waitFor(() => expect(applied).toEqual([2]));
    release();
    const result = await running;
    expect(result.failed.map((failure) => [failure.name, failure.reason])).toEqual(names(4).map((name) => [name, FAILED_WRITE]));
    expect(result.added).toBe(4);
    expect(applied).toEqual([2, 2, 2]);
    expect(allItems(store).map((item) => item.originalFilename)).toEqual(names(8).slice(4));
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
