// "You might also print": the models that share tags or the category with a model.

import type { ItemView } from '../records/itemView';
import { compareNames } from '../records/recordNames';

const MAX_RELATED = 4;

/** Two points per shared tag and one for the same category; the best four, ties by display name. */
export function relatedModels(items: readonly ItemView[], item: ItemView): ItemView[] {
  const tags = new Set(item.tags);
  return items
    .filter((other) => other.id !== item.id)
    .map((other) => ({
      other,
      score: 2 * other.tags.filter((tag) => tags.has(tag)).length + (other.category === item.category ? 1 : 0),
    }))
    .filter(({ score }) => score > 0)
    .sort((a, b) => b.score - a.score || compareNames(a.other.displayName, b.other.displayName))
    .slice(0, MAX_RELATED)
    .map(({ other }) => other);
}
