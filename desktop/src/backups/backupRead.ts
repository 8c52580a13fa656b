// Reading a backup's manifest, whichever edition wrote it: every value is checked and cleaned,
// wrong JSON types become empty instead of failing, and only the manifest as a whole is refused.

import { EDITION_NAME } from '../platform/edition';
import { failureModes } from '../printRecords/journal';
import { readBackupSpool } from '../printRecords/spools';
import { activityKinds, MAX_ACTIVITY } from '../records/activity';
import { MAX_ASSEMBLY_NAME } from '../records/assemblies';
import { isModelCategory, type ModelCategory } from '../records/categories';
import { MAX_PERSON_NAME } from '../records/claims';
import { collectionPalette, MAX_COLLECTION_NAME } from '../records/collections';
import { MAX_COMMENT } from '../records/comments';
import { MAX_DISPLAY_NAME, MAX_MATERIAL } from '../records/items';
import { cleanTags } from '../records/nameGuesses';
import { compactPrintSettings, readPrintSettings } from '../records/printSettings';
import { checkedColor } from '../records/recordFields';
import { cleanName, cutText } from '../records/recordNames';
import { MAX_SMART_NAME, smartPalette } from '../records/smartCollections';
import type { Json } from '../store/canonical';
import { cleanFolderPaths } from '../store/folderPath';
import { MANIFEST_VERSION } from './backupManifest';

type Fields = Record<string, Json>;
type Entry = Record<string, unknown>;

const MAX_LABEL = 60;
/** Notes of prints, snapshots and assemblies are cut as comments are. */
const MAX_NOTES = MAX_COMMENT;
const MAX_ACTIVITY_BY = 60;
const MAX_ACTIVITY_TEXT = 200;
const ACHIEVEMENT_ID = /^[a-z0-9_]{1,40}$/;
const SAFE_ID = /^[A-Za-z0-9][A-Za-z0-9-]{0,63}$/;

// The value readers: a wrong type reads as empty.

export function textValue(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function numberValue(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

export function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((element): element is string => typeof element === 'string') : [];
}

/** Milliseconds or a date text as an ISO time; '' for anything that is no valid date. */
export function backupTime(value: unknown): string {
  const date = typeof value === 'number' && Number.isFinite(value) ? new Date(value) : typeof value === 'string' ? new Date(value) : null;
  return date !== null && Number.isFinite(date.getTime()) ? date.toISOString() : '';
}

/** A flat [key, value, key, value…] array or an object, as key-value pairs; anything else is empty. */
export function pairList(value: unknown): [string, unknown][] {
  if (Array.isArray(value)) {
    const pairs: [string, unknown][] = [];
    for (let at = 0; at + 1 < value.length; at += 2) {
      const key: unknown = value[at];
      if (typeof key === 'string') pairs.push([key, value[at + 1]]);
    }
    return pairs;
  }
  return isObject(value) ? Object.entries(value) : [];
}

/** A backup's id as a record id of this library: other characters as "-", no leading "-", 64 characters; null when nothing usable is left. */
export function safeRecordId(id: string): string | null {
  const safe = Array.from(id.replace(/[^A-Za-z0-9-]/gu, '-').replace(/^[^A-Za-z0-9]+/, ''))
    .slice(0, 64)
    .join('');
  return SAFE_ID.test(safe) ? safe : null;
}

function isObject(value: unknown): value is Entry {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function objects(value: unknown): Entry[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function trimmed(value: unknown): string {
  return textValue(value).trim();
}

/** Trimmed and cut to `limit` UTF-16 units. */
function cut(value: unknown, limit: number): string {
  return cutText(trimmed(value), limit, 'utf16').trimEnd();
}

/** Only a number above 0. */
function positive(value: unknown): number | null {
  const number = numberValue(value);
  return number !== null && number > 0 ? number : null;
}

// The cleaned manifest.

export interface BackupItem {
  id: string;
  displayName: string;
  originalFilename: string;
  importedAt: string;
  category: ModelCategory;
  isStarred: boolean;
  tags: string[];
  material: string | null;
  folderPaths: string[];
  manualFolderPaths: string[];
}

/** A record the backup carries: its backup id and the fields it gets. */
export interface BackupRecord {
  id: string;
  fields: Fields;
}

/** A record that belongs to one model of the backup. */
export interface ModelRecord extends BackupRecord {
  fileID: string;
}

export interface BackupCollection {
  id: string;
  name: string;
  colorHex: string;
  createdAt: string;
  fileIDs: string[];
}

export interface BackupAssembly {
  id: string;
  name: string;
  notes: string;
  createdAt: string;
  partIDs: string[];
}

export interface BackupReactions {
  fileID: string;
  fire: boolean;
  check: boolean;
  warn: boolean;
}

export interface BackupClaim {
  fileID: string;
  by: string;
  at: string;
  expiresAt: string;
}

export interface BackupActivity {
  id: string;
  fileID: string | null;
  fields: Fields;
}

export interface ParsedBackup {
  items: BackupItem[];
  journal: ModelRecord[];
  collections: BackupCollection[];
  searches: BackupRecord[];
  spools: BackupRecord[];
  presets: BackupRecord[];
  defaultPresetID: string | null;
  modelSettings: { fileID: string; settings: Fields }[];
  snapshots: ModelRecord[];
  materialCostPerKg: number | null;
  assemblies: BackupAssembly[];
  smart: BackupRecord[];
  assignedSpools: { fileID: string; spoolID: string }[];
  achievementsSeen: string[];
  comments: ModelRecord[];
  reactions: BackupReactions[];
  claims: BackupClaim[];
  activity: BackupActivity[];
  weeklyGoal: number;
  monthlyBudget: number;
  /** What the backup carries that this edition has no place for yet, with how many. */
  notYet: { label: string; count: number }[];
}

function readItem(file: Entry): BackupItem[] {
  const id = textValue(file.id);
  const originalFilename = textValue(file.originalFilename);
  if (id === '' || originalFilename === '') return [];
  const material = cut(file.material, MAX_MATERIAL);
  return [
    {
      id,
      displayName: cut(file.displayName, MAX_DISPLAY_NAME) || cut(originalFilename, MAX_DISPLAY_NAME),
      originalFilename,
      importedAt: backupTime(file.importedAt),
      category: isModelCategory(file.category) ? file.category : 'Uncategorized',
      isStarred: file.isStarred === true,
      tags: cleanTags(textList(file.tags)),
      material: material === '' ? null : material,
      folderPaths: cleanFolderPaths(textList(file.folderPaths)),
      manualFolderPaths: cleanFolderPaths(textList(file.manualFolderPaths)),
    },
  ];
}

function readPrint(print: Entry): ModelRecord[] {
  const id = textValue(print.id);
  const fileID = textValue(print.fileID);
  const timestamp = backupTime(print.timestamp);
  if (id === '' || fileID === '' || timestamp === '') return [];
  const rating = numberValue(print.rating);
  const success = print.success !== false;
  const fields: Fields = {
    timestamp,
    rating: rating === null ? 0 : Math.min(5, Math.max(0, Math.round(rating))),
    success,
    note: cutText(textValue(print.note), MAX_NOTES, 'utf16'),
  };
  const materialUsed = cut(print.materialUsed, MAX_MATERIAL);
  if (materialUsed !== '') fields.materialUsed = materialUsed;
  if (!success && (failureModes as readonly unknown[]).includes(print.failureMode)) fields.failureMode = print.failureMode as string;
  for (const name of ['estimatedGrams', 'actualDurationSeconds', 'costUsd', 'soldFor'] as const) {
    const value = positive(print[name]);
    if (value !== null) fields[name] = value;
  }
  const printerID = textValue(print.printerID);
  if (printerID !== '') fields.printerID = printerID;
  return [{ id, fileID, fields }];
}

function readCollection(collection: Entry): BackupCollection[] {
  const id = textValue(collection.id);
  const name = cleanName(textValue(collection.name), MAX_COLLECTION_NAME, 'utf16');
  if (id === '' || name === '') return [];
  return [
    {
      id,
      name,
      colorHex: checkedColor(collection.colorHex, collectionPalette[0]),
      createdAt: backupTime(collection.createdAt),
      fileIDs: textList(collection.fileIDs),
    },
  ];
}

function readSearch(search: Entry): BackupRecord[] {
  const id = textValue(search.id);
  if (id === '') return [];
  const fields: Fields = {
    label: cutText(trimmed(search.label), MAX_LABEL, 'utf16'),
    query: textValue(search.query),
    category: textValue(search.category),
    tags: cleanTags(textList(search.tags)),
    material: textValue(search.material),
    starred: search.starred === true,
    createdAt: backupTime(search.createdAt),
  };
  return [{ id, fields }];
}

function readSpool(spool: Entry): BackupRecord[] {
  const id = textValue(spool.id);
  const fields = id === '' ? null : readBackupSpool(spool, backupTime);
  return fields === null ? [] : [{ id, fields }];
}

/** The stored form of print settings, or null when the value holds none. */
function settingsOf(value: unknown): Fields | null {
  const settings = readPrintSettings(value);
  return settings === null ? null : compactPrintSettings(settings);
}

function readPreset(preset: Entry): BackupRecord[] {
  const id = textValue(preset.id);
  const name = cutText(trimmed(preset.name), MAX_LABEL, 'utf16');
  if (id === '' || name === '') return [];
  return [{ id, fields: { name, settings: settingsOf(preset.settings) ?? {}, createdAt: backupTime(preset.createdAt) } }];
}

function readSnapshot(fileID: string, snapshot: Entry): ModelRecord[] {
  const id = textValue(snapshot.id);
  const settings = settingsOf(snapshot.settings);
  const timestamp = backupTime(snapshot.timestamp);
  if (id === '' || settings === null || timestamp === '') return [];
  const fields: Fields = { label: cutText(trimmed(snapshot.label), MAX_LABEL, 'utf16') || 'Snapshot', timestamp, settings };
  const notes = cut(snapshot.notes, MAX_NOTES);
  if (notes !== '') fields.notes = notes;
  return [{ id, fileID, fields }];
}

function readAssembly(assembly: Entry): BackupAssembly[] {
  const id = textValue(assembly.id);
  const name = cleanName(textValue(assembly.name), MAX_ASSEMBLY_NAME, 'utf16');
  if (id === '' || name === '') return [];
  const notes = cutText(textValue(assembly.notes), MAX_NOTES, 'utf16');
  return [{ id, name, notes, createdAt: backupTime(assembly.createdAt), partIDs: textList(assembly.partIDs) }];
}

function readSmart(smart: Entry): BackupRecord[] {
  const id = textValue(smart.id);
  const name = cleanName(textValue(smart.name), MAX_SMART_NAME, 'utf16');
  if (id === '' || name === '') return [];
  const fields: Fields = {
    name,
    colorHex: checkedColor(smart.colorHex, smartPalette[0]),
    rules: objects(smart.rules).map((rule) => ({ field: textValue(rule.field), op: textValue(rule.op), value: textValue(rule.value) })),
    conjunction: smart.conjunction === 'OR' ? 'OR' : 'AND',
    createdAt: backupTime(smart.createdAt),
  };
  return [{ id, fields }];
}

function readComment(fileID: string, comment: Entry): ModelRecord[] {
  const id = textValue(comment.id);
  const text = cutText(trimmed(comment.text), MAX_COMMENT, 'utf16');
  if (id === '' || text === '') return [];
  const fields: Fields = {
    by: cutText(textValue(comment.by), MAX_PERSON_NAME, 'utf16') || 'Someone',
    text,
    timestamp: backupTime(comment.timestamp),
  };
  const edited = backupTime(comment.edited);
  if (edited !== '') fields.edited = edited;
  return [{ id, fileID, fields }];
}

function readClaim(fileID: string, claim: unknown): BackupClaim[] {
  if (!isObject(claim)) return [];
  const by = cutText(textValue(claim.by), MAX_PERSON_NAME, 'utf16');
  const at = backupTime(claim.at);
  const expiresAt = backupTime(claim.expiresAt);
  return by === '' || at === '' || expiresAt === '' ? [] : [{ fileID, by, at, expiresAt }];
}

function readActivity(entry: Entry): BackupActivity[] {
  const id = textValue(entry.id);
  const timestamp = backupTime(entry.timestamp);
  const kind = textValue(entry.kind);
  if (id === '' || timestamp === '' || !Object.hasOwn(activityKinds, kind)) return [];
  const fields: Fields = { kind, timestamp, by: cutText(textValue(entry.by), MAX_ACTIVITY_BY, 'utf16') || 'Mac' };
  for (const name of ['fileName', 'detail'] as const) {
    const text = cutText(textValue(entry[name]), MAX_ACTIVITY_TEXT, 'utf16');
    if (text !== '') fields[name] = text;
  }
  return [{ id, fileID: textValue(entry.fileID) || null, fields }];
}

function newestFirst(a: BackupActivity, b: BackupActivity): number {
  const [at, bt] = [a.fields.timestamp as string, b.fields.timestamp as string];
  return at < bt ? 1 : at > bt ? -1 : 0;
}

function countOf(label: string, value: unknown): { label: string; count: number }[] {
  return Array.isArray(value) && value.length > 0 ? [{ label, count: value.length }] : [];
}

function parsedPrinting(printing: Entry, items: BackupItem[]): ParsedBackup {
  const perModel = <T>(value: unknown, read: (fileID: string, entry: Entry) => T[]) =>
    pairList(value).flatMap(([fileID, list]) => objects(list).flatMap((entry) => read(fileID, entry)));
  const weeklyGoal = numberValue(printing.weeklyGoal);
  const monthlyBudget = numberValue(printing.monthlyBudget);
  return {
    items,
    journal: objects(printing.journal).flatMap(readPrint),
    collections: objects(printing.collections).flatMap(readCollection),
    searches: objects(printing.savedSearches).flatMap(readSearch),
    spools: objects(printing.spools).flatMap(readSpool),
    presets: objects(printing.presets).flatMap(readPreset),
    defaultPresetID: textValue(printing.defaultPresetID) || null,
    modelSettings: pairList(printing.fileSettings).flatMap(([fileID, value]) => {
      const settings = settingsOf(value);
      return settings === null ? [] : [{ fileID, settings }];
    }),
    snapshots: perModel(printing.fileVersions, readSnapshot),
    materialCostPerKg: numberValue(printing.materialCostPerKg),
    assemblies: objects(printing.assemblies).flatMap(readAssembly),
    smart: objects(printing.smartCollections).flatMap(readSmart),
    assignedSpools: pairList(printing.assignedSpools).flatMap(([fileID, spoolID]) =>
      typeof spoolID === 'string' && spoolID !== '' ? [{ fileID, spoolID }] : [],
    ),
    achievementsSeen: textList(printing.achievementsSeen).filter((id) => ACHIEVEMENT_ID.test(id)),
    comments: perModel(printing.fileComments, readComment),
    reactions: pairList(printing.fileReactions).flatMap(([fileID, flags]) =>
      isObject(flags) ? [{ fileID, fire: flags.fire === true, check: flags.check === true, warn: flags.warn === true }] : [],
    ),
    claims: pairList(printing.claims).flatMap(([fileID, claim]) => readClaim(fileID, claim)),
    activity: objects(printing.activity).flatMap(readActivity).sort(newestFirst).slice(0, MAX_ACTIVITY),
    weeklyGoal: weeklyGoal === null ? 0 : Math.max(0, Math.round(weeklyGoal)),
    monthlyBudget: monthlyBudget === null ? 0 : Math.max(0, monthlyBudget),
    notYet: [...countOf('printer', printing.printers), ...countOf('maintenance record', printing.maintenanceLogs)],
  };
}

/** The cleaned manifest; fails with the sentence for a text that is no backup this edition reads. */
export function readBackupManifest(text: string): ParsedBackup {
  let manifest: unknown;
  try {
    manifest = JSON.parse(text);
  } catch {
    throw new Error("This backup's list of models could not be read. The file may be damaged.");
  }
  if (!isObject(manifest)) throw new Error('This file is not a Corvantile backup.');
  const { version } = manifest;
  if (typeof version === 'number' && version > MANIFEST_VERSION) {
    throw new Error(`This backup was made by a newer version of Corvantile (format ${version}). Update this app and open it again.`);
  }
  if (!Array.isArray(manifest.files)) throw new Error('This file is not a Corvantile backup.');
  if (version !== MANIFEST_VERSION) throw new Error(`This backup is in an older format that ${EDITION_NAME} does not read.`);
  const items = objects(manifest.files).flatMap(readItem);
  return parsedPrinting(isObject(manifest.printing) ? manifest.printing : {}, items);
}
