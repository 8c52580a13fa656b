/** A new link id: "ln-", the time in milliseconds, "-" and 4 random lower-case hexadecimal digits. */
export function makeLinkId(now = Date.now()): string {
  const bytes = crypto.getRandomValues(new Uint8Array(2));
  return `ln-${now}-${Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('')}`;
}
