import { createHash } from 'node:crypto';

import { describe, expect, it, vi } from 'vitest';

import type { ScanEntry } from '../platform/types';
import { changeItems, editItem } from '../records/items';
import { itemView } from '../records/itemView';
import type { LinkView } from '../records/links';
import { isDeleted, type StoreRecord } from '../store/record';
import { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { type ReconcileResult, reconcileLink, SCAN_CAP } from './reconcileLink';
import { newLink, PASS_TIME, scanEntry, scanOf } from './testing/linkedFolders';

function ticking(start = PASS_TIME): () => number {
  let time = start;
  return () => (time += 1);
}

async function linkedLibrary(name = 'Prints') {
  const library = await openTestLibrary(undefined, undefined, ticking());
  const link = await newLink(library.store, name);
  const pass = (scan: ScanEntry[], progress?: (first: number, total: number) => void) =>
    reconcileLink(library.store, link, scan, PASS_TIME, progress);
  const records = () => [...library.store.records('item'), ...library.store.deletedRecords('item')];
  const at = (path: string) => records().find((record) => record.fields.linkPath?.v === path)!;
  const writes = () => [...library.files.files.keys()].filter((path) => path.startsWith('items/')).length;
  return { ...library, link, pass, records, at, writes };
}

const expectedId = (link: LinkView, path: string) =>
  `lk-${createHash('sha256').update(`${link.id}\n${path}`).digest('hex').slice(0, 40)}`;
const value = (record: StoreRecord, field: string) => record.fields[field]?.v;
const counts = ({ added, moved, changed, gone, returned }: ReconcileResult) => ({ added, moved, changed, gone, returned });

describe('a first pass over a linked folder', () => {
  it('makes one model per model file that points into the folder, with ids every computer shares', async () => {
    const { store, link, pass, at } = await linkedLibrary();
    const result = await pass([
      scanEntry('a.stl'),
      scanEntry('Miniatures/Orc (v2).stl', { size: 200, modifiedMs: 5 }),
      scanEntry('c.3MF', { onlineOnly: true }),
      scanEntry('notes.txt'),
    ]);
    expect(counts(result)).toEqual({ added: 3, moved: 0, changed: 0, gone: 0, returned: 0 });
    const orc = at('Miniatures/Orc (v2).stl');
    expect(orc.id).toBe(expectedId(link, 'Miniatures/Orc (v2).stl'));
    expect(Object.fromEntries(Object.entries(orc.fields).map(([name, field]) => [name, field.v]))).toEqual({
      displayName: 'Orc (v2)',
      originalFilename: 'Orc (v2).stl',
      sha256: '',
      ext: 'stl',
      byteCount: 200,
      importedAt: '2025-05-01T09:30:00.000Z',
      category: 'Miniatures',
      isStarred: false,
      tags: ['miniatures'],
      folderPaths: ['Prints/Miniatures'],
      linkID: link.id,
      linkPath: 'Miniatures/Orc (v2).stl',
      linkModifiedMs: 5,
    });
    expect(new Set(Object.values(orc.fields).map((field) => field.t)).size).toBe(1);
    expect(value(at('c.3MF'), 'ext')).toBe('3mf');
    expect(value(at('a.stl'), 'folderPaths')).toEqual(['Prints']);
    expect(result.onlineOnly).toEqual([at('c.3MF').id]);
    expect(result.onDisk.sort()).toEqual([at('a.stl').id, orc.id].sort());
    expect(store.records('item')).toHaveLength(3);
  });

  it('gives a new file whose id is taken, live or deleted, a random UUID', async () => {
    const { store, link, pass, at } = await linkedLibrary();
    await store.put('item', expectedId(link, 'a.stl'), { displayName: 'other' });
    await store.apply([{ kind: 'item', id: expectedId(link, 'b.stl'), deleted: true }]);
    await pass(scanOf('a.stl', 'b.stl', 'c.stl'));
    expect(at('a.stl').id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(at('b.stl').id).toMatch(/^[0-9a-f]{8}-/);
    expect(at('c.stl').id).toBe(expectedId(link, 'c.stl'));
    expect(value(store.get('item', expectedId(link, 'a.stl'))!, 'displayName')).toBe('other');
  });

  it('matches paths in their NFC form, whatever form the scan gives', async () => {
    const { link, pass, at, records } = await linkedLibrary();
    const nfd = 'Cafe\u0301/te\u0302te.stl';
    await pass([scanEntry(nfd)]);
    const item = at(nfd);
    expect(item.id).toBe(expectedId(link, nfd.normalize('NFC')));
    expect(value(item, 'folderPaths')).toEqual(['Prints/Caf\u00e9']);
    expect(counts(await pass([scanEntry(nfd.normalize('NFC'))]))).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 0 });
    expect(records()).toHaveLength(1);
  });
});

describe('later passes over a linked folder', () => {
  it('follows a moved file with its details; the name follows only while the user never changed it', async () => {
    const { store, pass, at } = await linkedLibrary();
    await pass([scanEntry('a.stl'), scanEntry('b.stl', { size: 7 })]);
    const [a, b] = [at('a.stl'), at('b.stl')];
    await editItem(store, itemView(b), { displayName: 'My bracket', category: 'Functional', tags: ['mine'] });
    await store.put('item', a.id, { printSettings: { layerHeight: 0.2 } });
    const result = await pass([scanEntry('sub/d.stl'), scanEntry('x/e.stl', { size: 7 })]);
    expect(counts(result)).toEqual({ added: 0, moved: 2, changed: 0, gone: 0, returned: 0 });
    expect(itemView(store.get('item', a.id)!)).toMatchObject({
      linkPath: 'sub/d.stl',
      originalFilename: 'd.stl',
      displayName: 'd',
      folderPaths: ['Prints/sub'],
      tags: [],
    });
    expect(value(store.get('item', a.id)!, 'printSettings')).toEqual({ layerHeight: 0.2 });
    expect(itemView(store.get('item', b.id)!)).toMatchObject({ linkPath: 'x/e.stl', displayName: 'My bracket', tags: ['mine'] });
    expect(result.onDisk.sort()).toEqual([a.id, b.id].sort());
  });

  it('lets untouched tags follow the folders on the pass after a move, and leaves tags the user set', async () => {
    const { store, pass, at } = await linkedLibrary();
    await pass([scanEntry('a.stl'), scanEntry('b.stl', { size: 2 })]);
    await editItem(store, itemView(at('b.stl')), { displayName: 'b', category: 'Uncategorized', tags: ['kept'] });
    await pass([scanEntry('sub/a.stl'), scanEntry('sub/b.stl', { size: 2 })]);
    expect(value(at('sub/a.stl'), 'tags')).toEqual([]);
    const after = await pass([scanEntry('sub/a.stl'), scanEntry('sub/b.stl', { size: 2 })]);
    expect(counts(after)).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 0 });
    expect(value(at('sub/a.stl'), 'tags')).toEqual(['sub']);
    expect(value(at('sub/b.stl'), 'tags')).toEqual(['kept']);
  });

  it('sends a model whose file left to Recently Deleted and brings it back when the file returns', async () => {
    const { store, pass, at } = await linkedLibrary();
    await pass(scanOf('a.stl', 'b.stl'));
    const b = at('b.stl');
    const gone = await pass(scanOf('a.stl'));
    expect(counts(gone)).toEqual({ added: 0, moved: 0, changed: 0, gone: 1, returned: 0 });
    expect(isDeleted(at('b.stl'))).toBe(true);
    expect(value(at('b.stl'), 'linkGone')).toBe(true);
    expect(gone.onDisk).toEqual([at('a.stl').id]);
    const back = await pass(scanOf('a.stl', 'b.stl'));
    expect(counts(back)).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 1 });
    expect(at('b.stl')).toMatchObject({ id: b.id, deleted: { v: false } });
    expect(value(at('b.stl'), 'linkGone')).toBe(false);
    expect(store.records('item')).toHaveLength(2);
  });

  it.each<[string, { size?: number; modifiedMs?: number }]>([
    ['a new size', { size: 101 }],
    ['a new time', { modifiedMs: 1_000_001 }],
  ])('counts a file with %s as changed and forgets its hash and measurements', async (_, change) => {
    const { store, pass, at } = await linkedLibrary();
    await pass(scanOf('a.stl'));
    const id = at('a.stl').id;
    await store.put('item', id, { sha256: 'f'.repeat(64), measurements: { triangles: 12, size: [1, 1, 1], volume: 1 } });
    const result = await pass([scanEntry('a.stl', change)]);
    expect(counts(result)).toEqual({ added: 0, moved: 0, changed: 1, gone: 0, returned: 0 });
    expect(at('a.stl')).toMatchObject({ id, fields: { sha256: { v: '' }, measurements: { v: null } } });
    expect(value(at('a.stl'), 'byteCount')).toBe(change.size ?? 100);
    expect(value(at('a.stl'), 'linkModifiedMs')).toBe(change.modifiedMs ?? 1_000_000);
  });

  it('keeps a model the user deleted deleted, though its file is still there', async () => {
    const { store, pass, at, writes } = await linkedLibrary();
    await pass(scanOf('a.stl'));
    await changeItems(store, [itemView(at('a.stl'))], { kind: 'delete' });
    const before = writes();
    for (const scan of [scanOf('a.stl'), [scanEntry('a.stl', { size: 5 })]]) {
      expect(counts(await pass(scan))).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 0 });
    }
    expect(isDeleted(at('a.stl'))).toBe(true);
    expect(store.records('item')).toHaveLength(0);
    expect(writes()).toBe(before);
  });

  it('guesses no move between files of one size, time and kind: they go and come as new models', async () => {
    const { store, pass, at } = await linkedLibrary();
    await pass(scanOf('a.stl', 'b.stl'));
    const old = [at('a.stl').id, at('b.stl').id];
    const result = await pass(scanOf('c.stl', 'd.stl'));
    expect(counts(result)).toEqual({ added: 2, moved: 0, changed: 0, gone: 2, returned: 0 });
    expect(store.deletedRecords('item').map((record) => record.id).sort()).toEqual(old.sort());
  });

  it('changes nothing for an empty scan while the link has models, and adds nothing when it has none', async () => {
    const { store, pass, link, writes } = await linkedLibrary();
    const empty = await reconcileLink(store, link, scanOf('notes.txt'), PASS_TIME);
    expect(empty.heldBack).toBe(false);
    await pass(scanOf('a.stl'));
    const before = writes();
    const held = await pass(scanOf('notes.txt'));
    expect(held).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 0, onlineOnly: [], onDisk: [], heldBack: true });
    expect(writes()).toBe(before);
    expect(store.records('item')).toHaveLength(1);
  });

  it('writes nothing for a folder that did not change', async () => {
    const { pass, files } = await linkedLibrary();
    await pass([scanEntry('Toys/a.stl'), scanEntry('b.stl', { onlineOnly: true })]);
    const before = new Map(files.files);
    const result = await pass([scanEntry('Toys/a.stl'), scanEntry('b.stl', { onlineOnly: true })]);
    expect(counts(result)).toEqual({ added: 0, moved: 0, changed: 0, gone: 0, returned: 0 });
    expect(result.onlineOnly).toHaveLength(1);
    expect(result.onDisk).toHaveLength(1);
    expect(new Map(files.files)).toEqual(before);
  });
});

describe('a pass racing another computer on the same folder', () => {
  async function withOtherComputer() {
    const library = await linkedLibrary();
    const other = await LibraryStore.open(library.files, 'winOTHER1', ticking(PASS_TIME - 60_000));
    return { ...library, other };
  }

  it("keeps another computer's starred, renamed model of a new file that reached the disk but not this memory", async () => {
    const { store, link, pass, other } = await withOtherComputer();
    await reconcileLink(other, link, scanOf('a.stl'), PASS_TIME);
    const id = expectedId(link, 'a.stl');
    await other.put('item', id, { displayName: 'My bracket', isStarred: true });
    expect(store.get('item', id)).toBeUndefined();
    await pass(scanOf('a.stl'));
    expect(itemView(store.get('item', id)!)).toMatchObject({ displayName: 'My bracket', isStarred: true, linkPath: 'a.stl' });
    expect(store.records('item')).toHaveLength(1);
  });

  it('builds its changes after a load queued before it: a folder another computer gave a moved model stays', async () => {
    const { store, pass, at, other } = await withOtherComputer();
    await pass(scanOf('a.stl'));
    const id = at('a.stl').id;
    await other.put('item', id, { folderPaths: ['Prints', 'Shelf'] });
    const [, result] = await Promise.all([store.load(), pass(scanOf('sub/a.stl'))]);
    expect(counts(result)).toEqual({ added: 0, moved: 1, changed: 0, gone: 0, returned: 0 });
    expect(itemView(store.get('item', id)!)).toMatchObject({ linkPath: 'sub/a.stl', folderPaths: ['Shelf', 'Prints/sub'] });
  });

  it('builds each later batch at its own turn, after a load queued between batches', async () => {
    const { store, pass, at, other } = await withOtherComputer();
    const many = Array.from({ length: 200 }, (_, i) => `m${i}.stl`);
    await pass([scanEntry('a.stl', { size: 7 }), ...scanOf(...many)]);
    const id = at('a.stl').id;
    // 200 changed files fill the first batch; the move is in the second.
    const scan = [scanEntry('sub/a.stl', { size: 7 }), ...many.map((path) => scanEntry(path, { size: 101 }))];
    await other.put('item', id, { folderPaths: ['Prints', 'Shelf'] });
    const loads: Promise<void>[] = [];
    const result = await pass(scan, (first) => {
      if (first > 0) loads.push(store.load());
    });
    await Promise.all(loads);
    expect(counts(result)).toEqual({ added: 0, moved: 1, changed: 200, gone: 0, returned: 0 });
    expect(itemView(store.get('item', id)!).folderPaths).toEqual(['Shelf', 'Prints/sub']);
  });
});

describe('big passes', () => {
  it('applies 450 changes as batches of 200, 200 and 50, each with its own stamp, reporting before each', async () => {
    const { store, pass, logFiles } = await linkedLibrary();
    const progress = vi.fn();
    const logsBefore = logFiles();
    await pass(Array.from({ length: 450 }, (_, i) => scanEntry(`m${i}.stl`, { size: i })), progress);
    expect(progress.mock.calls).toEqual([
      [0, 450],
      [200, 450],
      [400, 450],
    ]);
    expect(logFiles() - logsBefore).toBe(3);
    const stamps = new Set(store.records('item').map((record) => record.fields.linkPath!.t));
    expect(stamps.size).toBe(3);
  });

  it.each([
    [SCAN_CAP - 1, 1],
    [SCAN_CAP, 0],
  ])('with %i scanned entries marks %i missing model gone, since a scan at the cap may be cut off', async (size, gone) => {
    const { pass, at } = await linkedLibrary();
    await pass(scanOf('kept.stl', 'left.stl'));
    // The native scan gives only model files; other names keep this fast and count the same.
    const scan = [scanEntry('kept.stl'), scanEntry('new.stl', { size: 9 }), ...Array.from({ length: size - 2 }, (_, i) => scanEntry(`f${i}.txt`))];
    const result = await pass(scan);
    expect(counts(result)).toEqual({ added: 1, moved: 0, changed: 0, gone, returned: 0 });
    expect(isDeleted(at('left.stl'))).toBe(gone === 1);
  });

  it('finds no move in a scan at the cap, though a new file would match', async () => {
    const { pass, at, store } = await linkedLibrary();
    await pass(scanOf('a.stl', 'b.stl'));
    const scan = [scanEntry('a.stl'), scanEntry('moved/b.stl'), ...Array.from({ length: SCAN_CAP - 2 }, (_, i) => scanEntry(`f${i}.txt`))];
    expect(counts(await pass(scan))).toEqual({ added: 1, moved: 0, changed: 0, gone: 0, returned: 0 });
    expect(isDeleted(at('b.stl'))).toBe(false);
    expect(store.records('item')).toHaveLength(3);
  });
});
