import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import type { UpdateInfo, UpdatesMember } from '../platform/types';
import { AUTO_CHECK_KEY, checkForUpdateNow, dailyUpdateCheck, LAST_CHECK_KEY, lastCheckedText, updateCheckDue, updateOffer } from './updates';

beforeAll(() => vi.stubEnv('TZ', 'America/New_York'));
afterAll(() => vi.unstubAllEnvs());
afterEach(() => {
  localStorage.clear();
  updateOffer.set(null);
});

const NOW = new Date('2025-03-06T15:00:00.000Z');
const OFFER: UpdateInfo = { version: '0.6.3', notes: 'Faster.' };

function member(check: () => Promise<UpdateInfo | null>, enabled: () => Promise<boolean> = async () => true): UpdatesMember & { check: ReturnType<typeof vi.fn> } {
  return { enabled, check: vi.fn(check), install: vi.fn() };
}

describe('the due rule', () => {
  it.each<[string, string | null, boolean, boolean]>([
    ['never checked', null, true, true],
    ['a time that cannot be read', 'yesterday', true, true],
    ['a time ahead of now', '2025-03-07T15:00:00.000Z', true, true],
    ['23 hours 59 minutes ago', '2025-03-05T15:01:00.000Z', true, false],
    ['exactly 24 hours ago', '2025-03-05T15:00:00.000Z', true, true],
    ['never checked, with the daily check off', null, false, false],
    ['a week ago, with the daily check off', '2025-02-27T15:00:00.000Z', false, false],
  ])('%s is due: %s', (_case, stored, on, due) => {
    expect(updateCheckDue(stored, NOW, on)).toBe(due);
  });
});

describe('the last-checked line', () => {
  it.each<[string | null, string, string]>([
    [null, '2025-03-06T15:00:00.000Z', 'Not checked yet'],
    ['soon', '2025-03-06T15:00:00.000Z', 'Not checked yet'],
    ['2025-03-06T20:07:00.000Z', '2025-03-06T21:00:00.000Z', 'Last checked today at 3:07 PM'],
    // 04:59 UTC is 11:59 PM of the day before in New York.
    ['2025-03-06T04:59:00.000Z', '2025-03-06T15:00:00.000Z', 'Last checked Mar 5 at 11:59 PM'],
    ['2024-03-05T05:00:00.000Z', '2025-03-06T15:00:00.000Z', 'Last checked Mar 5 at 12:00 AM'],
  ])('%s seen at %s reads %j', (stored, now, text) => {
    expect(lastCheckedText(stored, new Date(now)).replace(/[\u202f\u00a0]/g, ' ')).toBe(text);
  });
});

describe('checking now', () => {
  it('stores the time the answer came and makes it the offer, telling each listener once in order', async () => {
    const heard: string[] = [];
    const stopFirst = updateOffer.listen(() => heard.push(`first ${updateOffer.get()?.version}`));
    const stopSecond = updateOffer.listen(() => heard.push(`second ${updateOffer.get()?.version}`));
    const clock = vi.fn().mockReturnValueOnce(NOW);
    expect(await checkForUpdateNow(clock, member(async () => OFFER))).toEqual(OFFER);
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBe('2025-03-06T15:00:00.000Z');
    expect(heard).toEqual(['first 0.6.3', 'second 0.6.3']);
    stopFirst();
    expect(await checkForUpdateNow(() => NOW, member(async () => null))).toBeNull();
    expect(heard).toEqual(['first 0.6.3', 'second 0.6.3', 'second undefined']);
    stopSecond();
  });

  it('passes a failure on, storing nothing and keeping the offer', async () => {
    updateOffer.set(OFFER);
    await expect(checkForUpdateNow(() => NOW, member(async () => Promise.reject('Corvantile could not reach its update site. Try again later.')))).rejects.toBe(
      'Corvantile could not reach its update site. Try again later.',
    );
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBeNull();
    expect(updateOffer.get()).toEqual(OFFER);
  });

  it('lets the answer that comes last win', async () => {
    let answerFirst!: (info: UpdateInfo | null) => void;
    const first = checkForUpdateNow(() => NOW, member(() => new Promise((resolve) => (answerFirst = resolve))));
    await checkForUpdateNow(() => NOW, member(async () => OFFER));
    answerFirst(null);
    await first;
    expect(updateOffer.get()).toBeNull();
  });
});

describe('the daily check', () => {
  it.each<[string, () => void, () => Promise<boolean>]>([
    ['updates are off', () => undefined, async () => false],
    ['asking whether updates are on fails', () => undefined, () => Promise.reject('no')],
    ['the daily check is switched off', () => localStorage.setItem(AUTO_CHECK_KEY, '0'), async () => true],
    ['the last check was an hour ago', () => localStorage.setItem(LAST_CHECK_KEY, '2025-03-06T14:00:00.000Z'), async () => true],
  ])('checks nothing when %s', async (_case, arrange, enabled) => {
    arrange();
    const updates = member(async () => OFFER, enabled);
    await dailyUpdateCheck(() => NOW, updates);
    expect(updates.check).not.toHaveBeenCalled();
  });

  it('checks when due, and leaves no trace when the check fails', async () => {
    localStorage.setItem(AUTO_CHECK_KEY, 'yes');
    const updates = member(async () => OFFER);
    await dailyUpdateCheck(() => NOW, updates);
    expect(updateOffer.get()).toEqual(OFFER);
    localStorage.clear();
    updateOffer.set(null);
    await expect(dailyUpdateCheck(() => NOW, member(() => Promise.reject(new Error('offline'))))).resolves.toBeUndefined();
    expect(localStorage.getItem(LAST_CHECK_KEY)).toBeNull();
    expect(updateOffer.get()).toBeNull();
  });
});
