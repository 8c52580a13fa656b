// Prices and counts as the journal's settings take them from a field and show them.

import { readNumber } from '../records/textNumber';

export const PRICE_PROBLEM = 'Type a price, such as 24.99.';

/** A typed price: it may begin with "$" and use a decimal comma; a finite number of at least 0, rounded to cents. */
export function parsePrice(text: string): number | null {
  const value = readNumber(text.trim().replace(/^\$/, '').replace(',', '.'));
  if (value === null || value < 0) return null;
  return Math.round(value * 100) / 100;
}

/** "$" and two decimals: "$25.00". */
export function moneyText(value: number): string {
  return `$${value.toFixed(2)}`;
}

/** A whole number of prints a week, 0 to 1000. */
export function parseWeeklyGoal(text: string): number | null {
  const value = readNumber(text);
  return value !== null && Number.isInteger(value) && value >= 0 && value <= 1000 ? value : null;
}
