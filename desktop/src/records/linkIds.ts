// Ids of linked folders and of the models made for their files.

import { sha256Hex } from '../store/files';
import { newRecordId } from './recordIds';

/** A new link id: "ln-", the time in milliseconds, "-" and 4 random lower-case hexadecimal digits. */
export function newLinkId(now = Date.now()): string {
  return newRecordId('ln', now);
}

/**
 * The id of the model made for a file of a linked folder: "lk-" and 40 hexadecimal digits of the
 * SHA-256 of the link id, a line feed and the NFC path, so every computer that reads the same
 * folder makes the same id and their records merge.
 */
export async function linkedItemId(linkId: string, path: string): Promise<string> {
  const digest = await sha256Hex(new TextEncoder().encode(`${linkId}\n${path.normalize('NFC')}`));
  return `lk-${digest.slice(0, 40)}`;
}
