// Shared files: one model (.cvpack), one collection with its models (.cvcollection) or one print
// preset (.cvpreset) as a JSON text another person opens in any edition. Models travel as their
// backup description with their bytes in Base64.

import { isModelCategory } from '../records/categories';
import { newCollection, type Collection } from '../records/collections';
import { addItem } from '../records/items';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import { cleanTags } from '../records/nameGuesses';
import { addSharedPreset } from '../records/presetFile';
import { compactPrintSettings, readPrintSettings, type PrintSettings } from '../records/printSettings';
import { isoTime } from '../records/recordFields';
import { shareFileName } from '../records/shareFileNames';
import type { Json } from '../store/canonical';
import { isModelName } from '../store/modelNames';
import type { LibraryStore } from '../store/store';
import { backupId, isPortableId, manifestFile } from './backupManifest';
import { decodeBase64, encodeBase64 } from './base64';

type Entry = Record<string, unknown>;

/** One model of a collection to share, with its bytes when they could be read. */
export interface SharedModel {
  item: ItemView;
  bytes: Uint8Array | null;
}

const isObject = (value: unknown): value is Entry => typeof value === 'object' && value !== null && !Array.isArray(value);

function ms(time: string, now: number): number {
  const parsed = Date.parse(time);
  return Number.isFinite(parsed) ? parsed : now;
}

export function buildPackFile(item: ItemView, bytes: Uint8Array | null, settings: PrintSettings | null, now: number = Date.now()): string {
  const pack: Record<string, Json> = { cvpack: 1, exportedAt: isoTime(now), file: manifestFile(item, now) };
  if (bytes !== null) pack.stl = encodeBase64(bytes);
  if (settings !== null) pack.settings = compactPrintSettings(settings);
  return JSON.stringify(pack);
}

export function buildCollectionFile(collection: Collection, models: readonly SharedModel[], now: number = Date.now()): string {
  const portable = models.filter(({ item }) => isPortableId(item.id));
  return JSON.stringify({
    cvcollection: 1,
    exportedAt: isoTime(now),
    collection: {
      id: collection.id,
      name: collection.name,
      colorHex: collection.colorHex,
      fileIDs: portable.map(({ item }) => backupId(item.id)),
      createdAt: ms(collection.createdAt, now),
    },
    files: portable.map(({ item, bytes }) => (bytes === null ? { item: manifestFile(item, now) } : { item: manifestFile(item, now), stl: encodeBase64(bytes) })),
  });
}

export function packFileName(name: string): string {
  return shareFileName(name, 'model', 'cvpack');
}

export function collectionFileName(name: string): string {
  return shareFileName(name, 'collection', 'cvcollection');
}

/** The details of a shared model's description that this library takes, as one change. */
function detailChanges(entry: Entry, settings: unknown): Record<string, Json> {
  const changes: Record<string, Json> = {};
  const name = typeof entry.displayName === 'string' ? entry.displayName.trim() : '';
  if (name !== '') changes.displayName = name;
  if (isModelCategory(entry.category)) changes.category = entry.category;
  if (Array.isArray(entry.tags)) changes.tags = cleanTags(entry.tags.filter((tag): tag is string => typeof tag === 'string'));
  if (typeof entry.material === 'string' && entry.material !== '') changes.material = entry.material;
  if (entry.isStarred === true) changes.isStarred = true;
  const read = readPrintSettings(settings);
  if (read !== null) changes.printSettings = compactPrintSettings(read);
  return changes;
}

/**
 * Adds a shared model: its bytes as a blob and a model, or the model already there with the same
 * file. Answers that model as it was added (before the description's details), or null when the
 * entry carries no usable bytes; a file name that is no model kind carries none.
 */
export async function addSharedModel(
  store: LibraryStore,
  entry: Entry,
  base64: unknown,
  settings?: unknown,
  now: number = Date.now(),
): Promise<{ item: ItemView; added: boolean } | null> {
  const fileName = typeof entry.originalFilename === 'string' && entry.originalFilename !== '' ? entry.originalFilename : 'model.stl';
  const bytes = typeof base64 === 'string' && isModelName(fileName) ? decodeBase64(base64) : null;
  if (bytes === null) return null;
  const blob = await store.addBlob(bytes, fileName);
  const { item, duplicate } = await addItem(store, blob, now);
  if (duplicate) return { item, added: false };
  const changes = detailChanges(entry, settings);
  if (Object.keys(changes).length > 0) await store.put(ITEM, item.id, changes);
  return { item, added: true };
}

function modelsText(count: number, one: string, many: string): string {
  return count === 1 ? one : `${count} ${many}`;
}

async function readCollectionFile(store: LibraryStore, shared: Entry, now: number): Promise<string> {
  const files = Array.isArray(shared.files) ? shared.files.filter(isObject) : [];
  const items = new Map<string, ItemView>();
  let leftOut = 0;
  let added = 0;
  for (const file of files) {
    if (!isObject(file.item)) continue;
    const model = await addSharedModel(store, file.item, file.stl, undefined, now);
    if (model === null) {
      leftOut += 1;
      continue;
    }
    if (model.added) added += 1;
    items.set(model.item.id, model.item);
  }
  const collection = shared.collection as Entry;
  const named = typeof collection.name === 'string' ? collection.name.trim() : '';
  const made = await newCollection(store, named || 'Shared collection', [...items.values()], now);
  const sentences = [`Made the collection ${made.name} with ${modelsText(items.size, '1 model', 'models')} (${added} new).`];
  if (leftOut > 0) {
    sentences.push(`${modelsText(leftOut, '1 model came', 'models came')} without a file and ${leftOut === 1 ? 'was' : 'were'} left out.`);
  }
  return sentences.join(' ');
}

/** Adds what a shared file carries to the library and answers one message; fails with a sentence when it cannot be used. */
export async function readShareFile(store: LibraryStore, text: string, fileName: string, now: number = Date.now()): Promise<string> {
  let shared: unknown;
  try {
    shared = JSON.parse(text);
  } catch {
    shared = null;
  }
  if (!isObject(shared)) throw new Error(`${fileName} is not a Corvantile share file.`);
  if (shared.cvpack === 1 && isObject(shared.file)) {
    const model = await addSharedModel(store, shared.file, shared.stl, shared.settings, now);
    if (model === null) throw new Error(`${fileName} carries the model's details but not its file, so there is nothing to add.`);
    if (model.added) return `Added ${model.item.displayName} from ${fileName}.`;
    const current = store.get(ITEM, model.item.id);
    return `${current ? itemView(current).displayName : model.item.displayName} is already in your library.`;
  }
  if (shared.cvcollection === 1 && isObject(shared.collection)) return readCollectionFile(store, shared, now);
  if (shared.cvpreset === 1) return addSharedPreset(store, shared, fileName, now);
  throw new Error(`${fileName} is not a Corvantile share file (.cvpack, .cvcollection or .cvpreset).`);
}
