// Bringing a backup into the open library: each model's file copied in, the models and everything
// filed with them added where the library lacks them, and one message of what came over. Nothing
// is deleted or replaced, and everything is keyed by the backup's own ids (made safe) or found by
// SHA-256, so opening the same backup again adds nothing twice.

import { EDITION_NAME } from '../platform/edition';
import { IN_FLIGHT, startedAhead } from '../platform/startedAhead';
import type { BackupFile, PickedFile, PlatformAdapter } from '../platform/types';
import { JOURNAL } from '../printRecords/journal';
import { goalsOf, SETTING, achievementsSeenOf } from '../printRecords/librarySettings';
import { SNAPSHOT } from '../printRecords/snapshots';
import { SPOOL } from '../printRecords/spools';
import { ACTIVITY, MAX_ACTIVITY } from '../records/activity';
import { ASSEMBLY } from '../records/assemblies';
import { activeClaim } from '../records/claims';
import { COLLECTION, collectionView } from '../records/collections';
import { COMMENT } from '../records/comments';
import { allItems, isGcodeName, ITEM } from '../records/itemView';
import { listPresets, PRESET } from '../records/presets';
import { readPrintSettings } from '../records/printSettings';
import { reactionsOf, type Reaction } from '../records/reactions';
import { fieldValue, isoTime } from '../records/recordFields';
import { MAX_SAVED_SEARCHES, SAVED_SEARCH } from '../records/savedSearches';
import { SMART } from '../records/smartCollections';
import type { Json } from '../store/canonical';
import { emptyRecord, isDeleted, type StoreRecord, withChanges } from '../store/record';
import type { BlobRecord, LibraryStore, Operation } from '../store/store';
import { countText } from '../ui/countText';
import { failureText } from '../ui/failureText';
import { readBackupManifest, safeRecordId, type ParsedBackup } from './backupRead';

export interface BackupMergeResult {
  added: number;
  alreadyThere: number;
  noFile: number;
  gcode: number;
  prints: number;
  collections: number;
  searches: number;
  smart: number;
  assemblies: number;
  spools: number;
  presets: number;
  settings: number;
  snapshots: number;
  failed: { name: string; reason: string }[];
  notYet: ParsedBackup['notYet'];
}

export type BackupFileImporter = (file: BackupFile) => Promise<BlobRecord>;
export type BackupProgress = (done: number, total: number) => void;
type MergeStore = Pick<LibraryStore, 'records' | 'get' | 'apply' | 'readOnlyReason'>;

function lastPart(name: string): string {
  return name.slice(name.lastIndexOf('/') + 1);
}

function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(0, dot) : name;
}

/** The listed model files by lower-cased backup id, and the sliced files likewise; a later file replaces an earlier one. */
export function groupBackupFiles(files: readonly BackupFile[]): { models: Map<string, BackupFile>; sliced: Map<string, BackupFile> } {
  const models = new Map<string, BackupFile>();
  const sliced = new Map<string, BackupFile>();
  for (const file of files) {
    const parts = file.name.split('/');
    if (parts.length === 2 && parts[0] === 'stls') {
      const key = withoutExtension(parts[1]!).toLowerCase();
      if (key !== '') models.set(key, file);
    } else if (parts.length === 3 && parts[0] === 'sidecars' && isGcodeName(parts[2]!)) {
      sliced.set(parts[1]!.toLowerCase(), file);
    }
  }
  return { models, sliced };
}

/** The changes waiting to be written in one store batch, and the records this run makes, by kind. */
class Batch {
  private operations: Operation[] = [];
  private readonly made = new Map<string, Map<string, Record<string, Json>>>();

  constructor(private readonly store: MergeStore) {}

  add(operation: Operation): void {
    this.operations.push(operation);
  }

  /** Adds a new record of the kind unless one of that id is in the library (deleted ones included) or was made in this run. */
  addNew(kind: string, id: string | null, changes: Record<string, Json>): boolean {
    if (id === null || !this.isFree(kind, id)) return false;
    this.madeOf(kind).set(id, changes);
    this.add({ kind, id, changes });
    return true;
  }

  isFree(kind: string, id: string): boolean {
    return this.store.get(kind, id) === undefined && !this.madeOf(kind).has(id);
  }

  madeOf(kind: string): Map<string, Record<string, Json>> {
    let records = this.made.get(kind);
    if (!records) this.made.set(kind, (records = new Map<string, Record<string, Json>>()));
    return records;
  }

  /** The record as the library holds it, or as this batch makes it. */
  record(kind: string, id: string): StoreRecord | undefined {
    const made = this.madeOf(kind).get(id);
    return this.store.get(kind, id) ?? (made && withChanges(emptyRecord(kind, id), made, ''));
  }

  async flush(): Promise<void> {
    if (this.operations.length === 0) return;
    const operations = this.operations;
    this.operations = [];
    await this.store.apply(operations);
  }
}

/** A result that counts nothing yet, with what the backup carries that has no place here. */
export function emptyMergeResult(notYet: ParsedBackup['notYet'] = []): BackupMergeResult {
  return {
    added: 0,
    alreadyThere: 0,
    noFile: 0,
    gcode: 0,
    prints: 0,
    collections: 0,
    searches: 0,
    smart: 0,
    assemblies: 0,
    spools: 0,
    presets: 0,
    settings: 0,
    snapshots: 0,
    failed: [],
    notYet,
  };
}

export async function mergeBackup(
  store: MergeStore,
  parsed: ParsedBackup,
  files: readonly BackupFile[],
  importFile: BackupFileImporter,
  progress: BackupProgress = () => {},
  clock: () => number = Date.now,
): Promise<BackupMergeResult> {
  if (store.readOnlyReason !== null) throw new Error(store.readOnlyReason);
  const result = emptyMergeResult(parsed.notYet);
  const batch = new Batch(store);
  const groups = groupBackupFiles(files);
  const itemBySha = new Map<string, string>();
  for (const item of allItems(store)) if (item.linkID === null && item.sha256 !== '') itemBySha.set(item.sha256, item.id);
  const itemOf = new Map<string, string>();
  const mapped = (fileID: string) => itemOf.get(fileID.toLowerCase());

  // Models: the files of those the library lacks copied several at once, taken in order.
  const total = parsed.items.length;
  const here = parsed.items.map((item) => store.get(ITEM, item.id) ?? store.get(ITEM, item.id.toLowerCase()));
  const modelFiles = parsed.items.map((item, at) => (here[at] ? undefined : groups.models.get(item.id.toLowerCase())));
  const copies = startedAhead(modelFiles.filter((file) => file !== undefined), IN_FLIGHT, importFile);
  let copied = 0;
  const slicedOf: { id: string; file: BackupFile; now: number }[] = [];
  for (const [done, item] of parsed.items.entries()) {
    progress(done, total);
    const key = item.id.toLowerCase();
    const existing = here[done];
    if (existing) {
      result.alreadyThere += 1;
      itemOf.set(key, existing.id);
      continue;
    }
    if (!modelFiles[done]) {
      result.noFile += 1;
      continue;
    }
    const copy = await copies(copied++);
    if ('error' in copy) {
      result.failed.push({ name: item.displayName, reason: failureText(copy.error, '') || 'unknown error' });
      continue;
    }
    const blob = copy.value;
    const known = itemBySha.get(blob.sha256);
    if (known !== undefined) {
      result.alreadyThere += 1;
      itemOf.set(key, known);
      continue;
    }
    const now = clock();
    const fields: Record<string, Json> = {
      displayName: item.displayName,
      originalFilename: item.originalFilename,
      sha256: blob.sha256,
      ext: blob.ext,
      byteCount: blob.size,
      importedAt: item.importedAt || isoTime(now),
      category: item.category,
      isStarred: item.isStarred,
      tags: item.tags,
      folderPaths: item.folderPaths,
      manualFolderPaths: item.manualFolderPaths,
    };
    if (item.material !== null) fields.material = item.material;
    // A safe id that another model already has (or that this run gave out) would overwrite it.
    const safe = safeRecordId(item.id);
    const id = safe !== null && batch.isFree(ITEM, safe) ? safe : crypto.randomUUID();
    batch.addNew(ITEM, id, fields);
    result.added += 1;
    itemOf.set(key, id);
    itemBySha.set(blob.sha256, id);
    const slicedFile = groups.sliced.get(key);
    if (slicedFile) slicedOf.push({ id, file: slicedFile, now });
  }
  progress(total, total);

  // The G-code files kept with the new models, copied likewise; one that fails is left out.
  const slicedCopies = startedAhead(slicedOf, IN_FLIGHT, ({ file }) => importFile(file));
  for (const [at, { id, file, now }] of slicedOf.entries()) {
    const copy = await slicedCopies(at);
    if ('error' in copy) continue;
    const sliced = copy.value;
    const slicedFile = { sha256: sliced.sha256, ext: sliced.ext, name: lastPart(file.name), byteCount: sliced.size, attachedAt: isoTime(now) };
    batch.add({ kind: ITEM, id, changes: { slicedFile } });
    result.gcode += 1;
  }

  // Prints.
  for (const print of parsed.journal) {
    const itemId = mapped(print.fileID);
    if (itemId !== undefined && batch.addNew(JOURNAL, safeRecordId(print.id), { ...print.fields, fileID: itemId })) {
      result.prints += 1;
    }
  }

  // Collections: new ones are made; every collection that is not deleted gains the backup's members.
  for (const collection of parsed.collections) {
    const id = safeRecordId(collection.id);
    if (id === null) continue;
    const record = store.get(COLLECTION, id);
    if (record && isDeleted(record)) continue;
    const members = new Set(record ? collectionView(record).itemIds : []);
    const changes: Record<string, Json> = {};
    for (const fileID of collection.fileIDs) {
      const itemId = mapped(fileID);
      if (itemId !== undefined && !members.has(itemId)) changes[`in.${itemId}`] = true;
    }
    if (!record) {
      const fields = { name: collection.name, colorHex: collection.colorHex, createdAt: collection.createdAt || isoTime(clock()), ...changes };
      if (batch.addNew(COLLECTION, id, fields)) result.collections += 1;
    } else if (Object.keys(changes).length > 0) {
      batch.add({ kind: COLLECTION, id, changes });
    }
  }

  for (const spool of parsed.spools) if (batch.addNew(SPOOL, safeRecordId(spool.id), spool.fields)) result.spools += 1;
  for (const preset of parsed.presets) if (batch.addNew(PRESET, safeRecordId(preset.id), preset.fields)) result.presets += 1;

  // The default preset, when the library has none yet.
  const defaultId = parsed.defaultPresetID === null ? null : safeRecordId(parsed.defaultPresetID);
  const hasDefault = listPresets(store).some((preset) => preset.defaultAt !== null);
  if (defaultId !== null && !hasDefault && (store.get(PRESET, defaultId) || batch.madeOf(PRESET).has(defaultId))) {
    batch.add({ kind: PRESET, id: defaultId, changes: { defaultAt: isoTime(clock()) } });
  }

  // Model settings, only for models that have none (an empty settings object counts as settings).
  const settled = new Set<string>();
  for (const { fileID, settings } of parsed.modelSettings) {
    const itemId = mapped(fileID);
    const record = itemId === undefined ? undefined : batch.record(ITEM, itemId);
    if (!record || settled.has(record.id) || readPrintSettings(fieldValue(record, 'printSettings')) !== null) continue;
    settled.add(record.id);
    batch.add({ kind: ITEM, id: record.id, changes: { printSettings: settings } });
    result.settings += 1;
  }

  // Assigned spools, only for models whose record never had one.
  const backupSpools = new Set(parsed.spools.map((spool) => safeRecordId(spool.id)));
  const assigned = new Set<string>();
  for (const { fileID, spoolID } of parsed.assignedSpools) {
    const itemId = mapped(fileID);
    const record = itemId === undefined ? undefined : batch.record(ITEM, itemId);
    const spoolId = safeRecordId(spoolID);
    if (!record || spoolId === null || assigned.has(record.id) || Object.hasOwn(record.fields, 'assignedSpoolID')) continue;
    const spool = store.get(SPOOL, spoolId);
    if (spool ? isDeleted(spool) : !backupSpools.has(spoolId)) continue;
    assigned.add(record.id);
    batch.add({ kind: ITEM, id: record.id, changes: { assignedSpoolID: spoolId } });
  }

  for (const snapshot of parsed.snapshots) {
    const itemId = mapped(snapshot.fileID);
    if (itemId !== undefined && batch.addNew(SNAPSHOT, safeRecordId(`sn-${snapshot.id}`), { ...snapshot.fields, fileID: itemId })) {
      result.snapshots += 1;
    }
  }

  if (parsed.materialCostPerKg !== null && parsed.materialCostPerKg >= 0 && store.get(SETTING, 'costs') === undefined) {
    batch.add({ kind: SETTING, id: 'costs', changes: { materialCostPerKg: parsed.materialCostPerKg } });
  }

  for (const comment of parsed.comments) {
    const itemId = mapped(comment.fileID);
    if (itemId !== undefined) batch.addNew(COMMENT, safeRecordId(`cm-${comment.id}`), { ...comment.fields, fileID: itemId });
  }

  // Reactions are turned on, never off.
  for (const flags of parsed.reactions) {
    const itemId = mapped(flags.fileID);
    if (itemId === undefined) continue;
    const current = reactionsOf(store, itemId);
    const changes: Record<string, Json> = {};
    for (const reaction of ['fire', 'check', 'warn'] as const satisfies readonly Reaction[]) {
      if (flags[reaction] && !current[reaction]) changes[`reaction.${reaction}`] = true;
    }
    if (Object.keys(changes).length > 0) batch.add({ kind: ITEM, id: itemId, changes });
  }

  const claimed = new Set<string>();
  for (const claim of parsed.claims) {
    const itemId = mapped(claim.fileID);
    const now = clock();
    if (itemId === undefined || claimed.has(itemId) || Date.parse(claim.expiresAt) <= now || activeClaim(store, itemId, now)) continue;
    claimed.add(itemId);
    batch.add({ kind: ITEM, id: itemId, changes: { claimBy: claim.by, claimAt: claim.at, claimExpiresAt: claim.expiresAt } });
  }

  // Activity, newest first, while the feed has room.
  let room = MAX_ACTIVITY - store.records(ACTIVITY).length;
  for (const entry of parsed.activity) {
    if (room <= 0) break;
    const itemId = entry.fileID === null ? undefined : mapped(entry.fileID);
    const fields = itemId === undefined ? entry.fields : { ...entry.fields, fileID: itemId };
    if (batch.addNew(ACTIVITY, safeRecordId(`act-${entry.id}`), fields)) room -= 1;
  }

  const goals = goalsOf(store);
  const goalChanges: Record<string, Json> = {};
  if (parsed.weeklyGoal > 0 && goals.weeklyGoal === 0) goalChanges.weeklyGoal = parsed.weeklyGoal;
  if (parsed.monthlyBudget > 0 && goals.monthlyBudget === 0) goalChanges.monthlyBudget = parsed.monthlyBudget;
  if (Object.keys(goalChanges).length > 0) batch.add({ kind: SETTING, id: 'goals', changes: goalChanges });

  const seen = achievementsSeenOf(store);
  const fresh = parsed.achievementsSeen.filter((id) => !seen.has(id));
  if (fresh.length > 0) batch.add({ kind: SETTING, id: 'achievements', changes: Object.fromEntries(fresh.map((id) => [`seen.${id}`, true])) });

  let searchRoom = MAX_SAVED_SEARCHES - store.records(SAVED_SEARCH).length;
  for (const search of parsed.searches) {
    if (searchRoom <= 0) break;
    if (batch.addNew(SAVED_SEARCH, safeRecordId(search.id), search.fields)) {
      searchRoom -= 1;
      result.searches += 1;
    }
  }

  for (const assembly of parsed.assemblies) {
    const fields: Record<string, Json> = { name: assembly.name, createdAt: assembly.createdAt || isoTime(clock()) };
    if (assembly.notes !== '') fields.notes = assembly.notes;
    for (const partID of assembly.partIDs) {
      const itemId = mapped(partID);
      if (itemId !== undefined) fields[`part.${itemId}`] = true;
    }
    if (batch.addNew(ASSEMBLY, safeRecordId(assembly.id), fields)) result.assemblies += 1;
  }

  for (const smart of parsed.smart) if (batch.addNew(SMART, safeRecordId(smart.id), smart.fields)) result.smart += 1;

  await batch.flush();
  return result;
}

function listed(phrases: readonly string[]): string {
  if (phrases.length <= 1) return phrases.join('');
  return `${phrases.slice(0, -1).join(', ')} and ${phrases[phrases.length - 1]}`;
}

/** The one message of what a backup brought over. */
export function backupSummary(result: BackupMergeResult): string {
  const details = (
    [
      [result.gcode, 'G-code file', 'G-code files'],
      [result.prints, 'print', 'prints'],
      [result.collections, 'collection', 'collections'],
      [result.searches, 'saved search', 'saved searches'],
      [result.smart, 'smart collection', 'smart collections'],
      [result.assemblies, 'assembly', 'assemblies'],
      [result.spools, 'spool', 'spools'],
      [result.presets, 'print preset', 'print presets'],
    ] as const
  )
    .filter(([count]) => count > 0)
    .map(([count, one, many]) => countText(count, one, many));
  if (result.settings > 0) details.push(`print settings for ${countText(result.settings, 'model', 'models')}`);
  if (result.snapshots > 0) details.push(countText(result.snapshots, 'settings snapshot', 'settings snapshots'));

  const sentences: string[] = [];
  if (result.added > 0) {
    const withDetails = details.length > 0 ? `, with ${listed(details)}` : '';
    sentences.push(`Brought over ${countText(result.added, 'model', 'models')} from the backup${withDetails}.`);
  } else if (details.length > 0) {
    sentences.push(`Brought over ${listed(details)} from the backup.`);
  }
  if (result.alreadyThere > 0) sentences.push(`${countText(result.alreadyThere, 'model was', 'models were')} already in your library.`);
  if (result.noFile > 0) {
    sentences.push(`${countText(result.noFile, 'model has', 'models have')} no file in the backup and ${result.noFile === 1 ? 'was' : 'were'} left out.`);
  }
  const [first] = result.failed;
  if (first) {
    const others = result.failed.length > 1 ? ' and others' : '';
    sentences.push(`${countText(result.failed.length, 'model', 'models')} could not be copied: ${first.name} (${first.reason})${others}.`);
  }
  if (result.notYet.length > 0) {
    const things = listed(result.notYet.map(({ label, count }) => countText(count, label, `${label}s`)));
    sentences.push(
      `Not brought over yet, because ${EDITION_NAME} has no place for them: ${things}. Open the backup again once it does; nothing is added twice.`,
    );
  }
  return sentences.length > 0 ? sentences.join(' ') : 'The backup holds no models.';
}

type BackupBridge = Pick<PlatformAdapter, 'openBackup' | 'importBackupFile'>;

/** Opens a picked or dropped backup, reads its manifest and merges it into the library. */
export async function importBackup(
  bridge: BackupBridge,
  store: LibraryStore,
  file: PickedFile,
  progress: BackupProgress = () => {},
): Promise<BackupMergeResult> {
  const opened = await bridge.openBackup(file);
  const parsed = readBackupManifest(opened.manifest);
  return mergeBackup(store, parsed, opened.files, (member) => bridge.importBackupFile(store, file, member), progress);
}
