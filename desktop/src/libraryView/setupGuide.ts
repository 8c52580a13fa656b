// The setup guide's rules: whether it opens by itself, its steps in each edition, the spool choices,
// and what counts as added since it opened. Finishing it once is remembered on this computer.

import { readKey, writeKey } from '../ui/localKeys';

export const SETUP_DONE_KEY = 'cn_setup_done';

/** True once the guide was finished here, and also when local storage cannot be read. */
export function isSetupDone(): boolean {
  return readKey(SETUP_DONE_KEY, '1') === '1';
}

export function markSetupDone(): void {
  writeKey(SETUP_DONE_KEY, '1');
}

export interface LibraryFirstLook {
  isDesktop: boolean;
  live: number;
  deleted: number;
  links: number;
}

/** On the desktop, never finished here, and a library with no model, none deleted and no linked folder. */
export function guideOpensByItself({ isDesktop, live, deleted, links }: LibraryFirstLook): boolean {
  return isDesktop && live === 0 && deleted === 0 && links === 0 && !isSetupDone();
}

export type AddingStep = 'printer' | 'spool' | 'model' | 'folder';
export type SetupStepKind = 'welcome' | AddingStep | 'ready';

/** The steps by number from 1: six on the desktop, five in the browser (no folder step). */
export function setupSteps(isDesktop: boolean): readonly SetupStepKind[] {
  return isDesktop ? ['welcome', 'printer', 'spool', 'model', 'folder', 'ready'] : ['welcome', 'printer', 'spool', 'model', 'ready'];
}

export const isAddingStep = (kind: SetupStepKind): kind is AddingStep => kind !== 'welcome' && kind !== 'ready';

/** How many printers, spools, live models and linked folders the library has. */
export type SetupCounts = Readonly<Record<AddingStep, number>>;
export type AddedFlags = Readonly<Record<AddingStep, boolean>>;

/** A thing counts as added while its number is above the one the guide started with. */
export function addedSince(start: SetupCounts, now: SetupCounts): AddedFlags {
  return { printer: now.printer > start.printer, spool: now.spool > start.spool, model: now.model > start.model, folder: now.folder > start.folder };
}

export const setupMaterials = ['PLA', 'PETG', 'ABS', 'TPU', 'Other'] as const;

export const setupSpoolColors: readonly { color: string; name: string }[] = [
  { color: '#f97316', name: 'Orange' },
  { color: '#38bdf8', name: 'Sky Blue' },
  { color: '#4ade80', name: 'Green' },
  { color: '#f43f5e', name: 'Rose' },
  { color: '#a78bfa', name: 'Purple' },
  { color: '#fbbf24', name: 'Amber' },
  { color: '#ffffff', name: 'White' },
  { color: '#1a1a2a', name: 'Black' },
];

export const AUTO_MOVE_MS = 900;
