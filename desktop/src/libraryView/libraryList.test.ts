import { describe, expect, it } from 'vitest';

import type { JournalEntry } from '../printRecords/journal';
import type { Assembly } from '../records/assemblies';
import type { Collection } from '../records/collections';
import type { ItemView } from '../records/itemView';
import type { SavedSearch } from '../records/savedSearches';
import type { SmartCollection } from '../records/smartCollections';
import { testItem } from '../records/testing/testItems';
import { openTestLibrary } from '../store/testing/testLibrary';
import {
  ACCEPTED_FILES,
  appliedSearch,
  filteredList,
  folderNodeOf,
  listHead,
  materialCounts,
  NO_FILTERS,
  readSection,
  searchStateOf,
  sectionRecordInStore,
  sectionTitle,
  shownSection,
  smartCounts,
  type Filters,
  type SectionRecords,
} from './libraryList';

const gifts: Collection = { id: 'col-1', name: 'Gifts', colorHex: '#38bdf8', createdAt: '', itemIds: new Set(['a', 'c']) };
const desk: SmartCollection = {
  id: 'sc-1',
  name: 'Desk PLA',
  colorHex: '#a78bfa',
  createdAt: '',
  conjunction: 'AND',
  rules: [
    { field: 'material', op: 'is', value: 'PLA' },
    { field: 'printCount', op: 'gte', value: '1' },
  ],
};
const robot: Assembly = { id: 'as-1', name: 'Robot', notes: '', createdAt: '', partIds: new Set(['b']) };
const records: SectionRecords = { collections: [gifts], smart: [desk], assemblies: [robot] };

const live: ItemView[] = [
  testItem({ id: 'a', displayName: 'Anchor', isStarred: true, category: 'Functional', tags: ['desk', 'hook'], material: 'PLA', folderPaths: ['Prints'] }),
  testItem({ id: 'b', displayName: 'Bolt', category: 'Tools & Fixtures', tags: ['desk'], material: 'PETG', folderPaths: ['Prints/sub'] }),
  testItem({ id: 'c', displayName: 'Cat', category: 'Decor', material: 'PLA', printSettings: { layerHeight: null, infill: null, supports: null, material: 'PETG', printTime: null } }),
  testItem({ id: 'd', displayName: 'Dragon', category: 'Miniatures', importedAt: '2025-03-01T00:00:00.000Z' }),
];
const deleted = [testItem({ id: 'z', displayName: 'Zebra' })];
const print = (fileID: string): JournalEntry => ({ id: `j-${fileID}`, fileID, timestamp: '2025-02-01T00:00:00.000Z', success: true, rating: 0 }) as JournalEntry;
const prints = new Map([
  ['a', [print('a')]],
  ['c', [print('c')]],
]);
const presets: never[] = [];

function listed(section: string, filters: Filters = NO_FILTERS, sort = 'name' as const): string[] {
  const { shown } = shownSection(section, live, records);
  const folderNode = folderNodeOf(shown, live, filters);
  return filteredList({ shown, live, deleted, filters, folderNode, sort, prints, presets }).map((item) => item.id);
}

describe('the list the library view shows', () => {
  it.each<[string, Filters, string[]]>([
    ['all', NO_FILTERS, ['a', 'b', 'c', 'd']],
    ['starred', NO_FILTERS, ['a']],
    ['deleted', NO_FILTERS, ['z']],
    ['Decor', NO_FILTERS, ['c']],
    ['collection:col-1', NO_FILTERS, ['a', 'c']],
    ['assembly:as-1', NO_FILTERS, ['b']],
    // The smart rule reads the material of the print settings: the cat's say PETG.
    ['smart:sc-1', NO_FILTERS, ['a']],
    // A folder without filters holds its own models only; with a search, those below it too.
    ['folder:Prints', NO_FILTERS, ['a']],
    ['folder:Prints', { ...NO_FILTERS, search: 'desk' }, ['a', 'b']],
    ['folder:Prints/sub', NO_FILTERS, ['b']],
    ['all', { ...NO_FILTERS, tags: ['desk', 'hook'] }, ['a']],
    ['all', { ...NO_FILTERS, material: 'PLA' }, ['a', 'c']],
    ['all', { ...NO_FILTERS, material: 'pla' }, []],
    ['all', { ...NO_FILTERS, search: '  material:PETG  ' }, ['b']],
    ['all', { ...NO_FILTERS, search: 'printed:never' }, ['b', 'd']],
    ['deleted', { ...NO_FILTERS, search: 'zeb' }, ['z']],
  ])('%s with %j keeps %j', (section, filters, ids) => {
    expect(listed(section, filters)).toEqual(ids);
  });

  it('sorts by the order chosen, the last print for "printed"', () => {
    expect(listed('all', NO_FILTERS, 'added' as never)).toEqual(['d', 'a', 'b', 'c']);
    expect(listed('all', NO_FILTERS, 'printed' as never).slice(0, 2).sort()).toEqual(['a', 'c']);
  });

  it('sorts again when the order or the prints change, and keeps that order while only the filter changes', () => {
    const list = (sort: string, printed: typeof prints, search = '') =>
      filteredList({ shown: { kind: 'all' }, live, deleted, filters: { ...NO_FILTERS, search }, folderNode: null, sort: sort as never, prints: printed, presets }).map((item) => item.id);
    const later = new Map([...prints, ['d', [{ ...print('d'), timestamp: '2025-04-01T00:00:00.000Z' }]]]);
    expect(list('printed', prints)).toEqual(['a', 'c', 'b', 'd']);
    expect(list('printed', later)).toEqual(['d', 'a', 'c', 'b']);
    expect(list('printed', later, 'printed:never')).toEqual(['b']);
    expect(list('printed', prints, 'printed:never')).toEqual(['b', 'd']);
    expect(list('name', later)).toEqual(['a', 'b', 'c', 'd']);
    expect(list('added', later)).toEqual(['d', 'a', 'b', 'c']);
    // A search reads each model's own entry in every order.
    expect(list('added', prints, 'printed:never')).toEqual(['d', 'b']);
    expect(list('added', later, 'printed:never')).toEqual(['b']);
  });

  it('lists the models of each change of the library in order, searched too', () => {
    const list = (models: ItemView[], search = '') =>
      filteredList({ shown: { kind: 'all' }, live: models, deleted, filters: { ...NO_FILTERS, search }, folderNode: null, sort: 'added', prints, presets }).map((item) => item.id);
    const egg = testItem({ id: 'e', displayName: 'Egg', importedAt: '2025-04-01T00:00:00.000Z' });
    const fern = testItem({ id: 'f', displayName: 'Fern', importedAt: '2025-02-01T00:00:00.000Z' });
    expect(list(live)).toEqual(['d', 'a', 'b', 'c']);
    const added = [...live, egg, fern];
    expect(list(added)).toEqual(['e', 'd', 'f', 'a', 'b', 'c']);
    expect(list(added, 'printed:never')).toEqual(['e', 'd', 'f', 'b']);
    const changed = added.filter((item) => item.id !== 'd').map((item) => (item.id === 'f' ? { ...item, importedAt: '2025-05-01T00:00:00.000Z' } : item));
    expect(list(changed)).toEqual(['f', 'e', 'a', 'b', 'c']);
    expect(list(changed, 'printed:never')).toEqual(['f', 'e', 'b']);
    const renamed = changed.map((item) => (item.id === 'b' ? { ...item, displayName: 'Bell' } : item));
    expect(list(renamed, 'printed:never')).toEqual(['f', 'e', 'b']);
    expect(list(renamed, 'bell')).toEqual(['b']);
    expect(list(renamed, 'anchor')).toEqual(['a']);
  });

  it.each<[string, string]>([
    ['folder:Nowhere', 'all'],
    ['collection:gone', 'all'],
    ['smart:gone', 'all'],
    ['assembly:gone', 'all'],
    ['tiles', 'all'],
    ['folder:Prints/sub', 'folder:Prints/sub'],
    ['collection:col-1', 'collection:col-1'],
    ['Gaming', 'Gaming'],
  ])('shows %s as %s', (section, kept) => {
    expect(shownSection(section, live, records).section).toBe(kept);
  });

  it('falls back to All Files once the last model of the shown folder is deleted', () => {
    const remaining = live.filter((item) => item.id !== 'b');
    expect(shownSection('folder:Prints/sub', remaining, records).section).toBe('all');
    expect(shownSection('collection:col-1', live, { ...records, collections: [] }).section).toBe('all');
  });

  it('titles the sections without headers of their own', () => {
    expect(['all', 'starred', 'deleted', 'Test Prints'].map((section) => sectionTitle(readSection(section, records)!))).toEqual([
      'All Files',
      'Starred',
      'Recently Deleted',
      'Test Prints',
    ]);
  });

  it('lists subfolders only for a folder without filters', () => {
    const { shown } = shownSection('folder:Prints', live, records);
    expect(folderNodeOf(shown, live, NO_FILTERS)?.folders.map((folder) => folder.name)).toEqual(['sub']);
    expect(folderNodeOf(shown, live, { ...NO_FILTERS, tags: ['desk'] })).toBeNull();
  });
});

describe("the first screen's list", () => {
  /** Models with many ties in each order (times, sizes, names, categories), in no order. */
  function mixedModels(): ItemView[] {
    const names = ['Bolt', 'anchor', 'Anchor', 'Cat', 'bolt', 'Ägis', 'cat 2', 'Cat 10'];
    const categories = ['Functional', 'Decor', 'Miniatures'] as const;
    return Array.from({ length: 60 }, (_, at) =>
      testItem({
        id: `m${(at * 37) % 60}`,
        displayName: names[(at * 5) % names.length]!,
        importedAt: `2025-0${1 + ((at * 7) % 3)}-01T00:00:00.000Z`,
        byteCount: ((at * 11) % 4) * 1000,
        category: categories[at % 3]!,
        isStarred: at % 4 === 0,
        tags: at % 5 === 0 ? ['desk'] : [],
        material: at % 2 === 0 ? 'PLA' : null,
      }),
    );
  }
  const lastPrints = (models: readonly ItemView[]) => new Map(models.filter((_, at) => at % 3 === 0).map((item, at) => [item.id, [{ ...print(item.id), timestamp: `2025-02-${String(10 + (at % 4)).padStart(2, '0')}T00:00:00.000Z` }]]));

  it('puts the first models in the order of the whole sorted list, and keeps every other model after them', () => {
    const orders = ['added', 'name', 'size', 'category', 'printed', 'modified'] as const;
    const views: [string, Filters][] = [
      ['all', NO_FILTERS],
      ['starred', NO_FILTERS],
      ['Decor', NO_FILTERS],
      ['all', { search: '', tags: ['desk'], material: null }],
      ['all', { search: '', tags: [], material: 'PLA' }],
    ];
    for (const sort of orders) {
      for (const [section, filters] of views) {
        for (const count of [1, 5, 13, 59, 60, 100]) {
          const models = mixedModels();
          const facts = { prints: lastPrints(models), presets };
          const { shown } = shownSection(section, models, records);
          const inputs = { shown, live: models, deleted, filters, folderNode: folderNodeOf(shown, models, filters), sort, ...facts };
          const head = listHead(inputs, count);
          const whole = filteredList(inputs);
          const ids = (items: readonly ItemView[]) => items.map((item) => item.id);
          const label = `${sort}, ${section}, ${JSON.stringify(filters)}, ${count}`;
          expect(ids(head.slice(0, count)), label).toEqual(ids(whole.slice(0, count)));
          expect(ids(head).sort(), label).toEqual(ids(whole).sort());
        }
      }
    }
  });

  it('is the whole sorted list with a search, or once the models were sorted', () => {
    const models = mixedModels();
    const { shown } = shownSection('all', models, records);
    const inputs = (search: string) => ({ shown, live: models, deleted, filters: { ...NO_FILTERS, search }, folderNode: null, sort: 'added' as const, prints, presets });
    expect(listHead(inputs('cat'), 3)).toEqual(filteredList(inputs('cat')));
    const sorted = filteredList(inputs(''));
    expect(listHead(inputs(''), 3)).toEqual(sorted);
  });
});

describe('the aids over the list', () => {
  it('counts materials, the most used first, then by name', () => {
    const more = [...live, testItem({ material: 'ABS' }), testItem({ material: 'ASA' }), testItem({ material: 'ABS' })];
    expect(materialCounts(more)).toEqual([
      { material: 'ABS', count: 2 },
      { material: 'PLA', count: 2 },
      { material: 'ASA', count: 1 },
      { material: 'PETG', count: 1 },
    ]);
  });

  it('counts the live models of each smart collection with the rules of the list', () => {
    expect(smartCounts([desk], live, { prints, presets })).toEqual(new Map([['sc-1', 1]]));
  });

  it('accepts every model kind, then the shared kinds', () => {
    expect(ACCEPTED_FILES).toBe('.stl,.3mf,.obj,.ply,.amf,.step,.stp,.gcode,.bgcode,.cvpack,.cvcollection,.cvpreset');
  });

  it.each<[string, Filters, Partial<SavedSearch>]>([
    ['starred', { search: 'dragon', tags: ['desk'], material: null }, { starred: true, category: '', material: '' }],
    ['Decor', { search: '', tags: [], material: 'PLA' }, { starred: false, category: 'Decor', material: 'PLA' }],
    ['folder:Prints', NO_FILTERS, { starred: false, category: '' }],
  ])('keeps %s with %j as a saved search and applies it back', (section, filters, kept) => {
    const state = searchStateOf(section, filters);
    expect(state).toMatchObject(kept);
    const back = appliedSearch({ ...state, tags: [...state.tags], id: 's', label: 's', createdAt: '' });
    expect(back.section).toBe(section.startsWith('folder:') ? 'all' : section);
    expect(back.filters).toEqual(filters);
  });

  it('applies a saved search of an unknown category to All Files', () => {
    expect(appliedSearch({ id: 's', label: 's', createdAt: '', query: '', category: 'Boats', tags: [], material: '', starred: false }).section).toBe('all');
  });
});

describe('a record section the lists do not hold yet', () => {
  it('is known from the store until the record is deleted', async () => {
    const { store } = await openTestLibrary();
    await store.put('collection', 'col-new', { name: 'New' });
    await store.put('smart', 'sc-new', { name: 'New' });
    expect(['collection:col-new', 'smart:sc-new', 'assembly:none', 'folder:x', 'all'].map((section) => sectionRecordInStore(section, store))).toEqual([
      true,
      true,
      false,
      false,
      false,
    ]);
    await store.setDeleted('collection', 'col-new', true);
    expect(sectionRecordInStore('collection:col-new', store)).toBe(false);
  });
});
