// The achievements: what the library has reached so far, which of those are new to this library,
// and the one line that announces them.

import type { JournalEntry } from '../printRecords/journal';
import { STATS_TEXT } from '../platform/edition';

export interface Achievement {
  id: string;
  emoji: string;
  title: string;
  description: string;
}

/** In the order they are announced. */
export const achievements: readonly Achievement[] = [
  { id: 'first-model', emoji: '📦', title: 'First model', description: 'You added a model to your library.' },
  { id: 'first-collection', emoji: '🗂', title: 'Collector', description: 'You made a collection.' },
  { id: 'first-spool', emoji: '🧵', title: 'Spooled up', description: 'You added a spool of filament.' },
  { id: 'first-print', emoji: '🖨', title: 'First print', description: 'You logged a print.' },
  { id: 'ten-prints', emoji: '🔟', title: 'Ten prints', description: 'You logged ten prints.' },
  { id: 'five-stars', emoji: '⭐', title: 'Five stars', description: 'You rated a print five stars.' },
];

export interface AchievementFacts {
  /** The live models. */
  live: readonly unknown[];
  journal: readonly Pick<JournalEntry, 'rating'>[];
  collections: readonly unknown[];
  spools: readonly unknown[];
}

export interface AchievementSnapshot {
  /** The ids reached, in the order of `achievements`. */
  unlocked: ReadonlySet<string>;
  /** Those reached and not seen yet, in order. */
  unseen: Achievement[];
}

function reached(facts: AchievementFacts): Record<string, boolean> {
  return {
    'first-model': facts.live.length > 0,
    'first-collection': facts.collections.length > 0,
    'first-spool': facts.spools.length > 0,
    'first-print': facts.journal.length > 0,
    'ten-prints': facts.journal.length >= 10,
    'five-stars': facts.journal.some((entry) => entry.rating === 5),
  };
}

/** Seen ids this edition does not list (from other computers' backups) are kept and ignored. */
export function achievementSnapshot(facts: AchievementFacts, seen: ReadonlySet<string>): AchievementSnapshot {
  const now = reached(facts);
  const unlocked = new Set(achievements.filter((one) => now[one.id]).map((one) => one.id));
  return { unlocked, unseen: achievements.filter((one) => unlocked.has(one.id) && !seen.has(one.id)) };
}

/** "🖨 Achievement unlocked: First print. You logged a print." and, for more, " One more in Stats." or " 2 more in Stats."; null for none. */
export function achievementNotice(unseen: readonly Achievement[]): string | null {
  const [first, ...rest] = unseen;
  if (!first) return null;
  const text = `${first.emoji} ${STATS_TEXT.achievementUnlocked}: ${first.title}. ${first.description}`;
  if (rest.length === 0) return text;
  return `${text} ${rest.length === 1 ? 'One more' : `${rest.length} more`} in Stats.`;
}
