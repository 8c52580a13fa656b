// The monthly filament budget's warnings: at 80% of the budget, and once it is passed.

export type BudgetMark = 'warning' | 'over';

export interface BudgetNotice {
  mark: BudgetMark;
  text: string;
}

export const BUDGET_OVER = "This month's prints have passed your filament budget.";
export const BUDGET_WARNING = "This month's prints have used 80% of your filament budget.";

/** The notice the spend calls for that was not shown yet; none without a budget or for a spend or budget that is not a number. */
export function budgetCheck(spend: number, budget: number, shown: ReadonlySet<BudgetMark>): BudgetNotice | null {
  if (!Number.isFinite(spend) || !Number.isFinite(budget) || budget <= 0) return null;
  if (spend >= budget) return shown.has('over') ? null : { mark: 'over', text: BUDGET_OVER };
  if (spend >= budget * 0.8 && !shown.has('warning')) return { mark: 'warning', text: BUDGET_WARNING };
  return null;
}

/** The share of the budget spent, for a meter: "bad" from 100%, "warning" from 80%. */
export function budgetLevel(spend: number, budget: number): 'good' | 'warning' | 'bad' {
  if (spend >= budget) return 'bad';
  return spend >= budget * 0.8 ? 'warning' : 'good';
}
