// The one text in which records are written: members sorted at every depth, two-space
// indentation, a final line feed. Two records are the same record exactly when these texts are equal.

export type Json = null | boolean | number | string | Json[] | { [name: string]: Json };

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Sets an own member even when its name is "__proto__", which plain assignment would not. */
export function setMember<T>(target: Record<string, T>, name: string, value: T): void {
  Object.defineProperty(target, name, { value, enumerable: true, writable: true, configurable: true });
}

function sortedMembers(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortedMembers);
  if (value === null || typeof value !== 'object') return value;
  const sorted: Record<string, unknown> = {};
  // Object member order already puts index-like names first in numeric order; the rest follow
  // in the order they are set here.
  for (const name of Object.keys(value).sort()) {
    setMember(sorted, name, sortedMembers((value as Record<string, unknown>)[name]));
  }
  return sorted;
}

export function canonicalJson(value: unknown): string {
  return `${JSON.stringify(sortedMembers(value), null, 2)}\n`;
}
