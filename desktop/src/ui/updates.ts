// Updates as the page sees them: the one current offer, the check asked for now and the daily
// one, when the daily check is due, and the line that tells when the last check was. The daily
// switch, the time of the last check and the version put off with "Later" live in local storage.

import { platform } from '../platform/platform';
import type { UpdateInfo, UpdatesMember } from '../platform/types';
import { readKey, writeKey } from './localKeys';
import { monthDayText, timeOfDayText } from './timeTexts';

export const AUTO_CHECK_KEY = 'corvantile.autoUpdateCheck';
export const LAST_CHECK_KEY = 'corvantile.lastUpdateCheck';
export const DISMISSED_KEY = 'corvantile.updateDismissed';

const DAY_MS = 86_400_000;

export type Clock = () => Date;
const systemClock: Clock = () => new Date();

let offer: UpdateInfo | null = null;
const listeners = new Set<() => void>();

/** The page's one current offer: null until a check answers one. */
export const updateOffer = {
  get: (): UpdateInfo | null => offer,
  /** Sets the offer and calls every listener once, in the order they came. */
  set: (value: UpdateInfo | null) => {
    offer = value;
    for (const listener of [...listeners]) listener();
  },
  /** Answers how to stop listening. */
  listen: (listener: () => void): (() => void) => {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

/** Whether the daily check is on: off only when stored as "0". */
export function dailyCheckOn(): boolean {
  return readKey(AUTO_CHECK_KEY) !== '0';
}

export function setDailyCheck(on: boolean): void {
  writeKey(AUTO_CHECK_KEY, on ? '1' : '0');
}

/** Checks at once; a check that answers stores its time and becomes the offer. Failures pass on. */
export async function checkForUpdateNow(clock: Clock = systemClock, updates: UpdatesMember = platform.updates): Promise<UpdateInfo | null> {
  const answer = await updates.check();
  writeKey(LAST_CHECK_KEY, clock().toISOString());
  updateOffer.set(answer);
  return answer;
}

/** Due unless switched off, or checked within the last 24 hours (a time ahead of now does not count). */
export function updateCheckDue(stored: string | null, now: Date, dailyOn: boolean): boolean {
  if (!dailyOn) return false;
  const last = stored === null ? NaN : Date.parse(stored);
  if (Number.isNaN(last) || last > now.getTime()) return true;
  return now.getTime() - last >= DAY_MS;
}

/** Checks when a check is due; never fails and leaves no trace when the check does. */
export async function dailyUpdateCheck(clock: Clock = systemClock, updates: UpdatesMember = platform.updates): Promise<void> {
  const enabled = await updates.enabled().catch(() => false);
  if (!enabled || !updateCheckDue(readKey(LAST_CHECK_KEY), clock(), dailyCheckOn())) return;
  await checkForUpdateNow(clock, updates).catch(() => undefined);
}

/** "Not checked yet", "Last checked today at 3:07 PM" or "Last checked Mar 5 at 3:07 PM". */
export function lastCheckedText(stored: string | null, now: Date): string {
  const last = stored === null ? NaN : Date.parse(stored);
  if (Number.isNaN(last)) return 'Not checked yet';
  const date = new Date(last);
  const sameDay = date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() && date.getDate() === now.getDate();
  return `Last checked ${sameDay ? 'today' : monthDayText(last)} at ${timeOfDayText(last)}`;
}
