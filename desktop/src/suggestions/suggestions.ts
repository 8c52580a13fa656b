// What to print next, from the user's own library: the Ready-to-print shelf of never-printed models,
// the wizard's ranking by mood and filament, and the reasons shown with each. All of it is pure: the
// time now and the random source come from the caller.

import type { JournalEntry } from '../printRecords/journal';
import type { ItemView } from '../records/itemView';
import { effectivePrintSettings, type Preset } from '../records/presets';
import { printTimeMinutes } from '../records/printSettings';
import { compareNames } from '../records/recordNames';

export type MoodId = 'functional' | 'fun' | 'gift' | 'challenge' | 'surprise';

export interface Mood {
  id: MoodId;
  icon: string;
  title: string;
  detail: string;
}

/** In the order of the wizard's buttons. */
export const suggestionMoods: readonly Mood[] = [
  { id: 'functional', icon: '🔧', title: 'Functional', detail: 'Something useful' },
  { id: 'fun', icon: '🎲', title: 'Fun', detail: 'Games and toys' },
  { id: 'gift', icon: '🎁', title: 'Gift', detail: 'For someone special' },
  { id: 'challenge', icon: '🔥', title: 'Challenge', detail: 'Push your printer' },
  { id: 'surprise', icon: '✨', title: 'Surprise me', detail: 'Random pick' },
];

export interface WizardSuggestion {
  item: ItemView;
  score: number;
  /** In the order they were earned, without repeats. */
  reasons: string[];
}

export interface ShelfSuggestion {
  item: ItemView;
  score: number;
  reason: string;
}

/** Prints by model id, each list newest first. */
export type PrintsByModel = ReadonlyMap<string, readonly JournalEntry[]>;

/** A whole number from −10 to 10, each equally likely. */
export type SurpriseBonus = () => number;

export const randomBonus: SurpriseBonus = () => Math.floor(Math.random() * 21) - 10;

const DAY_MS = 86_400_000;
const WIZARD_RESULTS = 5;
const SHELF_SIZE = 6;
const FAVOURITE_TAGS = 8;
const CHALLENGE_BYTES = 5_000_000;

interface MoodMatch {
  categories: readonly string[];
  tags: readonly string[];
  reason: string;
}

const moodMatches: Readonly<Record<Exclude<MoodId, 'surprise' | 'challenge'>, MoodMatch>> = {
  functional: { categories: ['Functional', 'Tools & Fixtures'], tags: ['functional', 'tool', 'jig', 'holder', 'mount'], reason: 'Useful functional part' },
  fun: { categories: ['Gaming', 'Miniatures', 'Decor'], tags: ['fun', 'game', 'toy', 'figurine', 'art'], reason: 'Fun and playful model' },
  gift: { categories: ['Decor'], tags: ['gift', 'present', 'decoration'], reason: 'Great as a gift' },
};
const challengeTags = ['complex', 'detailed', 'intricate'];

const hasTagAmong = (item: ItemView, words: readonly string[]) => item.tags.some((tag) => words.includes(tag.toLowerCase()));

/** The mood's points and reason for one item; `bonus` is asked only for `surprise`. */
function moodScore(item: ItemView, mood: MoodId, bonus: SurpriseBonus): { points: number; reason: string | null } {
  if (mood === 'surprise') {
    const points = bonus();
    return { points, reason: points > 0 ? 'Random pick for you' : null };
  }
  if (mood === 'challenge') {
    return item.byteCount > CHALLENGE_BYTES || hasTagAmong(item, challengeTags) ? { points: 20, reason: 'Complex and challenging' } : { points: 0, reason: null };
  }
  const match = moodMatches[mood];
  return match.categories.includes(item.category) || hasTagAmong(item, match.tags) ? { points: 20, reason: match.reason } : { points: 0, reason: null };
}

/** At most five suggestions for the mood, best first; equal scores keep the order of `items`. */
export function rankForMood(
  items: readonly ItemView[],
  mood: MoodId,
  material: string | null,
  printed: ReadonlySet<string>,
  bonus: SurpriseBonus = randomBonus,
): WizardSuggestion[] {
  const ranked = items.map((item) => {
    let score = 0;
    const reasons: string[] = [];
    const earn = (points: number, reason: string | null) => {
      score += points;
      if (reason !== null && !reasons.includes(reason)) reasons.push(reason);
    };
    if (!printed.has(item.id)) earn(15, 'Never printed');
    const fit = moodScore(item, mood, bonus);
    earn(fit.points, fit.reason);
    if (material !== null && item.material === material) earn(25, `Matches your ${material} filament`);
    if (item.isStarred) earn(10, 'Starred');
    return { item, score, reasons };
  });
  // Array sort is stable, so equal scores stay in the given order.
  return ranked.sort((a, b) => b.score - a.score).slice(0, WIZARD_RESULTS);
}

const printCount = (prints: PrintsByModel, id: string) => prints.get(id)?.length ?? 0;

// Tags by number, so that weighing the tags of thousands of printed models adds into an array
// instead of a map of texts. Item views are kept per stored record, so each model's tags are
// numbered once, not at every rebuild.
const tagNumbers = new Map<string, number>();
const tagTexts: string[] = [];
const itemTagNumbers = new WeakMap<ItemView, number[]>();

function tagNumbersOf(item: ItemView): number[] {
  let numbers = itemTagNumbers.get(item);
  if (numbers === undefined) {
    numbers = item.tags.map((tag) => {
      let number = tagNumbers.get(tag);
      if (number === undefined) {
        number = tagTexts.push(tag) - 1;
        tagNumbers.set(tag, number);
      }
      return number;
    });
    itemTagNumbers.set(item, numbers);
  }
  return numbers;
}

/** The printed models' tags and how often each model was printed, side by side. */
interface Printed {
  tags: number[][];
  prints: number[];
}

function addPrinted(printed: Printed, item: ItemView, prints: number): void {
  printed.tags.push(tagNumbersOf(item));
  printed.prints.push(prints);
}

/** The numbers of the favourite tags: each tag weighed by the prints of the models that carry it. */
function favouriteTagNumbers(printed: Printed): number[] {
  const counts = new Float64Array(tagTexts.length);
  const weighed: number[] = [];
  printed.tags.forEach((tags, at) => {
    const prints = printed.prints[at]!;
    for (const tag of tags) {
      if (counts[tag] === 0) weighed.push(tag);
      counts[tag]! += prints;
    }
  });
  weighed.sort((a, b) => counts[b]! - counts[a]! || compareNames(tagTexts[a]!, tagTexts[b]!));
  return weighed.slice(0, FAVOURITE_TAGS);
}

/** The tags of printed models, weighted by their prints: at most eight, most printed first, then by name. */
export function favouriteTags(items: readonly ItemView[], prints: PrintsByModel): Set<string> {
  const printed: Printed = { tags: [], prints: [] };
  for (const item of items) {
    const n = printCount(prints, item.id);
    if (n > 0) addPrinted(printed, item, n);
  }
  return new Set(favouriteTagNumbers(printed).map((number) => tagTexts[number]!));
}

// Item views are kept per stored record, so each record's time is read once, not at every rebuild.
const addedTimes = new WeakMap<ItemView, number>();

function addedTime(item: ItemView): number {
  let added = addedTimes.get(item);
  if (added === undefined) {
    added = Date.parse(item.importedAt);
    addedTimes.set(item, added);
  }
  return added;
}

/** Days since the model was added, as a fraction; 0 when its time does not read. */
export function ageInDays(item: ItemView, now: number): number {
  const added = addedTime(item);
  return Number.isNaN(added) ? 0 : (now - added) / DAY_MS;
}

export function shelfReason(item: ItemView, favourites: ReadonlySet<string>, now: number): string {
  const liked = item.tags.find((tag) => favourites.has(tag));
  if (liked !== undefined) return `🔁 Similar to prints you like (${liked})`;
  if (item.isStarred) return '⭐ You starred this — ready to print?';
  const days = Math.floor(ageInDays(item, now));
  if (days > 60) return `📅 Waiting ${Math.floor(days / 30)} months — give it a shot`;
  if (days > 14) return `📅 Sitting here for ${days} days unprinted`;
  if (days < 3) return '🆕 Just added — strike while the idea is fresh';
  return '🖨️ Still waiting for its first print';
}

/** True when the model's settings, its own or the default preset's, give a print time. */
export function hasPrintTime(presets: readonly Preset[]): (item: ItemView) => boolean {
  // Most models share a few print-time texts (the default preset's above all): read each once.
  const known = new Map<string | null | undefined, boolean>();
  return (item) => {
    const text = effectivePrintSettings(item.printSettings, presets).settings?.printTime;
    let timed = known.get(text);
    if (timed === undefined) {
      timed = printTimeMinutes(text) !== null;
      known.set(text, timed);
    }
    return timed;
  };
}

const isStep = (item: ItemView) => item.ext === 'step' || item.ext === 'stp';

function shelfScore(item: ItemView, favourite: Uint8Array | null, timed: (item: ItemView) => boolean, now: number): number {
  const days = ageInDays(item, now);
  let score = 15;
  if (item.isStarred) score += 30;
  if (days > 30) score += 20;
  if (days > 7) score += 10;
  if (item.measurements !== null) score += 5;
  if (timed(item)) score += 5;
  if (favourite !== null) for (const tag of tagNumbersOf(item)) if (favourite[tag] === 1) score += 12;
  return score;
}

/** Higher score first; on a tie the newer `importedAt` (compared as text). */
const shelfOrder = (a: { item: ItemView; score: number }, b: { item: ItemView; score: number }) =>
  b.score - a.score || (a.item.importedAt > b.item.importedAt ? -1 : a.item.importedAt < b.item.importedAt ? 1 : 0);

/**
 * The shelf: at most six never-printed models (STEP files left out), best first. Rebuilt on every
 * change while All Files shows, so it keeps only the best six as it goes instead of sorting all.
 */
export function readyToPrint(items: readonly ItemView[], prints: PrintsByModel, timed: (item: ItemView) => boolean, now: number): ShelfSuggestion[] {
  const printed: Printed = { tags: [], prints: [] };
  const candidates: ItemView[] = [];
  for (const item of items) {
    const n = printCount(prints, item.id);
    if (n > 0) addPrinted(printed, item, n);
    else if (!isStep(item)) candidates.push(item);
  }
  const numbers = favouriteTagNumbers(printed);
  // Without prints (a library's first screen comes before its journal is read) no tag is a favourite.
  const favourite = numbers.length === 0 ? null : new Uint8Array(tagTexts.length);
  if (favourite !== null) for (const number of numbers) favourite[number] = 1;
  const best: { item: ItemView; score: number }[] = [];
  for (const item of candidates) {
    const entry = { item, score: shelfScore(item, favourite, timed, now) };
    if (best.length === SHELF_SIZE && shelfOrder(entry, best[SHELF_SIZE - 1]!) >= 0) continue;
    let at = best.length;
    while (at > 0 && shelfOrder(entry, best[at - 1]!) < 0) at -= 1;
    best.splice(at, 0, entry);
    if (best.length > SHELF_SIZE) best.pop();
  }
  const favourites = new Set(numbers.map((number) => tagTexts[number]!));
  return best.map(({ item, score }) => ({ item, score, reason: shelfReason(item, favourites, now) }));
}

/** The models whose newest journal entry is a failure. */
export function lastPrintFailed(prints: PrintsByModel): Set<string> {
  const failed = new Set<string>();
  for (const [id, entries] of prints) if (entries[0] && !entries[0].success) failed.add(id);
  return failed;
}

/** The ids of the models with at least one journal entry. */
export function printedIds(prints: PrintsByModel): Set<string> {
  const printed = new Set<string>();
  for (const [id, entries] of prints) if (entries.length > 0) printed.add(id);
  return printed;
}

export interface WizardChoices {
  mood: MoodId | null;
  material: string | null;
  neverPrinted: boolean;
  skipFailed: boolean;
}

/** "Find Models": all models, less the ones the two check boxes drop, ranked for the mood (`surprise` when none). */
export function findForWizard(items: readonly ItemView[], prints: PrintsByModel, choices: WizardChoices, bonus: SurpriseBonus = randomBonus): WizardSuggestion[] {
  const printed = printedIds(prints);
  const failed = choices.skipFailed ? lastPrintFailed(prints) : new Set<string>();
  const kept = items.filter((item) => !failed.has(item.id) && !(choices.neverPrinted && printed.has(item.id)));
  return rankForMood(kept, choices.mood ?? 'surprise', choices.material, printed, bonus);
}

export interface MaterialCount {
  material: string;
  count: number;
}

/** Each distinct non-empty material of the models with its count, by character code. */
export function wizardMaterials(items: readonly ItemView[]): MaterialCount[] {
  const counts = new Map<string, number>();
  for (const item of items) if (item.material) counts.set(item.material, (counts.get(item.material) ?? 0) + 1);
  return [...counts.keys()].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)).map((material) => ({ material, count: counts.get(material)! }));
}
