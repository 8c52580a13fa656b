// The figures the sidebar shows beside its rows, worked out from the open library's lists.

import type { ModelCategory } from '../records/categories';
import type { ItemView } from '../records/itemView';
import { compareNames } from '../records/recordNames';

const MAX_TAGS = 20;

/** The 20 most used tags of the models, most used first, ties by name. */
export function topTags(items: readonly Pick<ItemView, 'tags'>[]): { tag: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const item of items) for (const tag of item.tags) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts]
    .map(([tag, count]) => ({ tag, count }))
    .sort((a, b) => b.count - a.count || compareNames(a.tag, b.tag))
    .slice(0, MAX_TAGS);
}

export function categoryCounts(items: readonly Pick<ItemView, 'category'>[]): Map<ModelCategory, number> {
  const counts = new Map<ModelCategory, number>();
  for (const item of items) counts.set(item.category, (counts.get(item.category) ?? 0) + 1);
  return counts;
}

/** How many of the ids are of live models: members that were deleted or never were in the library do not count. */
export function liveMemberCount(ids: ReadonlySet<string>, liveIds: ReadonlySet<string>): number {
  let count = 0;
  for (const id of ids) if (liveIds.has(id)) count += 1;
  return count;
}
