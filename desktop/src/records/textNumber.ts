/**
 * The page's one reading of typed or stored text as a number: white space around it is allowed, and
 * decimal, exponent and 0x forms count (2.5, 1e1, 0x10); empty text and anything else is null.
 */
export function readNumber(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** At most `decimals` decimals, trailing zeros and a bare point dropped: 12.50 → "12.5", 3.00 → "3". */
export function trimNumber(value: number, decimals = 1): string {
  const text = value.toFixed(decimals);
  return text.includes('.') ? text.replace(/0+$/, '').replace(/\.$/, '') : text;
}
