// The language of the library's search box. A query has three layers that must all hold: field
// filters (material:PLA, size:>500), filters read from plain words ("failed prints this week",
// "starred") and the remaining words, which must occur in a model's name, file name, category, tags
// or material. Parsing, matching a model with its prints, and the texts that describe a query.

import type { JournalEntry } from '../printRecords/journal';
import { meshHealth, type ItemView, type MeshHealth } from '../records/itemView';
import { readNumber } from '../records/textNumber';

export const searchFields = ['material', 'difficulty', 'printed', 'tag', 'category', 'rating', 'size', 'stars', 'health'] as const;
export type SearchField = (typeof searchFields)[number];
export type Comparison = ':' | ':>' | ':<' | ':>=' | ':<=';

export interface FieldFilter {
  field: SearchField;
  comparison: Comparison;
  /** As typed. */
  value: string;
}

export interface NaturalFilter {
  starred: boolean;
  success?: boolean;
  /** Upper case, such as "PLA+". */
  material?: string;
  /** Seconds. */
  timeWindow?: number;
  minGrams?: number;
  maxGrams?: number;
  /** The words left over. */
  query?: string;
}

export interface SearchQuery {
  operators: FieldFilter[];
  natural: NaturalFilter | null;
  text: string;
}

/** One logged print as the search reads it. */
export interface SearchPrint {
  success: boolean;
  /** Milliseconds since 1970; NaN when the entry's time cannot be read. */
  timestamp: number;
  rating: number;
  estimatedGrams: number | null;
}

/** What a query is matched against: a model, its prints and its mesh health. */
export interface SearchEntry {
  item: ItemView;
  prints: readonly SearchPrint[];
  health: MeshHealth['health'] | null;
  /** Lower case: the display name, file name, category, tags and material that words must occur in. */
  text: string;
  /** The item's tags, material ("" for none) and category in lower case, for the field filters. */
  lowerTags: readonly string[];
  lowerMaterial: string;
  lowerCategory: string;
}

/** Tried in this order, so the longer names win over the ones they hold. */
export const naturalMaterials = ['pla+', 'petg-cf', 'pla-cf', 'pla', 'abs', 'petg', 'tpu', 'asa', 'nylon', 'pc', 'pa', 'resin'] as const;

export const timePhrases: readonly { phrases: readonly string[]; days: number }[] = [
  { phrases: ['this week', 'last 7 days', 'past week'], days: 7 },
  { phrases: ['this month', 'last 30 days', 'past month'], days: 30 },
  { phrases: ['last month'], days: 60 },
  { phrases: ['last 3 months', 'past 3 months'], days: 90 },
  { phrases: ['this year', 'last year'], days: 365 },
];

export const searchExamples = ['material:PLA', 'printed:never', 'size:>500', 'rating:>=4', 'failed prints this week', 'starred'] as const;

const DAY_SECONDS = 86_400;
const BIG_GRAMS = 50;
const SMALL_GRAMS = 30;
/** The grams an entry counts with when its estimate is not known: none for "big", too many for "small". */
const UNKNOWN_GRAMS_BIG = 0;
const UNKNOWN_GRAMS_SMALL = 999;

const FIELD_FILTER = new RegExp(String.raw`\b(${searchFields.join('|')}):(>=|<=|>|<)?(\S+)`, 'gi');
const FAILED = /\bfailed?\b|\bfailures?\b|\bunsuccess\w*/gi;
const SUCCEEDED = /\bsuccessful\b|\bpassed\b|\bworked\b/gi;
const STARRED = /\bstarred\b|\bfavorite[s]?\b|\bfavourite[s]?\b/gi;
const LAST_DAYS = /\blast\s*(\d+)\s*(?:day|days)\b/i;
const BIG = /\b(?:large|big|heavy)\b/gi;
const SMALL = /\b(?:small|tiny|light)\b/gi;
const FILLER = /\b(?:prints|print|models|model|files|file|stls|stl|the|a|an|of|with|that|my|all|show|me|find|list)\b/gi;

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const MATERIAL_PATTERNS = naturalMaterials.map(
  (name) => [name.toUpperCase(), new RegExp(String.raw`(?<![A-Za-z0-9_])${escapeRegExp(name)}(?![A-Za-z0-9_])`, 'gi')] as const,
);
const PHRASE_PATTERNS = timePhrases.flatMap(({ phrases, days }) =>
  phrases.map((phrase) => [days, new RegExp(String.raw`\b${phrase.replace(/ /g, String.raw`\s+`)}\b`, 'gi')] as const),
);

const collapse = (text: string) => text.replace(/\s{2,}/g, ' ').trim();
const characterCount = (text: string) => Array.from(text).length;

/** The filters that plain words name, or null when they name none and the text stays words. */
export function readNaturalFilters(input: string): NaturalFilter | null {
  let rest = input.trim();
  if (characterCount(rest) < 4) return null;
  const take = (pattern: RegExp): boolean => {
    pattern.lastIndex = 0;
    if (!pattern.test(rest)) return false;
    rest = rest.replace(pattern, '').trim();
    return true;
  };
  const filter: NaturalFilter = { starred: false };
  if (take(FAILED)) filter.success = false;
  else if (take(SUCCEEDED)) filter.success = true;
  if (take(STARRED)) filter.starred = true;
  const material = MATERIAL_PATTERNS.find(([, pattern]) => take(pattern));
  if (material) filter.material = material[0];
  const lastDays = LAST_DAYS.exec(rest);
  if (lastDays) {
    filter.timeWindow = Number(lastDays[1]) * DAY_SECONDS;
    rest = (rest.slice(0, lastDays.index) + rest.slice(lastDays.index + lastDays[0].length)).trim();
  } else {
    const phrase = PHRASE_PATTERNS.find(([, pattern]) => take(pattern));
    if (phrase) filter.timeWindow = phrase[0] * DAY_SECONDS;
  }
  if (take(BIG)) filter.minGrams = BIG_GRAMS;
  else if (take(SMALL)) filter.maxGrams = SMALL_GRAMS;
  const left = collapse(rest.replace(FILLER, ''));
  if (characterCount(left) > 1) filter.query = left;
  const named =
    filter.success !== undefined ||
    filter.material !== undefined ||
    filter.timeWindow !== undefined ||
    filter.starred ||
    filter.minGrams !== undefined ||
    filter.maxGrams !== undefined;
  return named ? filter : null;
}

/** Reads a search text; each field filter's own span is cut out, so "size:>5 size:>50" leaves nothing. */
export function parseQuery(input: string): SearchQuery {
  const whole = input.trim();
  const operators: FieldFilter[] = [];
  let rest = '';
  let from = 0;
  for (const match of whole.matchAll(FIELD_FILTER)) {
    operators.push({
      field: match[1]!.toLowerCase() as SearchField,
      comparison: `:${match[2] ?? ''}` as Comparison,
      value: match[3]!,
    });
    rest += whole.slice(from, match.index);
    from = match.index + match[0].length;
  }
  rest = collapse(rest + whole.slice(from));
  const words = operators.length > 0 ? rest : whole;
  const natural = words === '' ? null : readNaturalFilters(words);
  return { operators, natural, text: (natural ? (natural.query ?? '') : words).trim() };
}

/** The search entry of a model: its view, its prints (newest first, as the journal lists them) and its mesh health. */
export function searchEntryOf(item: ItemView, prints: readonly JournalEntry[] = []): SearchEntry {
  return {
    item,
    prints: prints.map((entry) => ({
      success: entry.success,
      timestamp: Date.parse(entry.timestamp),
      rating: entry.rating,
      estimatedGrams: entry.estimatedGrams,
    })),
    health: meshHealth(item.measurements)?.health ?? null,
    text: [item.displayName, item.originalFilename, item.category, ...item.tags, item.material ?? ''].join(' ').toLowerCase(),
    lowerTags: item.tags.map((tag) => tag.toLowerCase()),
    lowerMaterial: (item.material ?? '').toLowerCase(),
    lowerCategory: item.category.toLowerCase(),
  };
}

function compared(figure: number, comparison: Comparison, number: number): boolean {
  switch (comparison) {
    case ':':
      return figure === number;
    case ':>':
      return figure > number;
    case ':<':
      return figure < number;
    case ':>=':
      return figure >= number;
    case ':<=':
      return figure <= number;
  }
}

/** A field filter with its value read once: in lower case, and as a number when it is one. */
interface ReadFilter {
  field: SearchField;
  comparison: Comparison;
  value: string;
  number: number | null;
}

/** A query read once for matching many models: its filters' values and its words. */
interface ReadQuery {
  filters: ReadFilter[];
  natural: NaturalFilter | null;
  words: string[];
}

const readQueries = new WeakMap<SearchQuery, ReadQuery>();

function readQuery(query: SearchQuery): ReadQuery {
  let read = readQueries.get(query);
  if (!read) {
    read = {
      filters: query.operators.map(({ field, comparison, value }) => ({ field, comparison, value: value.toLowerCase(), number: readNumber(value) })),
      natural: query.natural,
      words: query.text.toLowerCase().split(' ').filter((word) => word !== ''),
    };
    readQueries.set(query, read);
  }
  return read;
}

/** A figure compared with the filter's number times its unit; a value that is not a number matches everything. */
function figureMatches(filter: ReadFilter, figure: () => number, unit = 1): boolean {
  return filter.number === null || compared(figure(), filter.comparison, filter.number * unit);
}

const highestRating = (prints: readonly SearchPrint[]) => prints.reduce((highest, print) => Math.max(highest, print.rating), 0);

function fieldMatches(filter: ReadFilter, entry: SearchEntry): boolean {
  const { value } = filter;
  const { item, prints } = entry;
  switch (filter.field) {
    case 'material':
      return entry.lowerMaterial.includes(value);
    case 'difficulty':
      return true;
    case 'printed':
      return value === 'never' ? prints.length === 0 : prints.length > 0;
    case 'tag':
      return entry.lowerTags.some((tag) => tag.includes(value));
    case 'category':
      return entry.lowerCategory.includes(value);
    case 'rating':
    case 'stars':
      return figureMatches(filter, () => highestRating(prints));
    case 'size':
      return figureMatches(filter, () => item.byteCount, 1024);
    case 'health':
      return entry.health === value;
  }
}

/** Each test holds on its own over all of the model's prints. */
function naturalMatches(filter: NaturalFilter, entry: SearchEntry, now: number): boolean {
  const { item, prints } = entry;
  const some = (test: (print: SearchPrint) => boolean) => prints.some(test);
  if (filter.starred && !item.isStarred) return false;
  if (filter.material !== undefined && (item.material ?? '').toUpperCase() !== filter.material) return false;
  if (filter.success !== undefined && !some((print) => print.success === filter.success)) return false;
  if (filter.timeWindow !== undefined) {
    const since = now - filter.timeWindow * 1000;
    if (!some((print) => print.timestamp >= since)) return false;
  }
  const { minGrams, maxGrams } = filter;
  if (minGrams !== undefined && !some((print) => (print.estimatedGrams ?? UNKNOWN_GRAMS_BIG) >= minGrams)) return false;
  if (maxGrams !== undefined && !some((print) => (print.estimatedGrams ?? UNKNOWN_GRAMS_SMALL) <= maxGrams)) return false;
  return true;
}

/** Whether a model with its prints is shown for a query at a time (milliseconds). */
export function queryMatches(query: SearchQuery, entry: SearchEntry, now: number = Date.now()): boolean {
  const { filters, natural, words } = readQuery(query);
  return (
    filters.every((filter) => fieldMatches(filter, entry)) &&
    (natural === null || naturalMatches(natural, entry, now)) &&
    words.every((word) => entry.text.includes(word))
  );
}

const comparisonSymbols: Record<Comparison, string> = { ':': '=', ':>': '>', ':<': '<', ':>=': '≥', ':<=': '≤' };

function describeField({ field, comparison, value }: FieldFilter): string {
  const symbol = comparisonSymbols[comparison];
  switch (field) {
    case 'material':
      return `material ${value.toUpperCase()}`;
    case 'difficulty':
      return `difficulty ${value} (not tracked yet, matches everything)`;
    case 'printed':
      return value.toLowerCase() === 'never' ? 'never printed' : 'printed before';
    case 'tag':
      return `tag #${value}`;
    case 'category':
      return `category ${value}`;
    case 'rating':
    case 'stars':
      return `rating ${symbol} ${value}`;
    case 'size':
      return `size ${symbol} ${value} KB`;
    case 'health':
      return `mesh health ${value}`;
  }
}

function describeNatural(filter: NaturalFilter): string[] {
  const texts: string[] = [];
  if (filter.success !== undefined) texts.push(filter.success ? 'successful prints' : 'failed prints');
  if (filter.starred) texts.push('starred');
  if (filter.material !== undefined) texts.push(filter.material);
  if (filter.timeWindow !== undefined) {
    const days = Math.round(filter.timeWindow / DAY_SECONDS);
    texts.push(days === 1 ? 'printed in the last day' : `printed in the last ${days} days`);
  }
  if (filter.minGrams !== undefined) texts.push(`over ${Math.round(filter.minGrams)} g`);
  if (filter.maxGrams !== undefined) texts.push(`under ${Math.round(filter.maxGrams)} g`);
  return texts;
}

/** One short text per active filter, in the order field filters, plain-word filters, words. */
export function describeQuery(query: SearchQuery): string[] {
  const texts = query.operators.map(describeField);
  if (query.natural) texts.push(...describeNatural(query.natural));
  if (query.text !== '') texts.push(`“${query.text}”`);
  return texts;
}
