// Scans and links for tests of linked and watched folders.

import { vi } from 'vitest';

import type { LinkPlace, ScanEntry } from '../../platform/types';
import { createLink, type LinkMode } from '../../records/links';
import type { LibraryStore } from '../../store/store';
import type { LinkedFolders } from '../useLinkedFolders';

export const PASS_TIME = Date.UTC(2025, 4, 1, 9, 30, 0);

/** One scanned file: 100 bytes, last changed at second 1,000 unless told. */
export function scanEntry(path: string, change: Partial<Omit<ScanEntry, 'path'>> = {}): ScanEntry {
  return { path, size: 100, modifiedMs: 1_000_000, onlineOnly: false, ...change };
}

export function scanOf(...paths: string[]): ScanEntry[] {
  return paths.map((path) => scanEntry(path));
}

export function newLink(store: Pick<LibraryStore, 'put'>, name = 'Prints', mode: LinkMode = 'link', id = 'ln-1-0001') {
  return createLink(store, id, name, PASS_TIME, mode);
}

/** A linked-folder controller for views under test: the places and scanning given, actions that only note their calls. */
export function fakeLinkedFolders(places: LinkPlace[] = [], scanning = false): LinkedFolders {
  const action = () => vi.fn(async () => {});
  return {
    places: new Map(places.map((place) => [place.id, place])),
    offline: new Set(),
    onDisk: new Set(),
    scanning,
    ready: true,
    markOnDisk: vi.fn(),
    rescan: action(),
    add: action(),
    adoptPicked: action(),
    locate: action(),
    unlink: action(),
    mergeInto: action(),
  };
}
