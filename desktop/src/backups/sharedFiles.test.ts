import { describe, expect, it } from 'vitest';

import { COLLECTION, collectionsOf } from '../records/collections';
import { addItem } from '../records/items';
import { allItems, ITEM, itemView } from '../records/itemView';
import { listPresets } from '../records/presets';
import { readPrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { decodeBase64, encodeBase64 } from './base64';
import { buildCollectionFile, buildPackFile, collectionFileName, packFileName, readShareFile } from './sharedFiles';

const NOW = 1_740_823_200_000;
const A = '0f8fad5b-d9cb-469f-a165-70867728950e';
const B = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
const bytes = (text: string) => new TextEncoder().encode(text);
const base64 = (text: string) => encodeBase64(bytes(text));
const file = (originalFilename: string, extra: object = {}) => ({ id: A.toUpperCase(), originalFilename, displayName: 'Shared Bracket', ...extra });

async function read(store: LibraryStore, shared: unknown, name: string): Promise<string> {
  return readShareFile(store, typeof shared === 'string' ? shared : JSON.stringify(shared), name, NOW);
}

describe('Base64', () => {
  it.each([0, 1, 2, 3, 24_577, 60_000])('carries %i bytes there and back', (length) => {
    const data = Uint8Array.from({ length }, (_, n) => (n * 7) & 0xff);
    const text = encodeBase64(data);
    expect(text).toBe(Buffer.from(data).toString('base64'));
    expect(decodeBase64(text)).toEqual(data);
  });

  it.each(['abc', 'ab=c', 'a b=', '====', 'YQ==YQ=='])('takes %j as no bytes', (text) => {
    expect(decodeBase64(text)).toBeNull();
  });
});

describe('building shared files', () => {
  it('packs a model with its bytes and its own settings, and a collection without models other editions cannot read', () => {
    const item = testItem({ id: A, displayName: 'Bracket', originalFilename: 'Bracket.stl' });
    const pack = JSON.parse(buildPackFile(item, bytes('solid x'), readPrintSettings({ infill: 15 }), NOW));
    expect(Object.keys(pack)).toEqual(['cvpack', 'exportedAt', 'file', 'stl', 'settings']);
    expect(pack).toMatchObject({ cvpack: 1, exportedAt: '2025-03-01T10:00:00.000Z', file: { id: A.toUpperCase() }, stl: base64('solid x'), settings: { infill: 15 } });
    expect(Object.keys(JSON.parse(buildPackFile(item, null, null, NOW)))).toEqual(['cvpack', 'exportedAt', 'file']);

    const collection = { id: 'col-1', name: 'Desk', colorHex: '#38bdf8', createdAt: 'bad', itemIds: new Set([A, 'lk-1']) };
    const shared = JSON.parse(
      buildCollectionFile(collection, [{ item, bytes: null }, { item: testItem({ id: 'lk-1' }), bytes: bytes('x') }], NOW),
    );
    expect(shared.collection).toEqual({ id: 'col-1', name: 'Desk', colorHex: '#38bdf8', fileIDs: [A.toUpperCase()], createdAt: NOW });
    expect(shared.files).toEqual([{ item: expect.objectContaining({ id: A.toUpperCase() }) }]);
  });

  it.each([
    [packFileName, 'Bracket: v2 / final', 'Bracket v2 final.cvpack'],
    [packFileName, ' ?* ', 'model.cvpack'],
    [collectionFileName, 'Desk', 'Desk.cvcollection'],
    [collectionFileName, '', 'collection.cvcollection'],
  ])('suggests %o %j as %j', (name, given, suggested) => {
    expect(name(given)).toBe(suggested);
  });
});

describe('opening a shared file', () => {
  it('adds a packed model with the details it carries, and says so by the name it got from its file', async () => {
    const { store } = await openTestLibrary();
    const pack = { cvpack: 1, file: file('Bracket.stl', { category: 'Functional', tags: ['Desk'], isStarred: true, material: 'PLA' }), stl: base64('solid a'), settings: { infill: 20 } };
    expect(await read(store, pack, 'Bracket.cvpack')).toBe('Added Bracket from Bracket.cvpack.');
    const [item] = allItems(store);
    expect(item).toMatchObject({ displayName: 'Shared Bracket', category: 'Functional', tags: ['desk'], isStarred: true, material: 'PLA' });
    expect(item!.id).not.toBe(A.toUpperCase());
    expect(item!.printSettings?.infill).toBe(20);
  });

  it('changes nothing for a model already in the library, not even its settings', async () => {
    const { store } = await openTestLibrary();
    const blob = await store.addBlob(bytes('solid a'), 'Mine.stl');
    const { item } = await addItem(store, blob, NOW);
    const pack = { cvpack: 1, file: file('Other.stl'), stl: base64('solid a'), settings: { infill: 99 } };
    expect(await read(store, pack, 'x.cvpack')).toBe('Mine is already in your library.');
    expect(itemView(store.get(ITEM, item.id)!).printSettings).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['not JSON', '{', 'a.cvpack is not a Corvantile share file.'],
    ['an array', '[1]', 'a.cvpack is not a Corvantile share file.'],
    ['a pack whose kind is the text 1', { cvpack: '1', file: file('a.stl'), stl: base64('x') }, 'a.cvpack is not a Corvantile share file (.cvpack, .cvcollection or .cvpreset).'],
    ['a pack without bytes', { cvpack: 1, file: file('a.stl') }, "a.cvpack carries the model's details but not its file, so there is nothing to add."],
    ['a pack whose bytes are not Base64', { cvpack: 1, file: file('a.stl'), stl: '%%%%' }, "a.cvpack carries the model's details but not its file, so there is nothing to add."],
    ['a pack whose file is not a model', { cvpack: 1, file: file('notes.txt'), stl: base64('x') }, "a.cvpack carries the model's details but not its file, so there is nothing to add."],
    ['a preset without settings', { cvpreset: 1, label: 'Fast' }, 'a.cvpack has no print settings in it.'],
  ])('refuses %s, adding nothing', async (_, shared, message) => {
    const { store } = await openTestLibrary();
    await expect(read(store, shared, 'a.cvpack')).rejects.toThrow(message);
    expect(store.records(ITEM)).toHaveLength(0);
    expect(store.records('preset')).toHaveLength(0);
  });

  it('makes a new collection of the models that came with a file, counting the new ones and those left out', async () => {
    const { store } = await openTestLibrary();
    await addItem(store, await store.addBlob(bytes('solid old'), 'Old.stl'), NOW);
    const shared = {
      cvcollection: 1,
      collection: { id: 'col-9', name: '  Desk  ' },
      files: [{ item: file('New.stl'), stl: base64('solid new') }, { item: file('Old.stl'), stl: base64('solid old') }, { item: file('None.stl') }, 'x', { stl: base64('y') }],
    };
    expect(await read(store, shared, 'Desk.cvcollection')).toBe(
      'Made the collection Desk with 2 models (1 new). 1 model came without a file and was left out.',
    );
    expect(await read(store, { ...shared, collection: { name: ' ' } }, 'Desk.cvcollection')).toBe(
      'Made the collection Shared collection with 2 models (0 new). 1 model came without a file and was left out.',
    );
    expect(collectionsOf(store).map((collection) => [collection.name, collection.itemIds.size])).toEqual([
      ['Desk', 2],
      ['Shared collection', 2],
    ]);
    expect(store.get(COLLECTION, 'col-9')).toBeUndefined();
  });

  it('makes an empty collection when no model came with a file', async () => {
    const { store } = await openTestLibrary();
    const shared = { cvcollection: 1, collection: { name: 'Empty' }, files: [{ item: file('a.stl') }, { item: file('b.stl') }] };
    expect(await read(store, shared, 'e.cvcollection')).toBe(
      'Made the collection Empty with 0 models (0 new). 2 models came without a file and were left out.',
    );
  });

  it.each<[object, string, string]>([
    [{ cvpreset: 1, label: '', settings: { infill: 10 } }, 'Fast PLA.cvpreset', 'Fast PLA'],
    [{ cvpreset: 1, label: ' Draft ', settings: {} }, 'x.CVPRESET', 'Draft'],
    [{ cvpreset: 1, settings: { material: 'PETG' } }, 'PETG.CvPreset', 'PETG'],
  ])('adds the preset of %j in %s as %s', async (shared, name, presetName) => {
    const { store } = await openTestLibrary();
    expect(await read(store, shared, name)).toBe(`Added the print preset ${presetName}.`);
    expect(listPresets(store).map((preset) => preset.name)).toEqual([presetName]);
  });

  it("ends with the store's error on a read-only library", async () => {
    const { store } = await openReadOnlyLibrary();
    await expect(read(store, { cvpack: 1, file: file('a.stl'), stl: base64('x') }, 'a.cvpack')).rejects.toThrow(store.readOnlyReason!);
  });

  it('reads what another edition wrote for two models with one file each', async () => {
    const { store } = await openTestLibrary();
    const shared = { cvcollection: 1, collection: { name: 'Two' }, files: [{ item: file('a.stl', { id: A }), stl: base64('a') }, { item: file('b.3mf', { id: B }), stl: base64('b') }] };
    await read(store, shared, 'two.cvcollection');
    expect(allItems(store).map((item) => item.ext).sort()).toEqual(['3mf', 'stl']);
  });
});
