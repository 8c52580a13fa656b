import { describe, expect, it } from 'vitest';

import { LibraryStore } from '../store/store';
import { CloudDrive } from '../store/testing/cloudDrive';
import { openTestLibrary } from '../store/testing/testLibrary';
import { ASSEMBLY, assembliesOf, deleteAssembly, saveAssembly, setPartOf, type Assembly } from './assemblies';
import {
  COLLECTION,
  collectionPalette,
  collectionsOf,
  collectionView,
  deleteCollection,
  newCollection,
  renameCollection,
  setInCollection,
  type Collection,
} from './collections';

const NOW = 1_740_823_200_000;
const models = (...ids: string[]) => ids.map((id) => ({ id }));
const fieldsOf = (store: LibraryStore, kind: string, id: string) =>
  Object.fromEntries(Object.entries(store.get(kind, id)!.fields).map(([name, field]) => [name, field.v]));

describe('collections', () => {
  it('makes a collection of the models in one batch, with the cleaned name and a new id', async () => {
    const { store, logFiles } = await openTestLibrary();
    const collection = await newCollection(store, `  Desk \n ${'d'.repeat(100)}`, models('a', 'b'), NOW);
    expect(collection.id).toMatch(/^col-1740823200000-[0-9a-f]{4}$/);
    expect(collection.name).toBe(`Desk ${'d'.repeat(75)}`);
    expect([...collection.itemIds].sort()).toEqual(['a', 'b']);
    expect(fieldsOf(store, COLLECTION, collection.id)).toEqual({
      name: collection.name,
      colorHex: '#38bdf8',
      createdAt: '2025-03-01T10:00:00.000Z',
      'in.a': true,
      'in.b': true,
    });
    expect(logFiles()).toBe(1);
    await expect(newCollection(store, ' \t ', [], NOW)).rejects.toThrow('A collection needs a name.');
    expect(logFiles()).toBe(1);
  });

  it('goes round the palette by the collections not deleted', async () => {
    const { store } = await openTestLibrary();
    const made: Collection[] = [];
    for (let n = 0; n < 8; n += 1) made.push(await newCollection(store, `C${n}`, [], NOW + n));
    expect(made.map((collection) => collection.colorHex)).toEqual([...collectionPalette]);
    expect((await newCollection(store, 'Ninth', [], NOW + 8)).colorHex).toBe('#38bdf8');
    for (const collection of made.slice(1)) await deleteCollection(store, collection);
    expect((await newCollection(store, 'Third', [], NOW + 9)).colorHex).toBe(collectionPalette[2]);
  });

  it.each<[unknown, string]>([
    ['red', '#38bdf8'],
    ['url(x)', '#38bdf8'],
    [7, '#38bdf8'],
    ['#A78BFA', '#A78BFA'],
  ])('reads the stored colour %j as %s', async (colorHex, shown) => {
    const { store } = await openTestLibrary();
    const record = await store.put(COLLECTION, 'col-1', { colorHex: colorHex as string, name: '', 'in.a': 'yes', 'in.b': true });
    expect(collectionView(record)).toEqual({ id: 'col-1', name: 'Untitled collection', colorHex: shown, createdAt: '', itemIds: new Set(['b']) });
  });

  it('adds and takes out only what changes, and renames only to a new name', async () => {
    const { store, logFiles } = await openTestLibrary();
    const collection = await newCollection(store, 'Desk', models('a'), NOW);
    expect(await setInCollection(store, collection, models('a'), true)).toBe(0);
    expect(logFiles()).toBe(1);
    expect(await setInCollection(store, collection, models('a', 'b', 'b'), true)).toBe(1);
    expect(await setInCollection(store, collection, models('a', 'c'), false)).toBe(1);
    expect(fieldsOf(store, COLLECTION, collection.id)).toMatchObject({ 'in.a': false, 'in.b': true });
    expect([...collectionsOf(store)[0]!.itemIds]).toEqual(['b']);
    await renameCollection(store, collection, ' Desk ');
    expect(logFiles()).toBe(3);
    await renameCollection(store, collection, 'Desk 2');
    await expect(renameCollection(store, collection, '  ')).rejects.toThrow('A collection needs a name.');
    expect(collectionsOf(store).map((each) => each.name)).toEqual(['Desk 2']);
    await deleteCollection(store, collectionsOf(store)[0]!);
    expect(collectionsOf(store)).toEqual([]);
  });

  it('sorts collections by name, numbers by value', async () => {
    const { store } = await openTestLibrary();
    for (const [at, name] of ['Desk 10', 'desk 2', 'Ábaco'].entries()) await newCollection(store, name, [], NOW + at);
    expect(collectionsOf(store).map((each) => each.name)).toEqual(['Ábaco', 'desk 2', 'Desk 10']);
  });
});

describe('assemblies', () => {
  it('saves the name and parts, writing nothing when nothing changed', async () => {
    const { store, logFiles } = await openTestLibrary();
    await expect(saveAssembly(store, null, '  ', ['a'], NOW)).rejects.toThrow('An assembly needs a name, such as Phone stand.');
    const stand = await saveAssembly(store, null, ' Phone   stand ', ['base', 'arm'], NOW);
    expect(stand.id).toMatch(/^asm-1740823200000-[0-9a-f]{6}$/);
    expect(fieldsOf(store, ASSEMBLY, stand.id)).toEqual({
      name: 'Phone stand',
      createdAt: '2025-03-01T10:00:00.000Z',
      'part.base': true,
      'part.arm': true,
    });
    expect(await saveAssembly(store, stand, 'Phone stand', ['arm', 'base'], NOW)).toBe(stand);
    expect(logFiles()).toBe(1);
    const changed = await saveAssembly(store, stand, 'Phone stand', ['base', 'clip'], NOW);
    expect(fieldsOf(store, ASSEMBLY, stand.id)).toMatchObject({ 'part.arm': false, 'part.clip': true });
    expect([...changed.partIds].sort()).toEqual(['base', 'clip']);
    expect(logFiles()).toBe(2);
  });

  it('takes one part out or puts it in only when that changes, and deletes without touching models', async () => {
    const { store, logFiles } = await openTestLibrary();
    await store.put('item', 'base', { displayName: 'Base' });
    const stand = await saveAssembly(store, null, 'Stand', ['base'], NOW);
    await setPartOf(store, stand, { id: 'base' }, true);
    expect(logFiles()).toBe(2);
    await setPartOf(store, stand, { id: 'base' }, false);
    expect(assembliesOf(store)[0]!.partIds.size).toBe(0);
    const item = store.get('item', 'base');
    await deleteAssembly(store, assembliesOf(store)[0]!);
    expect(assembliesOf(store)).toEqual([]);
    expect(store.get('item', 'base')).toBe(item);
  });

  it('reads stored assemblies with their defaults', async () => {
    const { store } = await openTestLibrary();
    await store.put(ASSEMBLY, 'asm-1', { name: 3, notes: 'glue it', 'part.a': true });
    expect(assembliesOf(store)).toEqual<Assembly[]>([{ id: 'asm-1', name: 'Untitled assembly', notes: 'glue it', createdAt: '', partIds: new Set(['a']) }]);
  });
});

describe('membership on two computers', () => {
  async function twoComputers() {
    const drive = new CloudDrive(2);
    const world = { time: NOW };
    const clock = () => world.time;
    const a = await LibraryStore.open(drive.folders[0]!, 'winAAAA1', clock);
    drive.syncAll();
    const b = await LibraryStore.open(drive.folders[1]!, 'winBBBB2', clock);
    const settle = async () => {
      for (let round = 0; round < 3; round += 1) {
        for (const [device, store] of [a, b].entries()) {
          drive.sync(device);
          await store.load();
          drive.sync(device);
        }
      }
    };
    return { drive, world, a, b, settle };
  }

  it('keeps models that each computer added before syncing, conflicted copies and all', async () => {
    const { drive, world, a, b, settle } = await twoComputers();
    const collection = await newCollection(a, 'Desk', models('lamp'), NOW);
    const stand = await saveAssembly(a, null, 'Stand', ['base'], NOW);
    await settle();
    world.time += 1000;
    await setInCollection(a, collection, models('pen'), true);
    await setPartOf(a, stand, { id: 'arm' }, true);
    await setInCollection(b, collectionsOf(b)[0]!, models('cup'), true);
    await setPartOf(b, assembliesOf(b)[0]!, { id: 'clip' }, true);
    drive.sync(0);
    drive.sync(1);
    expect([...drive.folders[1]!.files.keys()].some((path) => /conflict/.test(path))).toBe(true);
    await settle();
    for (const store of [a, b]) {
      expect([...collectionsOf(store)[0]!.itemIds].sort()).toEqual(['cup', 'lamp', 'pen']);
      expect([...assembliesOf(store)[0]!.partIds].sort()).toEqual(['arm', 'base', 'clip']);
    }
  });

  it.each([
    ['the other takes it out later', 'first', ['pen']],
    ['it is put back after the other took it out', 'second', ['lamp', 'pen']],
  ])('lets the later stamp win when one computer puts a model back and %s', async (_case, putBack, kept) => {
    const { world, a, b, settle } = await twoComputers();
    await newCollection(a, 'Desk', models('lamp'), NOW);
    await settle();
    const takeOutOnB = async () => {
      world.time += 1000;
      await setInCollection(b, collectionsOf(b)[0]!, models('lamp'), false);
    };
    if (putBack === 'second') await takeOutOnB();
    world.time += 1000;
    await setInCollection(a, collectionsOf(a)[0]!, models('lamp'), false);
    await setInCollection(a, collectionsOf(a)[0]!, models('lamp', 'pen'), true);
    if (putBack === 'first') await takeOutOnB();
    await settle();
    for (const store of [a, b]) expect([...collectionsOf(store)[0]!.itemIds].sort()).toEqual(kept);
  });
});
