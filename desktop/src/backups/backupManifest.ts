// Writing a backup: the manifest that carries the library's records to the other editions, the
// files packed beside it, and the suggested file name. Times are milliseconds, models are named by
// their item id in upper case, and lists keyed by model are flat key-value arrays.

import { EDITION_NAME, WRITTEN_BY } from '../platform/edition';
import type { BackupEntry } from '../platform/types';
import { journalEntries, type JournalEntry } from '../printRecords/journal';
import { achievementsSeenOf, costsOf, goalsOf, type Goals } from '../printRecords/librarySettings';
import { SNAPSHOT, snapshotFromRecord, type Snapshot } from '../printRecords/snapshots';
import { spoolsOf, type SpoolView } from '../printRecords/spools';
import { listActivity, type ActivityEntry } from '../records/activity';
import { assembliesOf, type Assembly } from '../records/assemblies';
import { activeClaim, type Claim } from '../records/claims';
import { collectionsOf, type Collection } from '../records/collections';
import { allComments, type Comment } from '../records/comments';
import { allItems, type ItemView } from '../records/itemView';
import { defaultPreset, listPresets, type Preset } from '../records/presets';
import { compactPrintSettings } from '../records/printSettings';
import { reactionsOf, type Reactions } from '../records/reactions';
import { savedSearchesOf, type SavedSearch } from '../records/savedSearches';
import { smartCollectionsOf, type SmartCollection } from '../records/smartCollections';
import type { Json } from '../store/canonical';
import { MODEL_KINDS } from '../store/modelNames';
import type { LibraryStore } from '../store/store';

export const MANIFEST_VERSION = 2;

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const NUMBERED_ID = /^(sc|ss)-(\d+)$/;

/** What a backup is made of: the records of one library as their views read them. */
export interface BackupInput {
  items: readonly ItemView[];
  journal: readonly JournalEntry[];
  spools: readonly SpoolView[];
  presets: readonly Preset[];
  defaultPresetId: string | null;
  collections: readonly Collection[];
  smart: readonly SmartCollection[];
  assemblies: readonly Assembly[];
  searches: readonly SavedSearch[];
  snapshots: readonly Snapshot[];
  materialCostPerKg: number;
  achievementsSeen: Iterable<string>;
  goals: Goals;
  activity: readonly ActivityEntry[];
  comments: readonly Comment[];
  reactions: ReadonlyMap<string, Reactions>;
  claims: ReadonlyMap<string, Claim>;
  now: number;
}

export interface BuiltBackup {
  manifest: string;
  entries: BackupEntry[];
  /** Items left out because the other editions cannot read their ids. */
  skipped: number;
}

/** An id the other editions read: a UUID, in either case. */
export function isPortableId(id: string): boolean {
  return UUID.test(id);
}

export function backupId(itemId: string): string {
  return itemId.toUpperCase();
}

/** "corvantile-backup-2025-03-07.cvbackup", by the local date. */
export function backupFileName(now: number): string {
  const date = new Date(now);
  const two = (n: number) => String(n).padStart(2, '0');
  return `corvantile-backup-${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}.cvbackup`;
}

/** A stored ISO time in milliseconds; a missing or unreadable one is `now`. */
function ms(time: string | null | undefined, now: number): number {
  const parsed = time ? Date.parse(time) : NaN;
  return Number.isFinite(parsed) ? parsed : now;
}

/**
 * The kind a model is packed as: the extension of its original file name when that is a model
 * kind, else its `ext`, else "stl". A name such as "Benchy 1.5" keeps the model's own kind, so no
 * model is packed under a name the readers pass over.
 */
export function packedExtension(item: Pick<ItemView, 'originalFilename' | 'ext'>): string {
  const dot = item.originalFilename.lastIndexOf('.');
  const named = dot > 0 ? item.originalFilename.slice(dot + 1).toLowerCase() : '';
  if (MODEL_KINDS.includes(named)) return named;
  return item.ext || 'stl';
}

/** A model's description, as backups and shared files carry it. */
export function manifestFile(item: ItemView, now: number): Record<string, Json> {
  const id = backupId(item.id);
  const extension = packedExtension(item);
  const file: Record<string, Json> = {
    id,
    displayName: item.displayName,
    originalFilename: item.originalFilename || `${item.displayName}.${extension}`,
    relativeContentPath: `Contents/${id}.${extension}`,
    byteCount: item.byteCount,
    sha256: item.sha256,
    importedAt: ms(item.importedAt, now),
    modifiedAt: ms(item.modifiedAt, now),
    category: item.category,
    isStarred: item.isStarred,
    tags: [...item.tags],
    folderPaths: [...item.folderPaths],
    manualFolderPaths: [...item.manualFolderPaths],
    storesOwnedCopy: true,
  };
  if (item.material !== null) file.material = item.material;
  return file;
}

/** Values grouped by key in the order keys first appear, as a flat [key, value, key, value…] list. */
function pairList<T>(values: readonly T[], keyOf: (value: T) => string, valueOf: (group: T[]) => Json): Json[] {
  const groups = new Map<string, T[]>();
  for (const value of values) {
    const key = keyOf(value);
    const group = groups.get(key);
    if (group) group.push(value);
    else groups.set(key, [value]);
  }
  return [...groups].flatMap(([key, group]) => [key, valueOf(group)]);
}

function withoutPrefix(id: string, prefix: string): string {
  return id.startsWith(prefix) ? id.slice(prefix.length) : id;
}

/** "sc-12" is written "sc_12"; any other id as stored. */
function numberedId(id: string): string {
  return id.replace(NUMBERED_ID, '$1_$2');
}

function spoolEntry(spool: SpoolView, now: number): Record<string, Json> {
  const entry: Record<string, Json> = {
    id: spool.id,
    brand: spool.brand,
    material: spool.material,
    color: spool.color,
    colorName: spool.colorName,
    totalWeightG: spool.totalWeightG,
    usedWeightG: Math.round(spool.usedWeightG * 10) / 10,
    createdAt: ms(spool.createdAt, now),
    isEmpty: spool.isEmpty,
  };
  if (spool.notes !== '') entry.notes = spool.notes;
  if (spool.openedAt !== null) entry.openedAt = ms(spool.openedAt, now);
  if (spool.emptyAt !== null) entry.emptyAt = ms(spool.emptyAt, now);
  if (spool.initialWeightG !== null) entry.initialWeightG = spool.initialWeightG;
  if (spool.spoolmanID !== null) entry.spoolmanID = spool.spoolmanID;
  if (spool.code !== null) entry.code = spool.code;
  return entry;
}

function printEntry(print: JournalEntry, now: number): Record<string, Json> {
  const entry: Record<string, Json> = {
    id: print.id,
    fileID: backupId(print.fileID),
    timestamp: ms(print.timestamp, now),
    rating: print.rating,
    success: print.success,
    note: print.note,
  };
  if (print.materialUsed !== null) entry.materialUsed = print.materialUsed;
  if (print.estimatedGrams !== null) entry.estimatedGrams = print.estimatedGrams;
  if (print.costUsd !== null) entry.costUsd = print.costUsd;
  if (print.failureMode !== null) entry.failureMode = print.failureMode;
  if (print.actualDurationSeconds !== null) entry.actualDurationSeconds = Math.round(print.actualDurationSeconds);
  if (print.soldFor !== null) entry.soldFor = print.soldFor;
  return entry;
}

function snapshotEntry(snapshot: Snapshot, now: number): Record<string, Json> {
  const entry: Record<string, Json> = {
    id: withoutPrefix(snapshot.id, 'sn-'),
    fileID: backupId(snapshot.fileID),
    label: snapshot.label,
    timestamp: ms(snapshot.timestamp, now),
    by: WRITTEN_BY,
    settings: compactPrintSettings(snapshot.settings),
  };
  if (snapshot.notes !== '') entry.notes = snapshot.notes;
  return entry;
}

function activityEntry(activity: ActivityEntry, kept: ReadonlySet<string>, now: number): Record<string, Json> {
  const entry: Record<string, Json> = {
    id: withoutPrefix(activity.id, 'act-'),
    timestamp: ms(activity.timestamp, now),
    kind: activity.kind,
    by: activity.by,
  };
  if (activity.fileID !== null && kept.has(activity.fileID)) entry.fileID = backupId(activity.fileID);
  if (activity.fileName !== null) entry.fileName = activity.fileName;
  if (activity.detail !== null) entry.detail = activity.detail;
  return entry;
}

function commentEntry(comment: Comment, now: number): Record<string, Json> {
  const entry: Record<string, Json> = {
    id: withoutPrefix(comment.id, 'cm-'),
    fileID: backupId(comment.fileID),
    by: comment.by,
    text: comment.text,
    timestamp: ms(comment.timestamp, now),
  };
  if (comment.edited !== null) entry.edited = ms(comment.edited, now);
  return entry;
}

function memberIds(ids: ReadonlySet<string>, kept: ReadonlySet<string>): string[] {
  return [...ids].filter((id) => kept.has(id)).map(backupId);
}

/** The entries of a map whose key is a backed-up model, in the order of the kept items. */
function keptPairs<T>(items: readonly ItemView[], map: ReadonlyMap<string, T>, valueOf: (value: T) => Json | null): Json[] {
  return items.flatMap((item) => {
    const value = map.get(item.id);
    const written = value === undefined ? null : valueOf(value);
    return written === null ? [] : [backupId(item.id), written];
  });
}

function packEntries(items: readonly ItemView[]): BackupEntry[] {
  return items.flatMap((item): BackupEntry[] => {
    const id = backupId(item.id);
    const model: BackupEntry = { kind: 'model', name: `stls/${id}.${packedExtension(item)}`, item };
    const sliced = item.slicedFile;
    if (!sliced) return [model];
    const name = `sidecars/${id}/${sliced.name.replaceAll('/', '_')}`;
    return [model, { kind: 'sliced', name, sha256: sliced.sha256, ext: sliced.ext }];
  });
}

export function buildBackupManifest(input: BackupInput): BuiltBackup {
  const { now } = input;
  const items = input.items.filter((item) => isPortableId(item.id));
  const kept = new Set(items.map((item) => item.id));
  const ofKept = <T extends { fileID: string }>(values: readonly T[]) => values.filter((value) => kept.has(value.fileID));
  const prints = ofKept(input.journal);
  const byId = (value: { fileID: string }) => backupId(value.fileID);

  const printing: Record<string, Json> = {
    version: 1,
    printers: [],
    spools: input.spools.map((spool) => spoolEntry(spool, now)),
    presets: input.presets.map((preset) => ({
      id: preset.id,
      name: preset.name,
      settings: compactPrintSettings(preset.settings),
      createdAt: ms(preset.createdAt, now),
    })),
  };
  if (input.defaultPresetId !== null) printing.defaultPresetID = input.defaultPresetId;
  Object.assign(printing, {
    journal: prints.map((print) => printEntry(print, now)),
    printCount: pairList(prints, byId, (group) => group.length),
    printHistory: pairList(prints, byId, (group) => Math.max(...group.map((print) => ms(print.timestamp, now)))),
    fileSettings: items.flatMap((item) => (item.printSettings ? [backupId(item.id), compactPrintSettings(item.printSettings)] : [])),
    assignedSpools: items.flatMap((item) => (item.assignedSpoolID !== null ? [backupId(item.id), item.assignedSpoolID] : [])),
    fileVersions: pairList(ofKept(input.snapshots), byId, (group) => group.map((snapshot) => snapshotEntry(snapshot, now))),
    materialCostPerKg: input.materialCostPerKg,
    achievementsSeen: [...input.achievementsSeen].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    activity: input.activity.map((entry) => activityEntry(entry, kept, now)),
    fileComments: pairList(ofKept(input.comments), byId, (group) => group.map((comment) => commentEntry(comment, now))),
    fileReactions: keptPairs(items, input.reactions, (flags) =>
      flags.fire || flags.warn || flags.check ? { fire: flags.fire, warn: flags.warn, check: flags.check } : null,
    ),
    claims: keptPairs(items, input.claims, (claim) => ({ by: claim.by, at: ms(claim.at, now), expiresAt: ms(claim.expiresAt, now) })),
    weeklyGoal: input.goals.weeklyGoal,
    monthlyBudget: input.goals.monthlyBudget,
    collections: input.collections.map((collection) => ({
      id: collection.id,
      name: collection.name,
      colorHex: collection.colorHex,
      fileIDs: memberIds(collection.itemIds, kept),
      createdAt: ms(collection.createdAt, now),
    })),
    smartCollections: input.smart.map((smart) => ({
      id: numberedId(smart.id),
      name: smart.name,
      colorHex: smart.colorHex,
      conjunction: smart.conjunction,
      createdAt: ms(smart.createdAt, now),
      rules: smart.rules.map((rule, at) => ({ id: `${smart.id}-rule-${at + 1}`, field: rule.field, op: rule.op, value: rule.value })),
    })),
    assemblies: input.assemblies.map((assembly) => {
      const entry: Record<string, Json> = {
        id: assembly.id,
        name: assembly.name,
        partIDs: memberIds(assembly.partIds, kept),
        createdAt: ms(assembly.createdAt, now),
      };
      if (assembly.notes !== '') entry.notes = assembly.notes;
      return entry;
    }),
    savedSearches: input.searches.map((search) => ({
      id: numberedId(search.id),
      label: search.label,
      query: search.query,
      category: search.category,
      tags: [...search.tags],
      material: search.material,
      starred: search.starred,
      createdAt: ms(search.createdAt, now),
    })),
  });

  const manifest = {
    version: MANIFEST_VERSION,
    exportedAt: now,
    app: EDITION_NAME,
    files: items.map((item) => manifestFile(item, now)),
    printing,
  };
  return { manifest: JSON.stringify(manifest), entries: packEntries(items), skipped: input.items.length - items.length };
}

/** Everything of an open library that a backup carries, read from its store. */
export function backupInputOf(store: Pick<LibraryStore, 'records' | 'get'>, now: number = Date.now()): BackupInput {
  const items = allItems(store);
  const presets = listPresets(store);
  const reactions = new Map<string, Reactions>();
  const claims = new Map<string, Claim>();
  for (const item of items) {
    reactions.set(item.id, reactionsOf(store, item.id));
    const claim = activeClaim(store, item.id, now);
    if (claim) claims.set(item.id, claim);
  }
  return {
    items,
    journal: journalEntries(store),
    spools: spoolsOf(store),
    presets,
    defaultPresetId: defaultPreset(presets)?.id ?? null,
    collections: collectionsOf(store),
    smart: smartCollectionsOf(store),
    assemblies: assembliesOf(store),
    searches: savedSearchesOf(store),
    snapshots: store.records(SNAPSHOT).map(snapshotFromRecord),
    materialCostPerKg: costsOf(store).materialCostPerKg,
    achievementsSeen: achievementsSeenOf(store),
    goals: goalsOf(store),
    activity: listActivity(store),
    comments: allComments(store),
    reactions,
    claims,
    now,
  };
}
