// The marker file corvantile.json that makes a folder a library.

import type { LibraryFiles } from './files';
import { MARKER_PATH, StoreError } from './layout';

export interface LibraryIdentity {
  libraryID: string;
  minReaderVersion: number;
  [member: string]: unknown;
}

export const READER_VERSION = 1;

export const NEWER_VERSION_REASON =
  'This library was last changed by a newer version of Corvantile. Update this app to make changes; until then it opens for viewing only.';

function newIdentity(now: () => number): LibraryIdentity {
  return {
    libraryID: crypto.randomUUID(),
    formatVersion: 1,
    minReaderVersion: READER_VERSION,
    createdAt: new Date(now()).toISOString(),
  };
}

function parseIdentity(text: string): LibraryIdentity {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new StoreError(
      'This folder has a corvantile.json that cannot be read. It may still be syncing; try again in a minute.',
    );
  }
  const marker = parsed as Partial<LibraryIdentity> | null;
  if (typeof marker?.libraryID !== 'string' || typeof marker.minReaderVersion !== 'number') {
    throw new StoreError('This folder has a corvantile.json that is not a Corvantile library.');
  }
  return marker as LibraryIdentity;
}

/** Reads the marker, or writes a new one into a folder that has none. */
export async function openMarker(fs: LibraryFiles, now: () => number): Promise<LibraryIdentity> {
  const text = await fs.readText(MARKER_PATH);
  if (text !== null) return parseIdentity(text);
  const identity = newIdentity(now);
  await fs.writeText(MARKER_PATH, `${JSON.stringify(identity, null, 2)}\n`);
  return identity;
}
