import { describe, expect, it } from 'vitest';

import { modelCategories } from '../records/categories';
import type { ItemView } from '../records/itemView';
import { compareNames } from '../records/recordNames';
import { testItem } from '../records/testing/testItems';
import { libraryCounts } from './sidebarCounts';

/** The figures counted one by one, the tags ranked by a sort of them all. */
function countedApart(items: readonly ItemView[]) {
  const categories = new Map<string, number>();
  for (const item of items) categories.set(item.category, (categories.get(item.category) ?? 0) + 1);
  const tagCounts = new Map<string, number>();
  for (const item of items) for (const tag of item.tags) tagCounts.set(tag, (tagCounts.get(tag) ?? 0) + 1);
  const tags = [...tagCounts]
    .map(([tag, count]) => ({ tag, count }))
    .sort((a, b) => b.count - a.count || compareNames(a.tag, b.tag))
    .slice(0, 20);
  return {
    categories,
    starred: items.filter((item) => item.isStarred).length,
    totalBytes: items.reduce((sum, item) => sum + item.byteCount, 0),
    tags,
  };
}

/** Models carrying each tag as many times as given: model k holds the tags used more than k times. */
function modelsWithTags(uses: readonly [string, number][]): ItemView[] {
  const most = Math.max(0, ...uses.map(([, count]) => count));
  return Array.from({ length: most }, (_, k) =>
    testItem({
      tags: uses.filter(([, count]) => count > k).map(([tag]) => tag),
      category: modelCategories[k % modelCategories.length]!,
      isStarred: k % 3 === 0,
      byteCount: 1000 * k + 7,
    }),
  );
}

const tagUses = (count: number, use: (at: number) => [string, number]) => Array.from({ length: count }, (_, at) => use(at));

describe('the sidebar figures', () => {
  it.each<[string, [string, number][]]>([
    ['no models', []],
    ['fewer tags than are shown', [['desk', 3], ['Desk', 3], ['lamp', 1]]],
    ['exactly twenty tags', tagUses(20, (at) => [`tag ${at}`, 1 + (at % 4)])],
    // The 20th place falls among eight tags used as often, whose names sort apart by number and case.
    ['a tie across the last place', [...tagUses(16, (at) => [`top ${at}`, 10 + at]), ...tagUses(8, (at) => [`${at % 2 ? 'Part' : 'part'} ${12 - at}`, 5]), ['rare', 1]]],
    ['every tag used once', tagUses(30, (at) => [`é${30 - at}`, 1])],
    ['the last place alone below the rest', [...tagUses(19, (at) => [`a${at}`, 9]), ['b', 4], ['c', 3], ['d', 3]]],
  ])('%s: the same as counting each apart', (_, uses) => {
    const items = modelsWithTags(uses);
    expect(libraryCounts(items)).toEqual(countedApart(items));
  });
});
