// The figures the sidebar shows beside its rows, worked out from the open library's lists.

import type { ModelCategory } from '../records/categories';
import type { ItemView } from '../records/itemView';
import { compareNames } from '../records/recordNames';

const MAX_TAGS = 20;

export interface TagCount {
  tag: string;
  count: number;
}

export interface LibraryCounts {
  categories: Map<ModelCategory, number>;
  starred: number;
  totalBytes: number;
  /** The 20 most used tags, most used first, ties by name. */
  tags: TagCount[];
}

/** The sidebar's figures over the models, in one pass. */
export function libraryCounts(items: readonly Pick<ItemView, 'category' | 'isStarred' | 'byteCount' | 'tags'>[]): LibraryCounts {
  const categories = new Map<ModelCategory, number>();
  const tags = new Map<string, number>();
  let starred = 0;
  let totalBytes = 0;
  for (const item of items) {
    categories.set(item.category, (categories.get(item.category) ?? 0) + 1);
    if (item.isStarred) starred += 1;
    totalBytes += item.byteCount;
    for (const tag of item.tags) tags.set(tag, (tags.get(tag) ?? 0) + 1);
  }
  return { categories, starred, totalBytes, tags: mostUsed(tags) };
}

function mostUsed(counts: ReadonlyMap<string, number>): TagCount[] {
  const byCount = [...counts].map(([tag, count]) => ({ tag, count })).sort((a, b) => b.count - a.count);
  // Only the tags used at least as often as the last one kept can be kept: the names are compared among those alone.
  const least = byCount[MAX_TAGS - 1]?.count ?? 0;
  const kept = byCount.filter(({ count }) => count >= least);
  return kept.sort((a, b) => b.count - a.count || compareNames(a.tag, b.tag)).slice(0, MAX_TAGS);
}

/** How many of the ids are of live models: members that were deleted or never were in the library do not count. */
export function liveMemberCount(ids: ReadonlySet<string>, liveIds: ReadonlySet<string>): number {
  let count = 0;
  for (const id of ids) if (liveIds.has(id)) count += 1;
  return count;
}
