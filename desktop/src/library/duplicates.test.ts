import { describe, expect, it } from 'vitest';

import { JOURNAL, journalEntries } from '../printRecords/journal';
import { QUEUE } from '../printRecords/queue';
import { ASSEMBLY } from '../records/assemblies';
import { COLLECTION, collectionsOf, type Collection } from '../records/collections';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import { emptyPrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import type { Json } from '../store/canonical';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { TEST_DEVICE } from '../store/testing/testLibrary';
import { DISK_FULL, WatchedFiles } from '../store/testing/watchedFiles';
import {
  duplicateGroups,
  keeperScore,
  mergeChanges,
  mergedValues,
  mergeGains,
  mergeGroups,
  otherCopies,
  pickKeeper,
  withKeeper,
  type DuplicateGroup,
} from './duplicates';

const SHA = 'ab'.repeat(32);
const paths = (count: number, prefix = 'f') => Array.from({ length: count }, (_, at) => `${prefix}${at}`);
const group = (keeper: ItemView, ...extras: ItemView[]): DuplicateGroup => ({ sha256: SHA, keeper, extras });
const collection = (id: string, ...itemIds: string[]): Collection => ({ id, name: id, colorHex: '#38bdf8', createdAt: '', itemIds: new Set(itemIds) });

describe('choosing the entry to keep', () => {
  const richest = testItem({
    folderPaths: paths(60),
    manualFolderPaths: paths(30, 'm'),
    tags: paths(25, 't'),
    isStarred: true,
    material: 'PLA',
    category: 'Decor',
  });

  it.each<[string, Partial<ItemView>, number]>([
    ['a plain library copy', {}, 0],
    ['a linked copy', { linkID: 'ln-1', linkPath: 'a.stl' }, 1000],
    ['three folders, two manual ones', { folderPaths: paths(3), manualFolderPaths: paths(2, 'm') }, 40],
    ['tags, a star, a material, a category', { tags: ['a', 'b'], isStarred: true, material: 'PETG', category: 'Tools & Fixtures' }, 8],
    ['an empty material', { material: '' }, 0],
    ['every part at its most', richest, 626],
  ])('scores %s', (_, change, score) => {
    expect(keeperScore(testItem(change))).toBe(score);
  });

  it('keeps a linked copy with no tags over a library copy at the most the other parts give', () => {
    const linked = testItem({ linkID: 'ln-1', linkPath: 'a.stl' });
    expect(pickKeeper([richest, linked])).toBe(linked);
  });

  it('on equal scores keeps the earlier import, then the smaller id', () => {
    const later = testItem({ id: 'a', importedAt: '2025-02-01T00:00:00.000Z' });
    const earlier = testItem({ id: 'b', importedAt: '2025-01-01T00:00:00.000Z' });
    const sameTime = testItem({ id: 'c', importedAt: earlier.importedAt });
    expect(pickKeeper([later, sameTime, earlier])).toBe(earlier);
    expect(pickKeeper([sameTime, earlier])).toBe(earlier);
  });
});

describe('grouping items that hold the same file', () => {
  it('leaves out items never hashed, folds letter case, and orders groups by copies, then name', () => {
    const unhashed = [testItem({ sha256: '' }), testItem({ sha256: '' })];
    const upper = testItem({ sha256: 'AA'.repeat(32), displayName: 'Zebra', importedAt: '2025-01-03T00:00:00.000Z' });
    const lower = testItem({ sha256: 'aa'.repeat(32), displayName: 'Zebra copy', importedAt: '2025-01-01T00:00:00.000Z' });
    const bees = ['2025-01-05', '2025-01-02', '2025-01-04'].map((day) => testItem({ sha256: 'bb'.repeat(32), displayName: 'bee', importedAt: `${day}T00:00:00.000Z` }));
    const apples = [testItem({ sha256: 'cc'.repeat(32), displayName: 'Äpple' }), testItem({ sha256: 'cc'.repeat(32), displayName: 'x' })];
    const alone = testItem();
    const groups = duplicateGroups([...unhashed, upper, bees[0]!, lower, apples[0]!, alone, bees[1]!, apples[1]!, bees[2]!]);
    expect(groups.map((each) => [each.sha256, each.keeper.id, each.extras.map((item) => item.id)])).toEqual([
      ['bb'.repeat(32), bees[1]!.id, [bees[2]!.id, bees[0]!.id]],
      ['cc'.repeat(32), apples[0]!.id, [apples[1]!.id]],
      ['aa'.repeat(32), lower.id, [upper.id]],
    ]);
  });

  it('keeps groups of equal size and name in the order their first member comes', () => {
    const [x1, y1, y2, x2] = ['x', 'y', 'y', 'x'].map((letter) => testItem({ sha256: letter.repeat(64), displayName: 'Twin' }));
    expect(duplicateGroups([x1!, y1!, y2!, x2!]).map((each) => each.keeper)).toEqual([x1, y1]);
  });

  it('makes another member the keeper under the same key, and ignores an id that is no member', () => {
    const [a, b, c] = ['2025-01-01', '2025-01-02', '2025-01-03'].map((day) => testItem({ importedAt: `${day}T00:00:00.000Z` }));
    const chosen = withKeeper(group(a!, b!, c!), c!.id);
    expect([chosen.sha256, chosen.keeper, chosen.extras]).toEqual([SHA, c, [a, b]]);
    const unchanged = group(a!, b!);
    expect(withKeeper(unchanged, 'nobody')).toBe(unchanged);
    expect(withKeeper(unchanged, a!.id)).toBe(unchanged);
  });
});

describe('what a merge gives the kept entry', () => {
  it('joins the members in order: an uncategorized keeper takes the oldest extra category', () => {
    const keeper = testItem({ tags: ['Desk', 'lamp'], folderPaths: ['A'], material: '' });
    const oldest = testItem({ category: 'Decor', tags: ['lamp', 'big lamp'], folderPaths: ['A', ' B '], manualFolderPaths: ['M'], material: 'PETG' });
    const newer = testItem({ category: 'Gaming', isStarred: true, material: 'PLA' });
    expect(mergedValues(group(keeper, oldest, newer))).toEqual({
      category: 'Decor',
      isStarred: true,
      tags: ['desk', 'lamp', 'big-lamp'],
      material: 'PETG',
      folderPaths: ['A', 'B'],
      manualFolderPaths: ['M'],
    });
    expect(mergedValues(group(testItem({ material: '' }), testItem())).material).toBe('');
  });

  const journal = [
    { id: 'j1', fileID: 'x1' },
    { id: 'j2', fileID: 'x2' },
    { id: 'j3', fileID: 'k' },
  ];
  it.each<[string, Partial<ItemView>, Partial<ItemView>[], Collection[], string[]]>([
    ['nothing', {}, [{}], [], []],
    ['one of each', { tags: ['a'] }, [{ id: 'x1', tags: ['b'], isStarred: true, category: 'Decor', material: 'PLA', folderPaths: ['F'] }], [collection('c1', 'x1')], ['1 tag', 'a star', 'the category Decor', 'the material PLA', '1 folder', '1 print', '1 collection']],
    [
      'several of each',
      { folderPaths: ['Kept'], slicedFile: null },
      [
        { id: 'x1', tags: ['a', 'b'], folderPaths: ['Kept', 'F'], slicedFile: { sha256: SHA, ext: 'gcode', name: 'a.gcode', byteCount: 1, attachedAt: '' } },
        { id: 'x2', manualFolderPaths: ['F', 'G'], printSettings: emptyPrintSettings },
      ],
      [collection('c1', 'x1'), collection('c2', 'x2', 'x1'), collection('c3', 'x2', 'k')],
      ['2 tags', '2 folders', '2 prints', '2 collections', 'a G-code file', 'print settings'],
    ],
    ['no material gained from an unset one', { material: 'PLA' }, [{ material: null }], [], []],
  ])('names %s', (_, keeper, extras, collections, gains) => {
    const merged = group(testItem({ id: 'k', ...keeper }), ...extras.map((extra) => testItem(extra)));
    expect(mergeGains(merged, journal, collections)).toEqual(gains);
  });

  it('writes only the keeper fields that change, and copies what only an extra has', () => {
    const sliced = { sha256: SHA, ext: 'gcode', name: 'a.gcode', byteCount: 5, attachedAt: '2025-01-01T00:00:00.000Z' };
    const settings = { ...emptyPrintSettings, layerHeight: '0.2mm', infill: 20 };
    const keeper = testItem({ id: 'k', tags: ['a'], category: 'Decor' });
    const extra = testItem({ id: 'x', tags: ['a'], slicedFile: sliced, printSettings: settings, assignedSpoolID: 'sp-1' });
    const [first, ...rest] = mergeChanges(group(keeper, extra), [], [], [{ id: 'sn-1', fileID: 'x' }]);
    expect(first).toEqual({ kind: ITEM, id: 'k', changes: { slicedFile: sliced, printSettings: { layerHeight: '0.2mm', infill: 20 }, assignedSpoolID: 'sp-1' } });
    expect(rest).toEqual([
      { kind: 'snapshot', id: 'sn-1', changes: { fileID: 'k' } },
      { kind: ITEM, id: 'x', deleted: true },
    ]);
    expect(mergeChanges(group(keeper, testItem({ id: 'y', tags: ['a'] })), [], [], [])).toEqual([{ kind: ITEM, id: 'y', deleted: true }]);
  });
});

describe('other copies of one item', () => {
  const links = new Map([['ln-1', 'Prints']]);
  const item = testItem({ sha256: 'AB'.repeat(32) });
  const library = testItem({ sha256: SHA, displayName: 'Library copy' });
  const linked = testItem({ sha256: SHA, displayName: 'Linked copy', linkID: 'ln-1', linkPath: 'toys/cube.stl' });
  const unknown = testItem({ sha256: SHA, displayName: 'Elsewhere', linkID: 'ln-gone', linkPath: 'cube.stl' });

  it('lists every other item with the same SHA-256 in any letter case, and where it is', () => {
    expect(otherCopies(item, [item, library, testItem(), linked, unknown], links)).toEqual([
      { id: library.id, name: 'Library copy', where: 'In the library' },
      { id: linked.id, name: 'Linked copy', where: 'In Prints: toys/cube.stl' },
      { id: unknown.id, name: 'Elsewhere', where: 'In a linked folder: cube.stl' },
    ]);
    expect(otherCopies(library, [item, library], links).map((copy) => copy.id)).toEqual([item.id]);
  });

  it('lists none for an item never hashed', () => {
    const unhashed = testItem({ sha256: '' });
    expect(otherCopies(unhashed, [unhashed, testItem({ sha256: '' })], links)).toEqual([]);
  });
});

/** A store over watched files in memory, with the records of a small library of duplicates. */
async function libraryOfDuplicates() {
  const memory = new MemoryFiles();
  const files = new WatchedFiles(memory);
  const store = await LibraryStore.open(files, TEST_DEVICE);
  const item = (id: string, importedAt: string, fields: Record<string, Json> = {}) => ({
    kind: ITEM,
    id,
    changes: { sha256: SHA, ext: 'stl', originalFilename: `${id}.stl`, importedAt, ...fields },
  });
  const pointing = (kind: string, id: string, fields: Record<string, Json>) => ({ kind, id, changes: fields });
  await store.apply([
    item('keep', '2025-01-01T00:00:00.000Z', { tags: ['desk'], category: 'Decor' }),
    item('copy1', '2025-01-02T00:00:00.000Z', { tags: ['lamp'] }),
    item('copy2', '2025-01-03T00:00:00.000Z', { isStarred: true }),
    item('other-a', '2025-01-01T00:00:00.000Z', { sha256: 'cd'.repeat(32) }),
    item('other-b', '2025-01-02T00:00:00.000Z', { sha256: 'CD'.repeat(32) }),
    pointing(JOURNAL, 'j-live', { fileID: 'copy1', timestamp: '2025-02-01T00:00:00.000Z' }),
    pointing(JOURNAL, 'j-gone', { fileID: 'copy2', timestamp: '2025-02-02T00:00:00.000Z' }),
    pointing('snapshot', 'sn-1', { fileID: 'copy1', label: 'v1' }),
    pointing('comment', 'cm-1', { fileID: 'copy2', text: 'Nice' }),
    pointing(COLLECTION, 'col-both', { name: 'Both', 'in.keep': true, 'in.copy1': true }),
    pointing(COLLECTION, 'col-copy', { name: 'Copy', 'in.copy2': true }),
    pointing(ASSEMBLY, 'asm-1', { name: 'Lamp', 'part.copy1': true, 'part.copy2': true }),
    pointing(QUEUE, 'q-keep', { fileID: 'keep', printerID: 'p1', plate: 1 }),
    pointing(QUEUE, 'q-same', { fileID: 'copy1', printerID: 'p1', plate: 1 }),
    pointing(QUEUE, 'q-other', { fileID: 'copy2', printerID: 'p1', plate: 2 }),
  ]);
  await store.setDeleted(JOURNAL, 'j-gone', true);
  const logFiles = () => [...memory.files.keys()].filter((path) => path.startsWith('changes/')).length;
  const groups = () => duplicateGroups(store.records(ITEM).map(itemView));
  const merge = (chosen = groups()) => mergeGroups(store, chosen);
  return { store, memory, files, logFiles, groups, merge };
}

const valueOf = (store: LibraryStore, kind: string, id: string, field: string) => store.get(kind, id)?.fields[field]?.v;

describe('merging groups', () => {
  it('folds a group into its keeper in one batch and re-points every record of the copies', async () => {
    const { store, logFiles, groups, merge } = await libraryOfDuplicates();
    const [lamp] = groups().filter((each) => each.sha256 === SHA);
    const logsBefore = logFiles();
    expect(await merge([lamp!])).toBe(2);
    expect(logFiles()).toBe(logsBefore + 1);

    const keeper = store.get(ITEM, 'keep')!;
    expect(itemView(keeper)).toMatchObject({ tags: ['desk', 'lamp'], isStarred: true, category: 'Decor' });
    const stamps = new Set(
      [
        keeper.fields.tags,
        store.get(JOURNAL, 'j-live')!.fields.fileID,
        store.get('snapshot', 'sn-1')!.fields.fileID,
        store.get(QUEUE, 'q-same')!.deleted,
        store.get(ITEM, 'copy2')!.deleted,
      ].map((field) => field!.t),
    );
    expect(stamps.size).toBe(1);
    for (const [kind, id] of [
      [JOURNAL, 'j-live'],
      [JOURNAL, 'j-gone'],
      ['snapshot', 'sn-1'],
      ['comment', 'cm-1'],
      [QUEUE, 'q-other'],
    ] as const) {
      expect(valueOf(store, kind, id, 'fileID'), `${kind} ${id}`).toBe('keep');
    }
    expect(store.get(QUEUE, 'q-same')!.deleted?.v).toBe(true);
    expect([...collectionsOf(store)].map((each) => [each.name, [...each.itemIds]])).toEqual([
      ['Both', ['keep']],
      ['Copy', ['keep']],
    ]);
    expect(valueOf(store, ASSEMBLY, 'asm-1', 'part.keep')).toBe(true);
    expect([valueOf(store, ASSEMBLY, 'asm-1', 'part.copy1'), valueOf(store, ASSEMBLY, 'asm-1', 'part.copy2')]).toEqual([false, false]);
    expect(store.deletedRecords(ITEM).map((record) => record.id).sort()).toEqual(['copy1', 'copy2']);

    await store.setDeleted(ITEM, 'copy1', false);
    expect(journalEntries(store).filter((entry) => entry.fileID === 'copy1')).toEqual([]);
    expect(mergeGains(groups().find((each) => each.sha256 === SHA)!, journalEntries(store), collectionsOf(store))).toEqual([]);
  });

  it("builds each group's batch at its turn: a tag another computer gave the keeper, loaded just before, stays", async () => {
    const { store, memory, groups, merge } = await libraryOfDuplicates();
    const [lamp] = groups().filter((each) => each.sha256 === SHA);
    const other = await LibraryStore.open(memory, 'winOTHER1');
    await other.put(ITEM, 'keep', { tags: ['desk', 'theirs'] });
    await Promise.all([store.load(), merge([lamp!])]);
    expect(itemView(store.get(ITEM, 'keep')!).tags).toEqual(['desk', 'theirs', 'lamp']);
  });

  it('leaves the groups before a failing one merged', async () => {
    const { store, files, groups, merge } = await libraryOfDuplicates();
    expect(groups().map((each) => each.extras.length)).toEqual([2, 1]);
    let logWrites = 0;
    files.failWhen = (change) => change.path.startsWith('changes/') && ++logWrites > 1;
    await expect(merge()).rejects.toThrow(DISK_FULL);
    expect(store.deletedRecords(ITEM).map((record) => record.id).sort()).toEqual(['copy1', 'copy2']);
    expect(store.records(ITEM).map((record) => record.id).sort()).toEqual(['keep', 'other-a', 'other-b']);
  });
});
