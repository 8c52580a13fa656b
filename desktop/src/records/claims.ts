// The print claim: who is printing a model now, kept in three fields of its item record. It expires
// by itself an hour after the print should be done; releasing it empties only the name.

import type { LibraryStore } from '../store/store';
import { ITEM, type ItemView } from './itemView';
import { effectivePrintSettings, type Preset } from './presets';
import { printTimeMinutes } from './printSettings';
import { fieldValue, isoTime } from './recordFields';
import { cleanName } from './recordNames';

export const MAX_PERSON_NAME = 40;
const SHORTEST_PRINT_MINUTES = 30;
const MINUTE_MS = 60_000;
const GRACE_MS = 60 * MINUTE_MS;

export interface Claim {
  by: string;
  /** ISO times. */
  at: string;
  expiresAt: string;
}

/** The claim while its name is set and its expiry lies after `now`, else null. */
export function activeClaim(store: Pick<LibraryStore, 'get'>, itemId: string, now: number = Date.now()): Claim | null {
  const record = store.get(ITEM, itemId);
  if (!record) return null;
  const [by, at, expiresAt] = ['claimBy', 'claimAt', 'claimExpiresAt'].map((name) => fieldValue(record, name));
  if (typeof by !== 'string' || by === '' || typeof at !== 'string' || typeof expiresAt !== 'string') return null;
  return Date.parse(expiresAt) > now ? { by, at, expiresAt } : null;
}

/** The minutes a model takes to print: the print time of its own settings, else of the default preset. */
export function claimPrintMinutes(item: Pick<ItemView, 'printSettings'>, presets: readonly Preset[]): number | null {
  return printTimeMinutes(effectivePrintSettings(item.printSettings, presets).settings?.printTime);
}

export async function claimModel(
  store: Pick<LibraryStore, 'put'>,
  itemId: string,
  name: string,
  printMinutes: number | null,
  now: number = Date.now(),
): Promise<Claim> {
  const by = cleanName(name, MAX_PERSON_NAME);
  if (by === '') throw new Error('Type a name, such as Sam, so others know who is printing it.');
  const minutes = Math.max(printMinutes ?? 0, SHORTEST_PRINT_MINUTES);
  const claim = { by, at: isoTime(now), expiresAt: isoTime(now + minutes * MINUTE_MS + GRACE_MS) };
  await store.put(ITEM, itemId, { claimBy: claim.by, claimAt: claim.at, claimExpiresAt: claim.expiresAt });
  return claim;
}

export async function releaseClaim(store: Pick<LibraryStore, 'put'>, itemId: string): Promise<void> {
  await store.put(ITEM, itemId, { claimBy: '' });
}

/** "~59m left", "~2h 0m left", or "finishing up" once the expiry is reached. */
export function claimTimeLeft(claim: Pick<Claim, 'expiresAt'>, now: number = Date.now()): string {
  const left = Date.parse(claim.expiresAt) - now;
  if (!(left > 0)) return 'finishing up';
  const minutes = Math.floor(left / MINUTE_MS);
  return minutes < 60 ? `~${minutes}m left` : `~${Math.floor(minutes / 60)}h ${minutes % 60}m left`;
}
