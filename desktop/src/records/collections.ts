// Collections: named, coloured sets of models the user put together. Each member is its own
// boolean field ("in." + item id), so additions made at once on two computers both survive a merge.

import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { cachedView, checkedColor, fieldValue, idsMarkedTrue, isoTime, membershipChanges, textOf, textOr } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, compareNames } from './recordNames';

export const COLLECTION = 'collection';

export const collectionPalette = ['#38bdf8', '#a78bfa', '#4ade80', '#f43f5e', '#fbbf24', '#22d3ee', '#fb923c', '#c084fc'] as const;

const MEMBER = 'in.';
export const MAX_COLLECTION_NAME = 80;

export interface Collection {
  id: string;
  name: string;
  colorHex: string;
  createdAt: string;
  itemIds: ReadonlySet<string>;
}

type CollectionStore = Pick<LibraryStore, 'records' | 'get' | 'put' | 'setDeleted'>;

export const collectionView = cachedView(
  (record: StoreRecord): Collection => ({
    id: record.id,
    name: textOr(fieldValue(record, 'name'), 'Untitled collection'),
    colorHex: checkedColor(fieldValue(record, 'colorHex'), collectionPalette[0]),
    createdAt: textOf(fieldValue(record, 'createdAt')),
    itemIds: idsMarkedTrue(record, MEMBER),
  }),
);

/** The live collections by name. */
export function collectionsOf(store: Pick<LibraryStore, 'records'>): Collection[] {
  return store
    .records(COLLECTION)
    .map(collectionView)
    .sort((a, b) => compareNames(a.name, b.name));
}

function collectionName(text: string): string {
  const name = cleanName(text, MAX_COLLECTION_NAME, 'utf16');
  if (name === '') throw new Error('A collection needs a name.');
  return name;
}

/** The collection as stored now, which may hold members another computer added since it was read. */
function current(store: Pick<LibraryStore, 'get'>, collection: Collection): Collection {
  const record = store.get(COLLECTION, collection.id);
  return record ? collectionView(record) : collection;
}

/** A new collection of the given models, coloured by the next palette colour, in one batch. */
export async function newCollection(
  store: CollectionStore,
  nameText: string,
  items: readonly { id: string }[],
  now: number = Date.now(),
): Promise<Collection> {
  const name = collectionName(nameText);
  const colorHex = collectionPalette[store.records(COLLECTION).length % collectionPalette.length]!;
  const members = membershipChanges(MEMBER, new Set(), items.map((item) => item.id), true);
  const record = await store.put(COLLECTION, newRecordId('col', now), { name, colorHex, createdAt: isoTime(now), ...members });
  return collectionView(record);
}

export async function renameCollection(store: CollectionStore, collection: Collection, nameText: string): Promise<void> {
  const name = collectionName(nameText);
  if (name !== current(store, collection).name) await store.put(COLLECTION, collection.id, { name });
}

/** Marks the collection deleted; its models and their other collections stay. */
export async function deleteCollection(store: CollectionStore, collection: Collection): Promise<void> {
  await store.setDeleted(COLLECTION, collection.id, true);
}

/** Puts the models in (or takes them out), writing only those whose membership differs; answers how many. */
export async function setInCollection(
  store: CollectionStore,
  collection: Collection,
  items: readonly { id: string }[],
  isIn: boolean,
): Promise<number> {
  const changes = membershipChanges(MEMBER, current(store, collection).itemIds, new Set(items.map((item) => item.id)), isIn);
  const count = Object.keys(changes).length;
  if (count > 0) await store.put(COLLECTION, collection.id, changes);
  return count;
}
