import { describe, expect, it, vi } from 'vitest';

import { fillBackupLibrary } from '../backups/testing/backupLibrary';
import type { BackupEntry, ModelItem } from '../platform/types';
import { listActivity } from '../records/activity';
import { collectionsOf, deleteCollection } from '../records/collections';
import { addItem } from '../records/items';
import { allItems, ITEM } from '../records/itemView';
import { openTestLibrary } from '../store/testing/testLibrary';
import {
  addSelectedToCollection,
  addSelectedToFolder,
  addSelectedToNewCollection,
  applyBulkChange,
  makeBackup,
  purgeForGood,
  removeSelectedFromCollection,
  removeSelectedFromFolder,
  runAction,
  saveSelectedAsZip,
  shareCollection,
} from './libraryActions';

const NOW = Date.UTC(2026, 0, 15, 12);

async function libraryOf(...names: string[]) {
  const { store } = await openTestLibrary();
  for (const name of names) await addItem(store, await store.addBlob(new TextEncoder().encode(name), `${name}.stl`), NOW);
  return { store, items: allItems(store) };
}

describe('the action runner', () => {
  it.each<[string, () => Promise<string>, string]>([
    ['an answer', async () => 'Done.', 'Done.'],
    ['an error', async () => Promise.reject(new Error('The drive is full.')), 'The drive is full.'],
    ['a failure without text', async () => Promise.reject({}), 'The change could not be saved.'],
  ])('ends the text of the action before, shows %s and ends busy', async (_, action, shown) => {
    const seen: unknown[] = [];
    await runAction({ isBusy: () => false, setBusy: (busy) => seen.push(busy), report: (text) => seen.push(text) }, action);
    expect(seen).toEqual([true, null, shown, false]);
  });

  it('starts nothing while an import or another action runs, and leaves it busy', async () => {
    const seen: unknown[] = [];
    const action = vi.fn(async () => 'Done.');
    await runAction({ isBusy: () => true, setBusy: (busy) => seen.push(busy), report: (text) => seen.push(text) }, action);
    expect(action).not.toHaveBeenCalled();
    expect(seen).toEqual([]);
  });
});

describe('the changes of the selected models', () => {
  it('logs a delete of one model with its name, and of many with their count', async () => {
    const { store, items } = await libraryOf('Anchor', 'Bolt', 'Cat');
    expect(await applyBulkChange(store, [items[0]!], { kind: 'delete' })).toBe('Moved 1 model to Recently Deleted.');
    expect(await applyBulkChange(store, items.slice(1), { kind: 'delete' })).toBe('Moved 2 models to Recently Deleted.');
    expect(listActivity(store).map(({ kind, fileID, fileName, detail }) => ({ kind, fileID, fileName, detail }))).toEqual([
      { kind: 'delete', fileID: null, fileName: null, detail: '2 models moved to Recently Deleted' },
      { kind: 'delete', fileID: items[0]!.id, fileName: 'Anchor', detail: 'moved to Recently Deleted' },
    ]);
  });

  it('answers the changed count of a star, and nothing changed the second time', async () => {
    const { store, items } = await libraryOf('Anchor', 'Bolt');
    expect(await applyBulkChange(store, items, { kind: 'star', isStarred: true })).toBe('Starred 2 models.');
    expect(await applyBulkChange(store, allItems(store), { kind: 'star', isStarred: true })).toBe('The selected models were already that way; nothing changed.');
  });

  it('adds to a folder and takes out of the shown one', async () => {
    const { store, items } = await libraryOf('Anchor', 'Bolt');
    expect(await addSelectedToFolder(store, items, 'Gifts/2026')).toBe('Added 2 models to the folder.');
    expect(await addSelectedToFolder(store, allItems(store), 'Gifts/2026')).toBe('The selected models were already in that folder.');
    expect(await removeSelectedFromFolder(store, allItems(store).slice(0, 1), ['Gifts', '2026'])).toBe(
      'Took 1 model out of the folder. They are still in your library.',
    );
  });

  it('makes a collection of the selected models, adds to it, takes out of it, and finds it gone', async () => {
    const { store, items } = await libraryOf('Anchor', 'Bolt', 'Cat');
    expect(await addSelectedToNewCollection(store, items.slice(0, 2), 'Gifts')).toBe('Made the collection Gifts with 2 models.');
    expect(listActivity(store)[0]).toMatchObject({ kind: 'collection_add', detail: 'Gifts, 2 models' });
    const gifts = collectionsOf(store)[0]!;
    expect(await addSelectedToCollection(store, items, gifts.id)).toBe('Added 1 model to Gifts.');
    expect(await addSelectedToCollection(store, items, gifts.id)).toBe('The selected models were already in Gifts.');
    expect(await removeSelectedFromCollection(store, items.slice(0, 1), gifts.id)).toBe('Took 1 model out of Gifts. They are still in your library.');
    await deleteCollection(store, gifts);
    expect(await addSelectedToCollection(store, items, gifts.id)).toBe('That collection is no longer there.');
    expect(await removeSelectedFromCollection(store, items, gifts.id)).toBe('That collection is no longer there.');
  });

  it('saves a ZIP under the name of the section shown', async () => {
    const { items } = await libraryOf('Anchor');
    const saveZip = vi.fn(async (entries: ModelItem[], suggested: string) => ({ fileName: `${suggested}.zip`, count: entries.length, missing: 0 }));
    expect(await saveSelectedAsZip({ saveZip }, items, { kind: 'folder', parts: ['Gifts', '2026'], path: 'Gifts/2026' })).toBe('Saved 1 model as 2026.zip.');
    expect(await saveSelectedAsZip({ saveZip: async () => null }, items, { kind: 'all' })).toBe('Nothing was saved.');
  });
});

describe('the actions started from the view', () => {
  it('saves a backup of every live model, logs it and names what went in without files and what was left out', async () => {
    const { store } = await openTestLibrary();
    await fillBackupLibrary(store, NOW);
    const saveBackup = vi.fn(async (_library: unknown, _manifest: string, _entries: BackupEntry[], suggested: string) => ({ fileName: suggested, models: 3, missing: 1 }));
    const text = await makeBackup({ saveBackup }, store, async () => null, NOW);
    expect(text).toBe(
      'Saved corvantile-backup-2026-01-15.cvbackup with 3 models, their prints, spools, presets and collections. On the Mac, open it with Corvantile, or choose Import Models (⌘O) and pick it. ' +
        '1 model went in as details only, because its file is not on this PC. 1 model with ids the Apple apps cannot read were left out.',
    );
    // The three library models and the G-code file kept with one of them; the linked model stays out.
    expect(saveBackup.mock.calls[0]![2]).toHaveLength(4);
    expect(listActivity(store)[0]).toMatchObject({ kind: 'backup_export', fileName: 'corvantile-backup-2026-01-15.cvbackup', detail: '3 models' });
    const cancelled = await makeBackup({ saveBackup: async () => null }, store, async () => null, NOW);
    expect(cancelled).toBe('Nothing was saved.');
  });

  it('shares a collection of three models, one linked and one whose file cannot be read', async () => {
    const { store } = await openTestLibrary();
    const { bracket, gear, linked } = await fillBackupLibrary(store, NOW);
    const desk = collectionsOf(store).find((collection) => collection.name === 'Desk')!;
    const saveShare = vi.fn(async (_text: string, suggested: string) => suggested);
    const read = async (item: ModelItem) => (item.id === gear.id ? Promise.reject(new Error('gone')) : new Uint8Array([1]));
    const text = await shareCollection({ saveShare }, desk, allItems(store), read, NOW);
    expect(text).toBe(
      'Saved Desk.cvcollection with 1 model. Anyone with Corvantile on Linux, Windows, a Mac, iPhone or iPad can open it. ' +
        '1 model went in as details only, because its file is not on this PC. 1 model from linked folders was left out.',
    );
    const shared = JSON.parse(saveShare.mock.calls[0]![0]);
    expect(shared.files).toHaveLength(2);
    expect(shared.collection.fileIDs).not.toContain(linked.id);
    expect(saveShare.mock.calls[0]!.slice(1)).toEqual(['Desk.cvcollection', 'cvcollection']);
    expect(await shareCollection({ saveShare: async () => null }, desk, [bracket], read, NOW)).toBe('Nothing was saved.');
  });

  it('deletes for good only what is in Recently Deleted', async () => {
    const { store, items } = await libraryOf('Anchor', 'Bolt');
    await store.setDeleted(ITEM, items[0]!.id, true);
    expect(await purgeForGood(store, items)).toBe('Deleted 1 model for good.');
  });
});
