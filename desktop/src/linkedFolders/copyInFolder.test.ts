import { describe, expect, it, vi } from 'vitest';

import { addItem } from '../records/items';
import { allItems } from '../records/itemView';
import type { BlobRecord } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { copyInFolder, handledKey } from './copyInFolder';
import { newLink, PASS_TIME, scanEntry } from './testing/linkedFolders';

/** An import that answers each path's blob, or throws the text given for it. */
function importer(outcomes: Record<string, string | Error> = {}) {
  return vi.fn(async (path: string): Promise<BlobRecord> => {
    const outcome = outcomes[path];
    if (outcome !== undefined) throw outcome;
    const name = path.split('/').pop()!;
    return { sha256: path.padEnd(64, '0').replace(/[^0-9a-f]/g, 'a').slice(0, 64), ext: 'stl', size: 100, originalName: name, added: true };
  });
}

describe('copying in from a watched folder', () => {
  it('copies each new model file once into its folder, and reports progress before each file', async () => {
    const { store } = await openTestLibrary();
    const link = await newLink(store, 'Downloads', 'import');
    const scan = [scanEntry('a.stl'), scanEntry('Toys/b.stl'), scanEntry('readme.txt')];
    const progress = vi.fn();
    const result = await copyInFolder(store, link, scan, new Set(), importer(), PASS_TIME, progress);
    expect(result).toEqual({ added: 2, duplicates: 0, waiting: 0, failed: 0, handled: ['a.stl|100|1000000', 'Toys/b.stl|100|1000000'] });
    expect(progress.mock.calls).toEqual([
      [0, 2],
      [1, 2],
    ]);
    const items = allItems(store);
    expect(items.map((item) => [item.originalFilename, item.folderPaths, item.linkID])).toEqual([
      ['a.stl', ['Downloads'], null],
      ['b.stl', ['Downloads/Toys'], null],
    ]);
    const again = importer();
    expect(await copyInFolder(store, link, scan, new Set(result.handled), again, PASS_TIME)).toEqual({
      added: 0,
      duplicates: 0,
      waiting: 0,
      failed: 0,
      handled: [],
    });
    expect(again).not.toHaveBeenCalled();
  });

  it('counts a file already in the library as a duplicate that gains the folder', async () => {
    const { store } = await openTestLibrary();
    const link = await newLink(store, 'Downloads', 'import');
    const blob = await importer()('a.stl');
    const { item } = await addItem(store, blob, PASS_TIME);
    const result = await copyInFolder(store, link, [scanEntry('a.stl')], new Set(), importer(), PASS_TIME);
    expect(result).toMatchObject({ added: 0, duplicates: 1, handled: ['a.stl|100|1000000'] });
    expect(allItems(store).map((model) => [model.id, model.folderPaths])).toEqual([[item.id, ['Downloads']]]);
  });

  it.each([
    ['marked online-only by the scan', { onlineOnly: true }, {}, { waiting: 1 }],
    ['answered "online-only"', {}, { 'a.stl': 'online-only' }, { waiting: 1 }],
    ['gone since the scan', {}, { 'a.stl': 'missing' }, {}],
    ['unreadable', {}, { 'a.stl': 'Permission denied (os error 13)' }, { failed: 1 }],
    ['failing with an error object', {}, { 'a.stl': new Error('Input/output error') }, { failed: 1 }],
  ])('leaves a file %s for a later pass', async (_, entry, outcomes, counted) => {
    const { store } = await openTestLibrary();
    const link = await newLink(store, 'Downloads', 'import');
    const result = await copyInFolder(store, link, [scanEntry('a.stl', entry)], new Set(), importer(outcomes), PASS_TIME);
    expect(result).toEqual({ added: 0, duplicates: 0, waiting: 0, failed: 0, handled: [], ...counted });
    expect(allItems(store)).toEqual([]);
  });

  it('ends the pass with the failure of filing a model', async () => {
    const { store } = await openReadOnlyLibrary();
    const link = { id: 'ln-1-0001', name: 'Downloads', createdAt: '', mode: 'import' as const };
    await expect(copyInFolder(store, link, [scanEntry('a.stl')], new Set(), importer(), PASS_TIME)).rejects.toThrow(store.readOnlyReason!);
  });

  it('keys one version of a file by its NFC path, size and time', () => {
    expect(handledKey(scanEntry('Cafe\u0301/a.stl', { size: 3, modifiedMs: 42 }))).toBe('Caf\u00e9/a.stl|3|42');
  });
});
