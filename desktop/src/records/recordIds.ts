// Ids of the page's own records: a prefix, the creation time in milliseconds and random digits.

/** "{prefix}-{ms}-" and two lower-case hexadecimal digits for each random byte (two unless told). */
export function newRecordId(prefix: string, now: number = Date.now(), randomBytes = 2): string {
  const bytes = crypto.getRandomValues(new Uint8Array(randomBytes));
  return `${prefix}-${now}-${Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('')}`;
}
