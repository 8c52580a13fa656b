import { describe, expect, it } from 'vitest';

import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { addToFolder, allFolderPaths, folderListing, removeFromFolder, renameFolder } from './folders';
import { allItems, type ItemView } from './itemView';

async function storeWith(paths: Record<string, [string[], string[]?]>) {
  const store = await LibraryStore.open(new MemoryFiles(), 'winTEST1');
  await store.apply(
    Object.entries(paths).map(([id, [found, filed = []]]) => ({
      kind: 'item',
      id,
      changes: { displayName: id, byteCount: 10, folderPaths: found, manualFolderPaths: filed },
    })),
  );
  const items = () => allItems(store).sort((a, b) => a.id.localeCompare(b.id));
  const pathsOf = () => Object.fromEntries(items().map((item) => [item.id, [item.folderPaths, item.manualFolderPaths]]));
  return { store, items, pathsOf };
}

const names = (list: ItemView[]) => list.map((item) => item.id);

describe('folder listings', () => {
  it('counts an item in the folder and in its subfolder once', async () => {
    const { items } = await storeWith({ car: [['Toys/Cars', 'Toys']], red: [['Toys/Cars/Red'], ['Toys/Cars']], loose: [[]] });
    const toys = folderListing(items(), ['Toys']);
    expect(names(toys.directItems)).toEqual(['car']);
    expect(toys.folders).toEqual([{ path: ['Toys', 'Cars'], name: 'Cars', itemCount: 2, byteCount: 20 }]);
    expect(names(folderListing(items(), []).directItems)).toEqual(['loose']);
  });

  it('sorts numbers by value and case together, keeping folders that differ in case apart', async () => {
    const { items } = await storeWith({ a: [['10']], b: [['2']], c: [['a']], d: [['A']] });
    expect(folderListing(items(), []).folders.map((folder) => folder.name)).toEqual(['2', '10', 'a', 'A']);
    expect(allFolderPaths(items())).toEqual(['2', '10', 'a', 'A']);
  });
});

describe('changing folders', () => {
  it('files models in a folder unless they are already in it', async () => {
    const { store, items, pathsOf } = await storeWith({ found: [['Toys']], filed: [[], ['Toys']], other: [[]] });
    expect(await addToFolder(store, items(), ' Toys ')).toBe(1);
    expect(pathsOf().other).toEqual([[], ['Toys']]);
    expect(await addToFolder(store, items(), 'Toys')).toBe(0);
    await expect(addToFolder(store, items(), ' / ')).rejects.toThrow('A folder needs a name.');
  });

  it('takes models out of a folder and its subfolders', async () => {
    const { store, items, pathsOf } = await storeWith({ deep: [['Toys/Cars']], both: [['Toys', 'Other'], ['Toys/Cars']] });
    expect(await removeFromFolder(store, items(), ['Toys'])).toBe(2);
    expect(pathsOf()).toEqual({ deep: [[], []], both: [['Other'], []] });
    expect(names(folderListing(items(), []).directItems)).toEqual(['deep']);
  });

  it('renames a folder below its parent and merges it with a sibling of that name', async () => {
    const { store, items, pathsOf } = await storeWith({ red: [['Toys/Cars/Red']], trucks: [['Toys/Trucks', 'Toys/Cars']] });
    expect(await renameFolder(store, items(), ['Toys', 'Cars'], 'Trucks')).toEqual(['Toys', 'Trucks']);
    expect(pathsOf()).toEqual({ red: [['Toys/Trucks/Red'], []], trucks: [['Toys/Trucks'], []] });
    expect(await renameFolder(store, items(), ['Toys', 'Trucks'], 'A/B')).toEqual(['Toys', 'A B']);
    await expect(renameFolder(store, items(), [], 'X')).rejects.toThrow('Choose a folder to rename.');
    await expect(renameFolder(store, items(), ['Toys'], '  ')).rejects.toThrow('A folder needs a name.');
  });
});
