import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';

import { monthDayTimeText, notificationDayText, timeOfDayText } from './timeTexts';

// Local times of New York, which has clock changes, whatever zone the machine is in.
beforeAll(() => vi.stubEnv('TZ', 'America/New_York'));
afterAll(() => vi.unstubAllEnvs());

const local = (text: string) => new Date(text).getTime();
/** Either engine may put a narrow or plain no-break space before AM and PM. */
const plain = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

describe('day headings', () => {
  it.each<[string, string, string]>([
    ['2025-03-05T23:59:00', '2025-03-05T23:59:30', 'Today'],
    ['2025-03-05T23:59:00', '2025-03-06T00:00:00', 'Yesterday'],
    ['2025-03-05T00:00:00', '2025-03-06T23:59:00', 'Yesterday'],
    ['2025-03-04T23:59:00', '2025-03-06T00:00:00', 'Mar 4'],
    // The days the clocks change are 23 and 25 hours long.
    ['2025-03-09T12:00:00', '2025-03-10T00:30:00', 'Yesterday'],
    ['2025-11-02T00:30:00', '2025-11-03T00:10:00', 'Yesterday'],
    ['2024-12-31T23:00:00', '2025-01-01T08:00:00', 'Yesterday'],
    ['2024-12-30T09:00:00', '2025-01-01T08:00:00', 'Dec 30, 2024'],
    ['2025-07-04T09:00:00', '2025-03-06T08:00:00', 'Jul 4'],
  ])('%s seen at %s is %j', (time, now, expected) => {
    expect(notificationDayText(local(time), local(now))).toBe(expected);
  });

  it('gives nothing for a time that cannot be read', () => {
    expect(notificationDayText(Date.parse('soon'), local('2025-03-06T08:00:00'))).toBe('');
  });
});

describe('times of day', () => {
  it.each<[string, string, string]>([
    ['2025-03-05T15:05:00', '3:05 PM', 'Mar 5, 3:05 PM'],
    ['2025-03-05T00:00:00', '12:00 AM', 'Mar 5, 12:00 AM'],
    ['2025-12-25T12:30:00', '12:30 PM', 'Dec 25, 12:30 PM'],
    ['2025-01-09T09:07:00', '9:07 AM', 'Jan 9, 9:07 AM'],
  ])('%s reads %j and %j', (time, clock, stamp) => {
    expect(plain(timeOfDayText(local(time)))).toBe(clock);
    expect(plain(monthDayTimeText(local(time)))).toBe(stamp);
  });

  it('reads in the local zone and gives nothing for an unreadable time', () => {
    expect(timeOfDayText(Date.parse('2025-03-05T20:05:00.000Z'))).toBe('3:05 PM');
    expect([timeOfDayText(NaN), monthDayTimeText(NaN)]).toEqual(['', '']);
  });
});
