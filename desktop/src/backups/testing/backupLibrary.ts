// A small library that holds one of everything a backup carries: three models (one with a G-code
// file kept beside it), one model of a linked folder that backups leave out, and the records filed
// with them. Used by the page's tests and by the round trip over the native layer.

import { JOURNAL } from '../../printRecords/journal';
import { SETTING } from '../../printRecords/librarySettings';
import { takeSnapshot } from '../../printRecords/snapshots';
import { saveSpool, spoolDraft } from '../../printRecords/spools';
import { logActivity } from '../../records/activity';
import { saveAssembly } from '../../records/assemblies';
import { claimModel } from '../../records/claims';
import { newCollection } from '../../records/collections';
import { addComment } from '../../records/comments';
import { addItem, attachSlicedFile } from '../../records/items';
import { ITEM, itemView } from '../../records/itemView';
import { saveModelPrintSettings, savePreset, setDefaultPreset } from '../../records/presets';
import { readPrintSettings } from '../../records/printSettings';
import { setReaction } from '../../records/reactions';
import { saveSearch } from '../../records/savedSearches';
import { saveSmartCollection } from '../../records/smartCollections';
import type { LibraryStore } from '../../store/store';

const text = (value: string) => new TextEncoder().encode(value);

export async function fillBackupLibrary(store: LibraryStore, now: number) {
  const add = async (name: string, body: string) => (await addItem(store, await store.addBlob(text(body), name), now)).item;
  const bracket = await add('Bracket.STL', 'solid bracket\nendsolid bracket\n');
  const gear = await add('Gear.3mf', 'PK gear model bytes');
  const benchy = await add('Benchy.stl', 'solid benchy\nendsolid benchy\n');
  await attachSlicedFile(store, bracket, await store.addBlob(text('G1 X1 Y1\n'), 'Bracket.gcode'), now);
  const linked = itemView(
    await store.put(ITEM, 'lk-1740823200000-ab', {
      displayName: 'Linked part',
      originalFilename: 'part.stl',
      ext: 'stl',
      sha256: '',
      linkID: 'lnk-1',
      linkPath: 'part.stl',
      importedAt: new Date(now).toISOString(),
    }),
  );

  const print = (id: string, fileID: string, at: number, extra: Record<string, string | number | boolean> = {}) =>
    store.put(JOURNAL, id, { fileID, timestamp: new Date(at).toISOString(), rating: 4, success: true, note: 'fine', ...extra });
  await print('pr-1', bracket.id, now - 3_600_000, { estimatedGrams: 12.5 });
  await print('pr-2', bracket.id, now - 60_000, { success: false, failureMode: 'warping', rating: 2 });
  await print('pr-3', linked.id, now - 120_000);

  const spool = await saveSpool(store, null, { ...spoolDraft(null), brand: 'Acme', colorName: 'Red', color: '#ff0000', used: '120.25' }, now);
  const preset = await savePreset(store, null, 'Fast PLA', readPrintSettings({ layerHeight: '0.28mm', infill: 10, material: 'PLA' })!, now);
  await setDefaultPreset(store, preset, true, now);
  await saveModelPrintSettings(store, bracket, readPrintSettings({ layerHeight: '0.2mm', supports: true })!);
  await store.put(ITEM, bracket.id, { assignedSpoolID: spool.id });
  await takeSnapshot(store, gear, 'First try', readPrintSettings({ infill: 30 })!, now);

  await newCollection(store, 'Desk', [bracket, gear, linked], now);
  await saveSmartCollection(store, null, { name: 'Big ones', conjunction: 'OR', rules: [{ field: 'fileSize', op: 'gte', value: '10' }] }, now);
  await saveAssembly(store, null, 'Stand', [bracket.id, benchy.id], now);
  await saveSearch(store, 'Starred PLA', { query: 'bracket', category: '', tags: [], material: 'PLA', starred: true }, now);

  await logActivity(store, 'upload', { fileID: bracket.id, fileName: 'Bracket.STL', detail: '1 model' }, now - 5_000);
  await logActivity(store, 'print', { fileID: linked.id, fileName: 'part.stl' }, now - 4_000);
  await addComment(store, bracket.id, 'Sam', 'Print it on its side.', now);
  await setReaction(store, bracket.id, 'fire', true);
  await claimModel(store, benchy.id, 'Robin', 30, now);
  await store.put(SETTING, 'goals', { weeklyGoal: 3, monthlyBudget: 20 });
  await store.put(SETTING, 'costs', { materialCostPerKg: 30 });
  await store.put(SETTING, 'achievements', { 'seen.first_print': true });
  return { bracket, gear, benchy, linked };
}

/** The message of merging this library's backup into an empty one. */
export const FULL_BACKUP_SUMMARY =
  'Brought over 3 models from the backup, with 1 G-code file, 2 prints, 1 collection, 1 saved search, 1 smart collection, ' +
  '1 assembly, 1 spool, 1 print preset, print settings for 1 model and 1 settings snapshot.';
