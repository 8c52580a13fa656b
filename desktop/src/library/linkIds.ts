import { newRecordId } from './recordIds';

/** A new link id: "ln-", the time in milliseconds, "-" and 4 random lower-case hexadecimal digits. */
export function makeLinkId(now = Date.now()): string {
  return newRecordId('ln', now);
}
