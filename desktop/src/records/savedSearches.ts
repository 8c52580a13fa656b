// Saved searches (records of kind "search"): a named snapshot of the search box with the view's
// category, tag and material filters and the starred section. Never edited; deleted by its marker.

import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { fieldValue, isoTime, textOf } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName } from './recordNames';

export const SAVED_SEARCH = 'search';
export const MAX_SAVED_SEARCHES = 20;
const MAX_LABEL = 60;

/** What the library view filters by, and what a saved search keeps. */
export interface SearchState {
  query: string;
  /** A category's name, or empty. */
  category: string;
  tags: readonly string[];
  /** Empty for none. */
  material: string;
  starred: boolean;
}

export interface SavedSearch extends SearchState {
  id: string;
  label: string;
  tags: string[];
  createdAt: string;
}

type SearchStore = Pick<LibraryStore, 'records' | 'put' | 'setDeleted'>;

export function savedSearchFromRecord(record: StoreRecord): SavedSearch {
  const v = (name: string) => fieldValue(record, name);
  const query = textOf(v('query'));
  const tags = v('tags');
  return {
    id: record.id,
    label: textOf(v('label')) || query || 'Saved search',
    query,
    category: textOf(v('category')),
    tags: Array.isArray(tags) ? tags.filter((tag): tag is string => typeof tag === 'string') : [],
    material: textOf(v('material')),
    starred: v('starred') === true,
    createdAt: textOf(v('createdAt')),
  };
}

/** Newest first by `createdAt` as text, ties by id. */
export function savedSearchesOf(store: Pick<LibraryStore, 'records'>): SavedSearch[] {
  const newestFirst = (a: SavedSearch, b: SavedSearch) =>
    a.createdAt === b.createdAt ? (a.id < b.id ? 1 : a.id > b.id ? -1 : 0) : a.createdAt < b.createdAt ? 1 : -1;
  return store.records(SAVED_SEARCH).map(savedSearchFromRecord).sort(newestFirst);
}

/** Whether the state filters anything, and so can be saved. */
export function hasFilter(state: SearchState): boolean {
  return state.query.trim() !== '' || state.category !== '' || state.tags.length > 0 || state.material !== '' || state.starred;
}

function sameTags(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  const sortedB = [...b].sort();
  return [...a].sort().every((tag, at) => tag === sortedB[at]);
}

/** The same filters; tags in any order, repeats counted. */
export function sameSearch(a: SearchState, b: SearchState): boolean {
  return (
    a.query.trim() === b.query.trim() &&
    a.category === b.category &&
    a.material === b.material &&
    a.starred === b.starred &&
    sameTags(a.tags, b.tags)
  );
}

export async function saveSearch(store: SearchStore, name: string, state: SearchState, now: number = Date.now()): Promise<SavedSearch> {
  const label = cleanName(name, MAX_LABEL, 'utf16');
  if (label === '') throw new Error('A saved search needs a name.');
  if (!hasFilter(state)) throw new Error('Search or filter first, then save.');
  if (store.records(SAVED_SEARCH).length >= MAX_SAVED_SEARCHES) {
    throw new Error('A library keeps up to 20 saved searches. Remove one first.');
  }
  const record = await store.put(SAVED_SEARCH, newRecordId('ss', now), {
    label,
    query: state.query.trim(),
    category: state.category,
    tags: [...state.tags],
    material: state.material,
    starred: state.starred,
    createdAt: isoTime(now),
  });
  return savedSearchFromRecord(record);
}

export async function deleteSavedSearch(store: SearchStore, search: Pick<SavedSearch, 'id'>): Promise<void> {
  await store.setDeleted(SAVED_SEARCH, search.id, true);
}
