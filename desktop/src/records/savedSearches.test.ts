import { describe, expect, it } from 'vitest';

import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { fieldValue } from './recordFields';
import {
  deleteSavedSearch,
  hasFilter,
  SAVED_SEARCH,
  sameSearch,
  savedSearchesOf,
  saveSearch,
  type SearchState,
} from './savedSearches';

const NOW = 1_750_000_000_000;
const state = (change: Partial<SearchState> = {}): SearchState => ({ query: '', category: '', tags: [], material: '', starred: false, ...change });

describe('search states', () => {
  it.each<[Partial<SearchState>, boolean]>([
    [{}, false],
    [{ query: '   ' }, false],
    [{ query: ' lamp ' }, true],
    [{ category: 'Decor' }, true],
    [{ tags: ['desk'] }, true],
    [{ material: 'PLA' }, true],
    [{ starred: true }, true],
  ])('%j has a filter: %s', (change, expected) => {
    expect(hasFilter(state(change))).toBe(expected);
  });

  it.each<[Partial<SearchState>, Partial<SearchState>, boolean]>([
    [{ tags: ['b', 'a'] }, { tags: ['a', 'b'] }, true],
    [{ tags: ['a', 'a'] }, { tags: ['a'] }, false],
    [{ tags: ['a', 'b'] }, { tags: ['a', 'a'] }, false],
    [{ query: ' lamp' }, { query: 'lamp  ' }, true],
    [{ query: 'lamp' }, { query: 'Lamp' }, false],
    [{ category: 'Decor' }, {}, false],
    [{ material: 'PLA' }, { material: 'PETG' }, false],
    [{ starred: true }, {}, false],
  ])('%j and %j are the same search: %s', (a, b, expected) => {
    expect(sameSearch(state(a), state(b))).toBe(expected);
  });
});

describe('saving searches', () => {
  it('writes one record in one batch with the cleaned name and the trimmed query', async () => {
    const { store, logFiles } = await openTestLibrary();
    const tags = ['desk'];
    const saved = await saveSearch(store, `  Desk \t lamps ${'x'.repeat(80)}`, state({ query: '  lamp ', tags, starred: true }), NOW);
    tags.push('changed later');
    expect(saved.label).toBe(`Desk lamps ${'x'.repeat(49)}`);
    expect(saved.label).toHaveLength(60);
    expect(saved.id).toMatch(new RegExp(`^ss-${NOW}-[0-9a-f]{4}$`));
    const record = store.get(SAVED_SEARCH, saved.id)!;
    expect(Object.fromEntries(Object.keys(record.fields).map((name) => [name, fieldValue(record, name)]))).toEqual({
      label: saved.label,
      query: 'lamp',
      category: '',
      tags: ['desk'],
      material: '',
      starred: true,
      createdAt: new Date(NOW).toISOString(),
    });
    expect(logFiles()).toBe(1);
  });

  it.each<[string, Partial<SearchState>, string]>([
    [' \n ', { query: 'lamp' }, 'A saved search needs a name.'],
    ['Everything', { query: '  ' }, 'Search or filter first, then save.'],
  ])('refuses the name %j with %j, writing nothing', async (name, change, message) => {
    const { store, logFiles } = await openTestLibrary();
    await expect(saveSearch(store, name, state(change), NOW)).rejects.toThrow(message);
    expect(logFiles()).toBe(0);
  });

  it('keeps at most 20: the 21st is refused and nothing is written; one deleted makes room', async () => {
    const { store, logFiles } = await openTestLibrary();
    for (let at = 0; at < 20; at += 1) await saveSearch(store, `Search ${at}`, state({ query: `q${at}` }), NOW + at);
    await expect(saveSearch(store, 'One more', state({ query: 'more' }), NOW + 20)).rejects.toThrow(
      'A library keeps up to 20 saved searches. Remove one first.',
    );
    expect(logFiles()).toBe(20);
    const searches = savedSearchesOf(store);
    expect(searches.map((search) => search.label).slice(0, 3)).toEqual(['Search 19', 'Search 18', 'Search 17']);
    await deleteSavedSearch(store, searches[5]!);
    expect(store.deletedRecords(SAVED_SEARCH).map((record) => record.id)).toEqual([searches[5]!.id]);
    await saveSearch(store, 'One more', state({ query: 'more' }), NOW + 21);
    expect(savedSearchesOf(store)[0]!.label).toBe('One more');
  });

  it('reads stored searches with their fallbacks, newest first by createdAt as text', async () => {
    const { store } = await openTestLibrary();
    await store.apply([
      { kind: SAVED_SEARCH, id: 'ss-1', changes: { label: '', query: 'lamp', createdAt: '2025-01-01T00:00:00.000Z' } },
      { kind: SAVED_SEARCH, id: 'ss-2', changes: { label: 7, query: '', tags: ['a', 3, 'b'], starred: 'yes', createdAt: '2025-03-01T00:00:00.000Z' } },
      { kind: SAVED_SEARCH, id: 'ss-3', changes: { label: 'Desk', category: 'Decor', material: 'PLA', starred: true } },
    ]);
    expect(savedSearchesOf(store)).toEqual([
      { id: 'ss-2', label: 'Saved search', query: '', category: '', tags: ['a', 'b'], material: '', starred: false, createdAt: '2025-03-01T00:00:00.000Z' },
      { id: 'ss-1', label: 'lamp', query: 'lamp', category: '', tags: [], material: '', starred: false, createdAt: '2025-01-01T00:00:00.000Z' },
      { id: 'ss-3', label: 'Desk', query: '', category: 'Decor', tags: [], material: 'PLA', starred: true, createdAt: '' },
    ]);
  });

  it('fails with the read-only reason on a library opened for viewing', async () => {
    const { store } = await openReadOnlyLibrary();
    await expect(saveSearch(store, 'Desk', state({ query: 'desk' }), NOW)).rejects.toThrow(store.readOnlyReason!);
  });
});
