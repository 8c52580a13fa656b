// What the library view lists: the section it shows, the filters over it, the order and the page of
// models drawn. Plain functions over the open library's lists, so the view only keeps the choices.

import type { JournalEntry } from '../printRecords/journal';
import { ASSEMBLY, type Assembly } from '../records/assemblies';
import { isModelCategory, modelCategories, type ModelCategory } from '../records/categories';
import { COLLECTION, type Collection } from '../records/collections';
import { folderListing, folderParts, isInFolder, type FolderListing } from '../records/folders';
import { resortItems, sortItems, sortOrder, type CardSize, type SortKey } from '../records/formatting';
import { modelKinds, type ItemView } from '../records/itemView';
import type { Preset } from '../records/presets';
import type { SavedSearch, SearchState } from '../records/savedSearches';
import { materialForRules, SMART, smartMatches, type SmartCollection } from '../records/smartCollections';
import { parseQuery, queryMatches, searchEntryOf, type SearchEntry } from '../search/search';
import type { LibraryStore } from '../store/store';
import { assemblyOfSection, collectionOfSection, folderOfSection, smartOfSection } from './sectionIds';

/** Models shown at first, and added by each "Show More". */
export const PAGE_SIZE = 120;

export const cardSizes = ['compact', 'normal', 'spacious'] as const satisfies readonly CardSize[];

/** The least width of a grid column for each card size, in CSS pixels. */
export const cardWidths: Readonly<Record<CardSize, number>> = { compact: 160, normal: 210, spacious: 290 };

/** What the browser edition's file field takes: every model kind, then the shared kinds. */
export const ACCEPTED_FILES = [...Object.keys(modelKinds), 'cvpack', 'cvcollection', 'cvpreset'].map((kind) => `.${kind}`).join(',');

/**
 * What the view shows: "all", "starred", "deleted", a category's name, or "folder:", "collection:",
 * "smart:" or "assembly:" followed by a folder path or a record's id.
 */
export type Section = string;

export type ShownSection =
  | { kind: 'all' | 'starred' | 'deleted' }
  | { kind: 'category'; category: ModelCategory }
  | { kind: 'folder'; parts: string[]; path: string }
  | { kind: 'collection'; collection: Collection }
  | { kind: 'smart'; smart: SmartCollection }
  | { kind: 'assembly'; assembly: Assembly };

export interface SectionRecords {
  collections: readonly Collection[];
  smart: readonly SmartCollection[];
  assemblies: readonly Assembly[];
}

/** The section read against the library's records: null for a record that is gone or a text of no section. */
export function readSection(section: Section, records: SectionRecords): ShownSection | null {
  if (section === 'all' || section === 'starred' || section === 'deleted') return { kind: section };
  if (isModelCategory(section)) return { kind: 'category', category: section };
  const folder = folderOfSection(section);
  if (folder !== null) {
    const parts = folderParts(folder.join('/'));
    return { kind: 'folder', parts, path: parts.join('/') };
  }
  const collectionId = collectionOfSection(section);
  const collection = records.collections.find((record) => record.id === collectionId);
  if (collection) return { kind: 'collection', collection };
  const smartId = smartOfSection(section);
  const smart = records.smart.find((record) => record.id === smartId);
  if (smart) return { kind: 'smart', smart };
  const assemblyId = assemblyOfSection(section);
  const assembly = records.assemblies.find((record) => record.id === assemblyId);
  return assembly ? { kind: 'assembly', assembly } : null;
}

/** The section to show: "all" in place of a folder no live model lies in, or a record that is gone. */
export function shownSection(section: Section, live: readonly ItemView[], records: SectionRecords): { section: Section; shown: ShownSection } {
  const shown = readSection(section, records);
  if (shown === null || (shown.kind === 'folder' && !live.some((item) => isInFolder(item, shown.parts)))) {
    return { section: 'all', shown: { kind: 'all' } };
  }
  return { section, shown };
}

/**
 * Whether the section names a collection, smart collection or assembly that the store holds and
 * has not deleted: the lists drawn from the store may not have it yet, a frame after it was made.
 */
export function sectionRecordInStore(section: Section, store: Pick<LibraryStore, 'get'>): boolean {
  const named: [string, string | null][] = [
    [COLLECTION, collectionOfSection(section)],
    [SMART, smartOfSection(section)],
    [ASSEMBLY, assemblyOfSection(section)],
  ];
  return named.some(([kind, id]) => {
    const record = id === null ? undefined : store.get(kind, id);
    return record !== undefined && !record.deleted?.v;
  });
}

/** The title of a section without a header of its own. */
export function sectionTitle(shown: ShownSection): string {
  switch (shown.kind) {
    case 'starred':
      return 'Starred';
    case 'deleted':
      return 'Recently Deleted';
    case 'category':
      return shown.category;
    default:
      return 'All Files';
  }
}

export interface Filters {
  search: string;
  tags: readonly string[];
  material: string | null;
}

export const NO_FILTERS: Filters = { search: '', tags: [], material: null };

export function filtersActive(filters: Filters): boolean {
  return filters.search.trim() !== '' || filters.tags.length > 0 || filters.material !== null;
}

/** The facts of a model that the rules of smart collections read beside the model itself. */
export interface RuleFacts {
  prints: ReadonlyMap<string, readonly JournalEntry[]>;
  presets: readonly Preset[];
}

export function printCountOf(prints: RuleFacts['prints'], item: Pick<ItemView, 'id'>): number {
  return prints.get(item.id)?.length ?? 0;
}

export function matchesSmart(smart: SmartCollection, item: ItemView, facts: RuleFacts): boolean {
  return smartMatches(smart, item, materialForRules(item, facts.presets), printCountOf(facts.prints, item));
}

/** The live models each smart collection matches. */
export function smartCounts(smart: readonly SmartCollection[], live: readonly ItemView[], facts: RuleFacts): Map<string, number> {
  return new Map(smart.map((record) => [record.id, live.filter((item) => matchesSmart(record, item, facts)).length]));
}

const entries = new WeakMap<ItemView, { prints: readonly JournalEntry[] | undefined; entry: SearchEntry }>();

/** The search entry of a model, made once per model view and list of prints. */
function cachedSearchEntry(item: ItemView, prints: readonly JournalEntry[] | undefined): SearchEntry {
  const kept = entries.get(item);
  if (kept && kept.prints === prints) return kept.entry;
  const entry = searchEntryOf(item, prints);
  entries.set(item, { prints, entry });
  return entry;
}

/** The folder's own models and subfolders: only for a folder section without filters. */
export function folderNodeOf(shown: ShownSection, live: readonly ItemView[], filters: Filters): FolderListing | null {
  return shown.kind === 'folder' && !filtersActive(filters) ? folderListing(live, shown.parts) : null;
}

function belongs(shown: ShownSection, folderNode: FolderListing | null, facts: RuleFacts): (item: ItemView) => boolean {
  switch (shown.kind) {
    case 'starred':
      return (item) => item.isStarred;
    case 'category':
      return (item) => item.category === shown.category;
    case 'collection':
      return (item) => shown.collection.itemIds.has(item.id);
    case 'smart':
      return (item) => matchesSmart(shown.smart, item, facts);
    case 'assembly':
      return (item) => shown.assembly.partIds.has(item.id);
    case 'folder': {
      if (folderNode === null) return (item) => isInFolder(item, shown.parts);
      const direct = new Set(folderNode.directItems);
      return (item) => direct.has(item);
    }
    default:
      return () => true;
  }
}

export interface ListInputs extends RuleFacts {
  shown: ShownSection;
  live: readonly ItemView[];
  deleted: readonly ItemView[];
  filters: Filters;
  folderNode: FolderListing | null;
  sort: SortKey;
  now?: number;
}

interface SortedList {
  sort: SortKey;
  prints: RuleFacts['prints'];
  sorted: ItemView[];
  /** The search entry of each sorted model, at its place: made at the first search. */
  entries: SearchEntry[] | null;
  /** The list this one was sorted from, while its entries can be taken over. */
  from: SortedList | null;
}

const sortedLists = new WeakMap<readonly ItemView[], SortedList>();
/** The list sorted last, which the next list of models in its order is sorted from. */
let lastSorted: { items: readonly ItemView[]; list: SortedList } | null = null;

const lastPrintOf = (prints: RuleFacts['prints']) => (item: ItemView) => prints.get(item.id)?.[0]?.timestamp ?? null;

/**
 * The models in the sort order, sorted once per list of models, order and prints: each key typed
 * in the search box only filters. A stable sort of the whole list filtered is the same as the
 * filtered models sorted. A new list of models (a change of a few) is sorted from the one before.
 */
function sortedOnce(items: readonly ItemView[], sort: SortKey, prints: RuleFacts['prints']): SortedList {
  const kept = sortedLists.get(items);
  if (kept?.sort === sort && kept.prints === prints) return kept;
  const last = lastPrintOf(prints);
  const before = lastSorted?.list.sort === sort && lastSorted.list.prints === prints ? lastSorted : null;
  const sorted = before === null ? sortItems(items, sort, last) : resortItems(before.items, before.list.sorted, items, sort, last);
  const list = { sort, prints, sorted, entries: null, from: before?.list.entries ? before.list : null };
  sortedLists.set(items, list);
  lastSorted = { items, list };
  return list;
}

/**
 * The search entries of the sorted models, in their order, made once per sorted list. Those of the
 * list it was sorted from are taken over in one walk, since the models both hold keep their order.
 */
function entriesOf(list: SortedList): SearchEntry[] {
  if (list.entries !== null) return list.entries;
  const { from, sorted, prints } = list;
  list.from = null;
  const here = from && new Set(sorted);
  let at = 0;
  list.entries = sorted.map((item) => {
    if (from !== null) {
      while (at < from.sorted.length && !here!.has(from.sorted[at]!)) at += 1;
      if (from.sorted[at] === item) return from.entries![at++]!;
    }
    return cachedSearchEntry(item, prints.get(item.id));
  });
  return list.entries;
}

/** Whether a model is kept by the section and the filters other than the search. */
function keptBy({ shown, filters, folderNode, prints, presets }: ListInputs): (item: ItemView) => boolean {
  const inSection = belongs(shown, folderNode, { prints, presets });
  return (item) => inSection(item) && filters.tags.every((tag) => item.tags.includes(tag)) && (filters.material === null || item.material === filters.material);
}

/** Every model the section and the filters keep, in the sort order. */
export function filteredList(inputs: ListInputs): ItemView[] {
  const { shown, live, deleted, filters, sort, prints, now = Date.now() } = inputs;
  const kept = keptBy(inputs);
  const query = parseQuery(filters.search.trim());
  const searching = query.operators.length > 0 || query.natural !== null || query.text !== '';
  const list = sortedOnce(shown.kind === 'deleted' ? deleted : live, sort, prints);
  const entries = searching ? entriesOf(list) : null;
  return list.sorted.filter((item, at) => kept(item) && (entries === null || queryMatches(query, entries[at]!, now)));
}

/**
 * The items with the first `count` of `compare`'s order in front, in that order, and the others
 * after them as they were given: the head of a stable sort, found in one pass.
 */
function orderedHead<T>(items: readonly T[], compare: (a: T, b: T) => number, count: number): T[] {
  if (count <= 0) return [...items];
  const head: T[] = [];
  const inHead = new Set<T>();
  for (const item of items) {
    if (head.length === count && compare(item, head[count - 1]!) >= 0) continue;
    // After the last of the head that comes before it or ties with it (ties keep their order).
    let low = 0;
    let high = head.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compare(item, head[middle]!) < 0) high = middle;
      else low = middle + 1;
    }
    head.splice(low, 0, item);
    inHead.add(item);
    if (head.length > count) inHead.delete(head.pop()!);
  }
  return [...head, ...items.filter((item) => !inHead.has(item))];
}

/**
 * The list as `filteredList` gives it with only its first `count` models in the sort order, the
 * others after them unsorted: for the first screen, which draws only the head, before the list is
 * sorted whole. With a search, or once the models have been sorted, it is `filteredList`'s.
 */
export function listHead(inputs: ListInputs, count: number): ItemView[] {
  const { shown, live, deleted, filters, sort, prints } = inputs;
  const items = shown.kind === 'deleted' ? deleted : live;
  const sorted = sortedLists.get(items);
  if (filters.search.trim() !== '' || (sorted?.sort === sort && sorted.prints === prints)) return filteredList(inputs);
  return orderedHead(items.filter(keptBy(inputs)), sortOrder(sort, lastPrintOf(prints)), count);
}

/** The materials of the live models with their counts: the most used first, then by name. */
export function materialCounts(live: readonly ItemView[]): { material: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const item of live) if (item.material !== null) counts.set(item.material, (counts.get(item.material) ?? 0) + 1);
  return [...counts]
    .map(([material, count]) => ({ material, count }))
    .sort((a, b) => b.count - a.count || a.material.localeCompare(b.material));
}

/** The tag filter with the tag taken out when it is in, else added. */
export function toggledTag(tags: readonly string[], tag: string): string[] {
  return tags.includes(tag) ? tags.filter((other) => other !== tag) : [...tags, tag];
}

/** The view's filter as a saved search keeps it. */
export function searchStateOf(section: Section, filters: Filters): SearchState {
  return {
    query: filters.search,
    category: isModelCategory(section) ? section : '',
    tags: filters.tags,
    material: filters.material ?? '',
    starred: section === 'starred',
  };
}

/** The section and filters that a saved search shows. */
export function appliedSearch(saved: SavedSearch): { section: Section; filters: Filters } {
  const section = saved.starred ? 'starred' : (modelCategories as readonly string[]).includes(saved.category) ? saved.category : 'all';
  return { section, filters: { search: saved.query, tags: [...saved.tags], material: saved.material === '' ? null : saved.material } };
}
