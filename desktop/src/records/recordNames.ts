// Names of records (collections, presets, spools…): one cleaning rule with each caller's limit,
// and one comparison for every list sorted by name.

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** Orders numbers by value and ignores case and accents: "2" before "10", "a" with "Á". */
export const compareNames = (a: string, b: string): number => collator.compare(a, b);

/**
 * A copy of `items` in `compareNames` order of their names, equal names in the order given: what a
 * stable sort by `compareNames` gives. The collator is slow to call, so a first sort by the names in
 * lower case, cheap to compare, puts the list nearly in order; the collator then checks each
 * neighbour, and only if one is out of order sorts again, its ties going by the given order.
 */
export function sortByName<T>(items: readonly T[], nameOf: (item: T) => string): T[] {
  const names = items.map(nameOf);
  const lower = names.map((name) => name.toLowerCase());
  const order = items.map((_, index) => index);
  order.sort((a, b) => (lower[a]! < lower[b]! ? -1 : lower[a]! > lower[b]! ? 1 : a - b));
  const byName = (a: number, b: number) => collator.compare(names[a]!, names[b]!) || a - b;
  if (!order.every((index, at) => at === 0 || byName(order[at - 1]!, index) < 0)) order.sort(byName);
  return order.map((index) => items[index]!);
}

/** How a limit counts: characters (code points) or UTF-16 units. */
export type NameUnits = 'characters' | 'utf16';

/** The first `limit` units of a text, never half a character. */
export function cutText(text: string, limit: number, units: NameUnits = 'characters'): string {
  if (units === 'characters') return Array.from(text).slice(0, limit).join('');
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

/** Runs of white space become one space, then trimmed, cut to the limit and trimmed again. */
export function cleanName(text: string, limit: number, units: NameUnits = 'characters'): string {
  return cutText(text.replace(/\s+/g, ' ').trim(), limit, units).trim();
}
