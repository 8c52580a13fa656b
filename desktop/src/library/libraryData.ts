// The lists every view of the open library shows, derived from the store's records. A change notice
// rebuilds only the lists of the kinds it names, so a view that compares a list sees no change
// where there was none, and an empty notice rebuilds nothing.

import { JOURNAL, journalEntries, printsByModel, type JournalEntry } from '../printRecords/journal';
import { achievementsSeenOf, costsOf, goalsOf, SETTING, spoolmanOf, type Costs, type Goals, type SpoolmanSettings } from '../printRecords/librarySettings';
import { listPrinters, PRINTER, type PrinterView } from '../printRecords/printers';
import { SPOOL, spoolsOf, type SpoolView } from '../printRecords/spools';
import { ACTIVITY, listActivity, type ActivityEntry } from '../records/activity';
import { ASSEMBLY, assembliesOf, type Assembly } from '../records/assemblies';
import { COLLECTION, collectionsOf, type Collection } from '../records/collections';
import { allItems, ITEM, type ItemView } from '../records/itemView';
import { allLinks, LINK, type LinkView } from '../records/links';
import { listPresets, PRESET, type Preset } from '../records/presets';
import { recentlyDeleted } from '../records/recentlyDeleted';
import { SAVED_SEARCH, savedSearchesOf, type SavedSearch } from '../records/savedSearches';
import { SMART, smartCollectionsOf, type SmartCollection } from '../records/smartCollections';
import type { StoreRecord } from '../store/record';
import type { LibraryStore, StoreChange } from '../store/store';
import { noteStep } from '../ui/timeline';

export interface LibraryData {
  /** The items not deleted. */
  live: ItemView[];
  /** The items in Recently Deleted: deleted and not purged. */
  deleted: ItemView[];
  collections: Collection[];
  /** The print journal's entries that name a model, newest first. */
  journal: JournalEntry[];
  /** The entries of `journal` by the model they name. */
  prints: Map<string, JournalEntry[]>;
  savedSearches: SavedSearch[];
  spools: SpoolView[];
  presets: Preset[];
  links: LinkView[];
  costs: Costs;
  printers: PrinterView[];
  smart: SmartCollection[];
  assemblies: Assembly[];
  achievementsSeen: Set<string>;
  goals: Goals;
  spoolman: SpoolmanSettings;
  activity: ActivityEntry[];
}

export type DataStore = Pick<LibraryStore, 'records' | 'deletedRecords' | 'get'>;

type Builder<Member> = { kind: string; build: (store: DataStore, journal: JournalEntry[]) => Member };
type Builders = { [Member in keyof LibraryData]: Builder<LibraryData[Member]> };

/** Each member with the record kind it is read from; `journal` is built first and `prints` from it. */
const builders: Builders = {
  live: { kind: ITEM, build: allItems },
  deleted: { kind: ITEM, build: recentlyDeleted },
  collections: { kind: COLLECTION, build: collectionsOf },
  journal: { kind: JOURNAL, build: journalEntries },
  prints: { kind: JOURNAL, build: (_, journal) => printsByModel(journal) },
  savedSearches: { kind: SAVED_SEARCH, build: savedSearchesOf },
  spools: { kind: SPOOL, build: spoolsOf },
  presets: { kind: PRESET, build: listPresets },
  links: { kind: LINK, build: allLinks },
  costs: { kind: SETTING, build: costsOf },
  printers: { kind: PRINTER, build: listPrinters },
  smart: { kind: SMART, build: smartCollectionsOf },
  assemblies: { kind: ASSEMBLY, build: assembliesOf },
  achievementsSeen: { kind: SETTING, build: achievementsSeenOf },
  goals: { kind: SETTING, build: goalsOf },
  spoolman: { kind: SETTING, build: spoolmanOf },
  activity: { kind: ACTIVITY, build: listActivity },
};

const members = Object.keys(builders) as (keyof LibraryData)[];
const dataKinds = [...new Set(members.map((member) => builders[member].kind))];

/** The given members built anew: the journal first, when it is one of them, and the others from it. */
function rebuilt(store: DataStore, journalBefore: JournalEntry[], stale: readonly (keyof LibraryData)[]): Partial<LibraryData> {
  const journal = stale.includes('journal') ? builders.journal.build(store, journalBefore) : journalBefore;
  return Object.fromEntries(stale.map((member) => [member, member === 'journal' ? journal : builders[member].build(store, journal)]));
}

export function deriveLibraryData(store: DataStore): LibraryData {
  const start = performance.now();
  const data = rebuilt(store, [], members) as LibraryData;
  noteStep('library: derive', start);
  return data;
}

/** The data after a change of the given kinds: the same object when it reads none of them, else with the members of those kinds rebuilt. */
export function updateLibraryData(previous: LibraryData, store: DataStore, changedKinds: ReadonlySet<string> | ReadonlyMap<string, unknown>): LibraryData {
  const stale = members.filter((member) => changedKinds.has(builders[member].kind));
  if (stale.length === 0) return previous;
  const start = performance.now();
  const data = { ...previous, ...rebuilt(store, previous.journal, stale) };
  noteStep('library: update', start);
  return data;
}

/** Every record of the kinds the data reads, deleted ones too, as the store holds them now. */
function recordsNow(store: DataStore): Map<string, StoreRecord[]> {
  return new Map(dataKinds.map((kind) => [kind, [...store.records(kind), ...store.deletedRecords(kind)]]));
}

/** The kinds whose records are no longer the same objects; unchanged records keep their objects across loads. */
function kindsChangedSince(seen: Map<string, StoreRecord[]>, store: DataStore): Set<string> {
  const changed = new Set<string>();
  for (const [kind, now] of recordsNow(store)) {
    const before = seen.get(kind)!;
    if (now.length !== before.length || now.some((record, at) => record !== before[at])) changed.add(kind);
  }
  return changed;
}

export interface LibraryDataWatch {
  /** The data as of the last change notice: the same object between notices. */
  current: () => LibraryData;
  /** Follows the store's notices while there is a listener; answers how to stop. */
  subscribe: (listener: () => void) => () => void;
}

/** When the lists are rebuilt after change notices: at once, or once for all notices of a frame. */
export type RebuildSchedule = (rebuild: () => void) => void;

const atOnce: RebuildSchedule = (rebuild) => rebuild();
export const onceAFrame: RebuildSchedule = (rebuild) => void requestAnimationFrame(() => rebuild());

/**
 * The derived data of one store, kept up to date while someone listens. Changes made while nobody
 * listened (between a view's first drawing and its subscription) are found when the first listener
 * comes, by the records' objects. The kinds named by notices that come before a scheduled rebuild
 * are gathered into that one rebuild.
 */
export function watchLibraryData(
  store: Pick<LibraryStore, 'records' | 'deletedRecords' | 'get' | 'subscribe'>,
  schedule: RebuildSchedule = atOnce,
): LibraryDataWatch {
  let data = deriveLibraryData(store);
  let seen: Map<string, StoreRecord[]> | null = recordsNow(store);
  let leave: (() => void) | null = null;
  let gathered: Set<string> | null = null;
  const listeners = new Set<() => void>();
  const take = (changed: ReadonlySet<string> | StoreChange['changed']) => {
    const next = updateLibraryData(data, store, changed);
    if (next === data) return;
    data = next;
    for (const listener of [...listeners]) listener();
  };
  const noted = (changed: StoreChange['changed']) => {
    if (gathered !== null) {
      for (const kind of changed.keys()) gathered.add(kind);
      return;
    }
    gathered = new Set(changed.keys());
    schedule(() => {
      const kinds = gathered!;
      gathered = null;
      if (leave !== null) take(kinds);
    });
  };
  return {
    current: () => data,
    subscribe(listener) {
      listeners.add(listener);
      if (leave === null) {
        leave = store.subscribe((change) => noted(change.changed));
        if (seen !== null) take(kindsChangedSince(seen, store));
        seen = null;
      }
      return () => {
        listeners.delete(listener);
        if (listeners.size > 0 || leave === null) return;
        leave();
        leave = null;
        seen = recordsNow(store);
      };
    },
  };
}
