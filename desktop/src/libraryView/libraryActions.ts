// The actions the library view's buttons, selection bar and commands start, each answering the
// sentence the status line shows, and the runner that shows it while the view is busy.

import { backupFileName, backupInputOf, buildBackupManifest, isPortableId } from '../backups/backupManifest';
import { buildCollectionFile, collectionFileName, type SharedModel } from '../backups/sharedFiles';
import { buildCsv } from '../journal/csv';
import type { ModelReader, PlatformAdapter } from '../platform/types';
import { logActivity } from '../records/activity';
import { COLLECTION, collectionView, newCollection, setInCollection, type Collection } from '../records/collections';
import { addToFolder, removeFromFolder } from '../records/folders';
import { changeItems, type ItemsChange } from '../records/items';
import type { ItemView } from '../records/itemView';
import type { JournalEntry } from '../printRecords/journal';
import type { Preset } from '../records/presets';
import { purgeItems } from '../records/recentlyDeleted';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';
import type { ShownSection } from './libraryList';
import {
  addedToCollectionMessage,
  addedToFolderMessage,
  backupSavedMessage,
  bulkChangeMessage,
  CHANGE_NOT_SAVED,
  COLLECTION_GONE,
  collectionSharedMessage,
  deleteDetail,
  madeCollectionMessage,
  modelsText,
  NOTHING_SAVED,
  purgedMessage,
  removedFromCollectionMessage,
  removedFromFolderMessage,
  zipName,
  zipSavedMessage,
} from './libraryMessages';

export interface ActionControls {
  /** Read at the moment of asking, so that an action never starts beside an import or another action. */
  isBusy: () => boolean;
  setBusy: (busy: boolean) => void;
  /** The status line's text; null shows none. */
  report: (text: string | null) => void;
}

/**
 * Runs an action while the view is busy and shows what it answers, or why it failed. While the view
 * is busy nothing starts: ending busy then would let a running import's end go unwaited for.
 */
export async function runAction(controls: ActionControls, action: () => Promise<string>, failed = CHANGE_NOT_SAVED): Promise<void> {
  if (controls.isBusy()) return;
  controls.setBusy(true);
  // The text of the action before belongs to that action.
  controls.report(null);
  try {
    controls.report(await action());
  } catch (error) {
    controls.report(failureText(error, failed));
  } finally {
    controls.setBusy(false);
  }
}

/** A bulk change of the selected models; a delete is logged once, for one model or for many. */
export async function applyBulkChange(store: LibraryStore, selected: readonly ItemView[], change: ItemsChange): Promise<string> {
  const changed = await changeItems(store, selected, change);
  if (change.kind === 'delete') {
    const only = selected.length === 1 ? selected[0]! : null;
    await logActivity(store, 'delete', only ? { fileID: only.id, fileName: only.displayName, detail: deleteDetail(1) } : { detail: deleteDetail(selected.length) });
  }
  return bulkChangeMessage(change, changed);
}

export async function addSelectedToFolder(store: LibraryStore, selected: readonly ItemView[], path: string): Promise<string> {
  return addedToFolderMessage(await addToFolder(store, selected, path));
}

export async function removeSelectedFromFolder(store: LibraryStore, selected: readonly ItemView[], parts: readonly string[]): Promise<string> {
  return removedFromFolderMessage(await removeFromFolder(store, selected, parts));
}

export async function addSelectedToNewCollection(store: LibraryStore, selected: readonly ItemView[], name: string): Promise<string> {
  const collection = await newCollection(store, name, selected);
  await logActivity(store, 'collection_add', { detail: `${collection.name}, ${modelsText(selected.length)}` });
  return madeCollectionMessage(collection.name, selected.length);
}

/** The collection as the store holds it now, or null when it was deleted meanwhile. */
function collectionNow(store: LibraryStore, id: string): Collection | null {
  const record = store.get(COLLECTION, id);
  return record && !record.deleted ? collectionView(record) : null;
}

export async function addSelectedToCollection(store: LibraryStore, selected: readonly ItemView[], collectionId: string): Promise<string> {
  const collection = collectionNow(store, collectionId);
  if (collection === null) return COLLECTION_GONE;
  return addedToCollectionMessage(collection.name, await setInCollection(store, collection, selected, true));
}

export async function removeSelectedFromCollection(store: LibraryStore, selected: readonly ItemView[], collectionId: string): Promise<string> {
  const collection = collectionNow(store, collectionId);
  if (collection === null) return COLLECTION_GONE;
  return removedFromCollectionMessage(collection.name, await setInCollection(store, collection, selected, false));
}

export async function saveSelectedAsZip(bridge: Pick<PlatformAdapter, 'saveZip'>, selected: readonly ItemView[], shown: ShownSection): Promise<string> {
  return zipSavedMessage(await bridge.saveZip([...selected], zipName(shown)));
}

/** Saves every live model with its records as one backup the Mac reads, and logs it. */
export async function makeBackup(
  bridge: Pick<PlatformAdapter, 'saveBackup'>,
  store: LibraryStore,
  readModel: ModelReader,
  now: number = Date.now(),
): Promise<string> {
  const built = buildBackupManifest(backupInputOf(store, now));
  const saved = await bridge.saveBackup(store, built.manifest, built.entries, backupFileName(now), readModel);
  if (saved === null) return NOTHING_SAVED;
  await logActivity(store, 'backup_export', { fileName: saved.fileName, detail: modelsText(saved.models) });
  return backupSavedMessage(saved, built.skipped);
}

/** Saves a collection and the files of its models as one shared file; linked models stay out. */
export async function shareCollection(
  bridge: Pick<PlatformAdapter, 'saveShare'>,
  collection: Collection,
  live: readonly ItemView[],
  readModel: ModelReader,
  now: number = Date.now(),
): Promise<string> {
  const members = live.filter((item) => collection.itemIds.has(item.id));
  const kept = members.filter((item) => isPortableId(item.id));
  const models: SharedModel[] = [];
  for (const item of kept) models.push({ item, bytes: await readModel(item).catch(() => null) });
  const fileName = await bridge.saveShare(buildCollectionFile(collection, models, now), collectionFileName(collection.name), 'cvcollection');
  if (fileName === null) return NOTHING_SAVED;
  const withFile = models.filter((model) => model.bytes !== null).length;
  return collectionSharedMessage({ fileName, withFile, withoutFile: models.length - withFile, leftOut: members.length - kept.length });
}

/** Deletes for good the given models that are in Recently Deleted. */
export async function purgeForGood(store: LibraryStore, models: readonly Pick<ItemView, 'id'>[]): Promise<string> {
  return purgedMessage(await purgeItems(store, models));
}

/** Saves the live models as a CSV table: "Saved <name>.", or null when the save was cancelled. */
export async function exportCsv(
  adapter: Pick<PlatformAdapter, 'saveCsv'>,
  live: readonly ItemView[],
  prints: ReadonlyMap<string, readonly JournalEntry[]>,
  presets: readonly Preset[],
): Promise<string | null> {
  const { text, base } = buildCsv(live, prints, presets);
  const name = await adapter.saveCsv(text, `${base}.csv`);
  return name === null ? null : `Saved ${name}.`;
}
