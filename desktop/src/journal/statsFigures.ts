// The figures at the top of Stats & Journal, from the journal, the goals and the month's spend.

import { weeklyCount, type JournalEntry } from '../printRecords/journal';
import { moneyText } from '../printRecords/prices';
import { budgetLevel } from './budget';

export interface StatsFigures {
  prints: number;
  /** "75%", or "—" with no prints. */
  succeeded: string;
  /** "1.25 kg": the grams logged. */
  filament: string;
  /** "2", or "2 of 3" with a weekly goal. */
  thisWeek: string;
  /** "$4.20", or "$4.20 of $10.00" with a budget. */
  thisMonth: string;
  /** The budget meter: the share spent (at most 1) and its level; none without a budget. */
  budget: { share: number; level: 'good' | 'warning' | 'bad' } | null;
}

const finiteOr0 = (value: number) => (Number.isFinite(value) ? value : 0);

export function statsFigures(
  journal: readonly JournalEntry[],
  goals: { weeklyGoal: number; monthlyBudget: number },
  spend: number,
  now: number = Date.now(),
): StatsFigures {
  let succeeded = 0;
  let grams = 0;
  for (const entry of journal) {
    if (entry.success) succeeded += 1;
    grams += finiteOr0(entry.estimatedGrams ?? 0);
  }
  const week = weeklyCount(journal, now);
  const spent = finiteOr0(spend);
  const budget = goals.monthlyBudget > 0 && Number.isFinite(goals.monthlyBudget) ? goals.monthlyBudget : 0;
  return {
    prints: journal.length,
    succeeded: journal.length === 0 ? '—' : `${Math.round((succeeded / journal.length) * 100)}%`,
    filament: `${(grams / 1000).toFixed(2)} kg`,
    thisWeek: goals.weeklyGoal > 0 ? `${week} of ${goals.weeklyGoal}` : String(week),
    thisMonth: budget > 0 ? `${moneyText(spent)} of ${moneyText(budget)}` : moneyText(spent),
    budget: budget > 0 ? { share: Math.min(1, spent / budget), level: budgetLevel(spent, budget) } : null,
  };
}
