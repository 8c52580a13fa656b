// How models are written for people in cards, rows and the model page: times, figures, sizes, and
// the library's sort orders. Pure functions; times follow the window's locale and time zone.

import { countText } from '../ui/countText';
import type { ItemView } from './itemView';
import { compareNames, sortByName } from './recordNames';

const MINUTE_MS = 60_000;

export type SortKey = 'added' | 'modified' | 'printed' | 'name' | 'size' | 'category';

/** The sort menu, in its order. */
export const sortOrders: readonly { key: SortKey; label: string }[] = [
  { key: 'added', label: 'Date added' },
  { key: 'modified', label: 'Date modified' },
  { key: 'printed', label: 'Recently printed' },
  { key: 'name', label: 'Name' },
  { key: 'size', label: 'Size' },
  { key: 'category', label: 'Category' },
];

export type CardSize = 'compact' | 'normal' | 'spacious';

/** Showcase card height in pixels, by card size. */
export const showcaseHeights: Readonly<Record<CardSize, number>> = { compact: 240, normal: 280, spacious: 310 };
/** Smallest showcase column width in pixels, by card size. */
export const showcaseColumnWidths: Readonly<Record<CardSize, number>> = { compact: 280, normal: 280, spacious: 290 };

/** The window's locale; undefined leaves it to the engine, also for a language that is no locale ("C"). */
function locale(): string | undefined {
  const language = typeof navigator === 'undefined' ? '' : navigator.language;
  try {
    return language ? Intl.getCanonicalLocales(language)[0] : undefined;
  } catch {
    return undefined;
  }
}

/** A count in the window's number format: "1,200". */
export function numberText(count: number): string {
  return count.toLocaleString(locale());
}

/** The relative form of a time ("5 min ago"), or null when it is a month or more ago. */
function relativeForm(time: number, now: number): string | null {
  const minutes = Math.floor((now - time) / MINUTE_MS);
  if (minutes < 1) return 'Just now';
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hr ago`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${countText(days, 'day', 'days')} ago`;
  return null;
}

const formats = new Map<string, Intl.DateTimeFormat>();

/** The local time zone's offsets at that time and in that year's winter and summer: a new zone makes a new format. */
function zoneKey(time: number): string {
  const year = new Date(time).getFullYear();
  return [time, Date.UTC(year, 0, 1), Date.UTC(year, 6, 1)].map((at) => new Date(at).getTimezoneOffset()).join(' ');
}

/**
 * The window's format of that style for a time, made once per locale and time zone: making one
 * takes far longer than using it, and a scroll writes the dates of new cards at every row.
 */
function dateFormat(style: 'date' | 'dateTime', time: number): Intl.DateTimeFormat {
  const where = locale();
  const key = `${style} ${where ?? ''} ${zoneKey(time)}`;
  let format = formats.get(key);
  if (!format) {
    const options: Intl.DateTimeFormatOptions =
      style === 'date' ? { year: 'numeric', month: 'short', day: 'numeric' } : { dateStyle: 'medium', timeStyle: 'short' };
    format = new Intl.DateTimeFormat(where, options);
    formats.set(key, format);
  }
  return format;
}

function dateText(time: number): string {
  return dateFormat('date', time).format(time);
}

/** "Just now", "5 min ago", "3 hr ago", "1 day ago", "12 days ago", then the date; "" for a time that does not parse. */
export function relativeTime(iso: string, now: number = Date.now()): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return '';
  return relativeForm(time, now) ?? dateText(time);
}

/** `relativeTime` inside a sentence: a relative form in lower case ("just now"), a date as the locale writes it. */
export function relativeTimeInText(iso: string, now: number = Date.now()): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return '';
  return relativeForm(time, now)?.toLowerCase() ?? dateText(time);
}

/** The date (medium) and time (short) in the window's locale; "Unknown" for a time that does not parse. */
export function dateTimeText(iso: string): string {
  const time = Date.parse(iso);
  if (Number.isNaN(time)) return 'Unknown';
  return dateFormat('dateTime', time).format(time);
}

/** 100 and more without decimals, smaller numbers with one decimal and no trailing ".0": 12.3, 5, 100. */
export function figureText(value: number): string {
  if (value >= 100) return Math.round(value).toString();
  return value.toFixed(1).replace(/\.0$/, '');
}

/** "120 × 45.5 × 8 mm", or null without measurements. */
export function dimensionsText(item: Pick<ItemView, 'measurements'>): string | null {
  if (!item.measurements) return null;
  return `${item.measurements.size.map(figureText).join(' × ')} mm`;
}

/** "12.5 cm³", or null without measurements or without a volume. */
export function volumeText(item: Pick<ItemView, 'measurements'>): string | null {
  const volume = item.measurements?.volume ?? 0;
  return volume > 0 ? `${figureText(volume / 1000)} cm³` : null;
}

type Compare = (a: ItemView, b: ItemView) => number;

/** Newer first, compared as text. */
function newerFirst(text: (item: ItemView) => string): Compare {
  return (a, b) => {
    const x = text(a);
    const y = text(b);
    return x < y ? 1 : x > y ? -1 : 0;
  };
}

function ordering(key: string, lastPrinted: (item: ItemView) => string | null): Compare {
  switch (key) {
    case 'size':
      return (a, b) => b.byteCount - a.byteCount;
    case 'category':
      return (a, b) => compareNames(a.category, b.category);
    case 'printed':
      return newerFirst((item) => lastPrinted(item) ?? '');
    case 'modified':
      return newerFirst((item) => item.modifiedAt);
    default:
      return newerFirst((item) => item.importedAt);
  }
}

/** How `sortItems` orders two models, ties left in the order given: the key's order, then the display name. */
export function sortOrder(key: string, lastPrinted: (item: ItemView) => string | null): Compare {
  const byName: Compare = (a, b) => compareNames(a.displayName, b.displayName);
  if (key === 'name') return byName;
  const compare = ordering(key, lastPrinted);
  return (a, b) => compare(a, b) || byName(a, b);
}

/** A sorted copy; ties go by display name. An unknown key sorts as `added`. */
export function sortItems(items: readonly ItemView[], key: string, lastPrinted: (item: ItemView) => string | null): ItemView[] {
  if (key === 'name') return sortByName(items, (item) => item.displayName);
  return [...items].sort(sortOrder(key, lastPrinted));
}

/**
 * `sortItems(items, key, lastPrinted)`, worked out from `sorted`, the same sort of `before`: the
 * models no longer in `items` taken out, the new ones sorted and merged in, so a change of a few
 * models costs no sort of them all. Equal models go by their place in `items`, as a stable sort
 * puts them; where the models of both lists stand in another order in `items` than in `before`,
 * where most models are new, and for the name order, it sorts afresh.
 */
export function resortItems(
  before: readonly ItemView[],
  sorted: readonly ItemView[],
  items: readonly ItemView[],
  key: string,
  lastPrinted: (item: ItemView) => string | null,
): ItemView[] {
  if (key === 'name') return sortItems(items, key, lastPrinted);
  const compare = sortOrder(key, lastPrinted);
  const placeBefore = new Map(before.map((item, at) => [item, at]));
  const added: ItemView[] = [];
  let lastKept = -1;
  let inOrder = true;
  for (const item of items) {
    const at = placeBefore.get(item);
    if (at === undefined) added.push(item);
    else [inOrder, lastKept] = [inOrder && at > lastKept, at];
  }
  if (!inOrder || added.length * 2 > items.length) return sortItems(items, key, lastPrinted);
  const now = new Set(items);
  const kept = sorted.filter((item) => now.has(item));
  let places: Map<ItemView, number> | undefined;
  const place = (item: ItemView) => (places ??= new Map(items.map((each, at) => [each, at]))).get(item)!;
  const fresh = added.sort(compare);
  const merged: ItemView[] = [];
  let [old, next] = [0, 0];
  while (old < kept.length && next < fresh.length) {
    const [a, b] = [kept[old]!, fresh[next]!];
    if ((compare(a, b) || place(a) - place(b)) <= 0) {
      merged.push(a);
      old += 1;
    } else {
      merged.push(b);
      next += 1;
    }
  }
  return merged.concat(kept.slice(old), fresh.slice(next));
}
