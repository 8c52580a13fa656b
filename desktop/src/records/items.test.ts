import { describe, expect, it } from 'vitest';

import { MemoryFiles } from '../store/files';
import type { StoreRecord } from '../store/record';
import { LibraryStore } from '../store/store';
import { WatchedFiles } from '../store/testing/watchedFiles';
import { allItems, isGcodeModel, isSlicedProject, itemView, kindLabel, matchStem, meshHealth, modelForGcode, nameFromFile, pendingSlices, sizeText } from './itemView';
import { addItem, attachSlicedFile, changeItems, editItem, noteMeasurements, noteSliceResult, requestSlice } from './items';
import { testItem } from './testing/testItems';

const NOW = Date.UTC(2025, 2, 1, 12, 0, 0);

function ticking(start = 1_740_000_000_000): () => number {
  let time = start;
  return () => (time += 1);
}

async function openStore() {
  const watched = new WatchedFiles(new MemoryFiles());
  const store = await LibraryStore.open(watched, 'winTEST1', ticking());
  const writes = () => watched.changes.filter((change) => change.path.startsWith('items/')).length;
  return { store, writes };
}

function blob(name: string, sha = 'a'.repeat(64), size = 100) {
  return { sha256: sha, ext: name.split('.').pop()!.toLowerCase(), size, originalName: name };
}

function record(fields: Record<string, unknown>, id = 'i1'): StoreRecord {
  const stamped = Object.fromEntries(Object.entries(fields).map(([name, v]) => [name, { v, t: '001740000000000-0000-winTEST1' }]));
  return { format: 1, id, kind: 'item', fields: stamped } as StoreRecord;
}

describe('adding a model file', () => {
  it('files a new model with the guesses of its name and one stamp on every field', async () => {
    const { store } = await openStore();
    const { item, duplicate } = await addItem(store, blob('%5BFixed%5D Phone_Stand.stl'), NOW);
    expect(duplicate).toBe(false);
    expect(item).toMatchObject({
      displayName: '[Fixed] Phone_Stand',
      originalFilename: '%5BFixed%5D Phone_Stand.stl',
      category: 'Functional',
      tags: ['desk', 'stand', 'ergonomics', 'holder'],
      importedAt: '2025-03-01T12:00:00.000Z',
      isStarred: false,
      folderPaths: [],
    });
    expect(item.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const fields = store.get('item', item.id)!.fields;
    expect(Object.keys(fields).sort()).toEqual(
      ['byteCount', 'category', 'displayName', 'ext', 'folderPaths', 'importedAt', 'isStarred', 'originalFilename', 'sha256', 'tags'],
    );
    expect(new Set(Object.values(fields).map((field) => field.t)).size).toBe(1);
  });

  it('takes the category from the folders when the name gives none, and tags from the folders below the first', async () => {
    const { store } = await openStore();
    const { item } = await addItem(store, blob('orc.stl'), NOW, 'Drop/Miniatures/Orc Warlord/Sculpt (v2) [PLA]');
    expect(item.category).toBe('Miniatures');
    expect(item.tags).toEqual(['miniatures', 'sculpt', 'v2', 'pla']);
    expect(item.folderPaths).toEqual(['Drop/Miniatures/Orc Warlord/Sculpt (v2) [PLA]']);
  });

  it('writes nothing for the same file again, and only a new folder for the same file from elsewhere', async () => {
    const { store, writes } = await openStore();
    const first = await addItem(store, blob('a.stl'), NOW);
    expect(writes()).toBe(1);
    const again = await addItem(store, blob('a.stl'), NOW);
    expect(again).toEqual({ item: first.item, duplicate: true });
    expect(writes()).toBe(1);
    const fromFolder = await addItem(store, blob('copy.stl'), NOW, ' Prints//Box ');
    expect(fromFolder.duplicate).toBe(true);
    expect(fromFolder.item.folderPaths).toEqual(['Prints/Box']);
    expect(fromFolder.item.displayName).toBe('a');
    await addItem(store, blob('a.stl'), NOW, 'Prints/Box');
    expect(writes()).toBe(2);
    expect(allItems(store)).toHaveLength(1);
  });

  it('makes a new item when the only match is in Recently Deleted or in a linked folder', async () => {
    const { store } = await openStore();
    const deleted = await addItem(store, blob('a.stl'), NOW);
    await changeItems(store, [deleted.item], { kind: 'delete' });
    await store.put('item', 'lk-1', { sha256: 'a'.repeat(64), ext: 'stl', linkID: 'ln-1', linkPath: 'a.stl' });
    const added = await addItem(store, blob('a.stl'), NOW);
    expect(added.duplicate).toBe(false);
    expect(added.item.id).not.toBe(deleted.item.id);
  });
});

describe('the item view', () => {
  it('reads malformed values as their defaults and keeps one view per unchanged record', () => {
    const stored = record({
      category: 'Toys',
      isStarred: 'true',
      tags: ['a', 3, 'b'],
      material: 7,
      linkID: '',
      measurements: { triangles: 12, size: [1, 1], volume: 1 },
      slicedFile: { sha256: 's', ext: '', name: 'x' },
      previousFile: { sha256: 's', ext: 'stl', change: 'other' },
      printSettings: [],
      folderPaths: ['a//b', 'a/b', '..'],
    });
    const view = itemView(stored);
    expect(view).toMatchObject({
      displayName: 'Untitled model',
      category: 'Uncategorized',
      isStarred: false,
      tags: ['a', 'b'],
      material: null,
      linkID: null,
      measurements: null,
      slicedFile: null,
      previousFile: { sha256: 's', ext: 'stl', byteCount: 0, measurements: null, replacedAt: '', change: 'transform' },
      printSettings: null,
      folderPaths: ['a/b'],
      modifiedAt: '2025-02-19T21:20:00.000Z',
    });
    expect(itemView(stored)).toBe(view);
    expect(itemView({ ...stored })).not.toBe(view);
  });

  it('gives each view its own change time, kept by copies and JSON, among the same keys as any model', () => {
    const older = itemView(record({ importedAt: '2025-01-01T00:00:00.000Z' }, 'old'));
    const later = record({ importedAt: '2025-01-01T00:00:00.000Z', tags: [] }, 'new');
    later.fields.tags!.t = '001750000000000-0000-winTEST1';
    const newer = itemView(later);
    expect([newer.modifiedAt, older.modifiedAt]).toEqual(['2025-06-15T15:06:40.000Z', '2025-02-19T21:20:00.000Z']);
    expect({ ...newer }.modifiedAt).toBe('2025-06-15T15:06:40.000Z');
    expect(JSON.parse(JSON.stringify(older)).modifiedAt).toBe('2025-02-19T21:20:00.000Z');
    expect(Object.keys(newer).sort()).toEqual(Object.keys(testItem()).sort());
  });

  it.each([
    ['%5BFixed%5D Holder.stl', '[Fixed] Holder'],
    ['.stl', '.stl'],
    ['Bracket.STL.stl', 'Bracket'],
    ['holder.old.stl', 'holder.old'],
    ['100%.stl', '100%'],
    ['a%00b.stl', 'a%00b'],
    ['  .stl', '  .stl'],
  ])('names the file %j %j', (file, name) => {
    expect(nameFromFile(file)).toBe(name);
  });

  it.each([
    [{ triangles: 0, size: [0, 0, 0], volume: 0, invalid: 0, degenerate: 0 }, 'error', ['No geometry data']],
    [{ triangles: 100, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 5 }, 'warning', ['Some degenerate faces']],
    [{ triangles: 100, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 1 }, 'good', []],
    [{ triangles: 100, size: [1, 1, 1], volume: 1, invalid: 2, degenerate: 7 }, 'error', ['2 invalid triangles', '7% degenerate faces']],
    [{ triangles: 2_000_000, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 }, 'good', []],
    [{ triangles: 2_000_001, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 }, 'warning', ['Extremely high poly count']],
    [{ triangles: 9, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 }, 'warning', ['Very low polygon count']],
  ])('judges the mesh %j', (measurements, health, issues) => {
    expect(meshHealth(measurements as never)).toEqual({ health, issues });
  });

  it('shows no health for measurements without the triangle checks', () => {
    expect(meshHealth({ triangles: 5, size: [1, 1, 1], volume: 1 })).toBeNull();
  });

  it.each([
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10_239, '10.0 KB'],
    [10_240, '10 KB'],
    [20_000, '20 KB'],
    [1_048_576, '1.0 MB'],
    [1_073_741_824, '1.00 GB'],
  ])('writes %d bytes as %s', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [{ originalFilename: 'benchy.gcode.3mf', ext: '3mf' }, 'Sliced'],
    [{ originalFilename: 'a.xyz', ext: 'xyz' }, 'XYZ'],
    [{ originalFilename: 'a.stp', ext: 'stp' }, 'STEP'],
  ])('labels %j as %s', (item, label) => {
    expect(kindLabel(item)).toBe(label);
  });
});

describe('G-code and its model', () => {
  it.each([
    [{ ext: 'stl', originalFilename: 'cube.stl' }, false, false],
    [{ ext: '3mf', originalFilename: 'plate.gcode.3mf' }, false, true],
    [{ ext: '3mf', originalFilename: 'PLATE.GCODE.3MF' }, false, true],
    [{ ext: 'step', originalFilename: 'bracket.step' }, false, false],
    [{ ext: 'gcode', originalFilename: 'cube.gcode' }, true, false],
    [{ ext: 'bgcode', originalFilename: '' }, true, false],
    [{ ext: 'xyz', originalFilename: 'odd.xyz' }, false, false],
  ])('%o is G-code %s, a sliced project %s', (item, gcode, project) => {
    expect(isGcodeModel(item)).toBe(gcode);
    expect(isSlicedProject(item)).toBe(project);
  });

  it.each([
    ['Part.gcode', 'part'],
    ['part.bgcode', 'part'],
    ['PART.gcode.3mf', 'part'],
    ['part.stl', 'part'],
    ['part.step', 'part.step'],
  ])('%s has the stem %s', (name, stem) => {
    expect(matchStem(name)).toBe(stem);
  });

  it('matches by file name or display name and never a sliced file', () => {
    const sliced = itemView(record({ originalFilename: 'part.gcode' }, 's'));
    const renamed = itemView(record({ originalFilename: 'x.stl', displayName: 'Part' }, 'r'));
    expect(modelForGcode('part.gcode', [sliced, renamed])).toBe(renamed);
    expect(modelForGcode('other.gcode', [sliced, renamed])).toBeNull();
  });
});

describe('changing items', () => {
  it('edits only what changed and refuses an empty name', async () => {
    const { store, writes } = await openStore();
    const { item } = await addItem(store, blob('a.stl'), NOW);
    const same = await editItem(store, item, { displayName: ' a ', category: item.category, tags: [], material: '  ' });
    expect(same).toBe(item);
    await expect(editItem(store, item, { displayName: '  ', category: 'Decor', tags: [] })).rejects.toThrow('A model needs a name.');
    const edited = await editItem(store, item, { displayName: 'Vase', category: 'Decor', tags: ['#Home Decor'], material: ' PLA ' });
    expect(edited).toMatchObject({ displayName: 'Vase', category: 'Decor', tags: ['home-decor'], material: 'PLA' });
    expect(writes()).toBe(2);
  });

  it('counts only the items a bulk change changes, in one batch', async () => {
    const { store } = await openStore();
    const a = (await addItem(store, blob('a.stl', '1'.repeat(64)), NOW)).item;
    const b = (await addItem(store, blob('b.stl', '2'.repeat(64)), NOW)).item;
    const tagged = (await changeItems(store, [a], { kind: 'addTag', tag: 'Red' })) && itemView(store.get('item', a.id)!);
    expect(await changeItems(store, [tagged as never, b], { kind: 'addTag', tag: 'red' })).toBe(1);
    expect(await changeItems(store, allItems(store), { kind: 'addTag', tag: ' # ' })).toBe(0);
    expect(await changeItems(store, allItems(store), { kind: 'star', isStarred: true })).toBe(2);
    const stamps = allItems(store).map((item) => store.get('item', item.id)!.fields.isStarred!.t);
    expect(new Set(stamps).size).toBe(1);
  });

  it('keeps complete measurements and replaces incomplete ones', async () => {
    const { store } = await openStore();
    let { item } = await addItem(store, blob('a.stl'), NOW);
    await noteMeasurements(store, item, { triangles: 1, size: [1, 1, 1], volume: 1 });
    item = itemView(store.get('item', item.id)!);
    await noteMeasurements(store, item, { triangles: 2, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 });
    item = itemView(store.get('item', item.id)!);
    await noteMeasurements(store, item, { triangles: 3, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 });
    expect(itemView(store.get('item', item.id)!).measurements?.triangles).toBe(2);
  });

  it('keeps a sliced file and the slicing requests', async () => {
    const { store } = await openStore();
    let { item } = await addItem(store, blob('a.stl'), NOW);
    item = await attachSlicedFile(store, item, blob('a.gcode', 'b'.repeat(64), 9), NOW);
    expect(item.slicedFile).toEqual({ sha256: 'b'.repeat(64), ext: 'gcode', name: 'a.gcode', byteCount: 9, attachedAt: '2025-03-01T12:00:00.000Z' });
    await requestSlice(store, item, NOW);
    item = itemView(store.get('item', item.id)!);
    expect(pendingSlices([item], new Map())).toEqual([item]);
    expect(pendingSlices([item], new Map([[item.id, item.sliceRequestedAt!]]))).toEqual([]);
    await noteSliceResult(store, item, 'x'.repeat(500));
    expect(itemView(store.get('item', item.id)!).sliceResult).toBe('x'.repeat(300));
    await noteSliceResult(store, item, '   ');
    expect(itemView(store.get('item', item.id)!).sliceResult).toBe('Slicing failed.');
  });
});
