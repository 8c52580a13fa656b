import { describe, expect, it } from 'vitest';

import { compareStamps, DeviceClock, formatStamp, isStamp, laterStamp, parseStamp } from './stamp';

function clockAt(times: number[], device = 'winabc1'): DeviceClock {
  let at = 0;
  return new DeviceClock(device, () => times[Math.min(at++, times.length - 1)]!);
}

describe('stamps', () => {
  it('read back what they write', () => {
    const stamp = '001740000000000-00ff-winAB12';
    expect(parseStamp(stamp)).toEqual({ wall: 1740000000000, counter: 255, device: 'winAB12' });
    expect(formatStamp(parseStamp(stamp)!)).toBe(stamp);
  });

  it.each([
    ['001740000000000-00FF-winab12', 'upper-case hexadecimal'],
    ['01740000000000-00ff-winab12', '14 digits of wall time'],
    ['0001740000000000-00ff-winab12', '16 digits of wall time'],
    ['001740000000000-00ff-abc', 'a device id of 3'],
    [`001740000000000-00ff-${'a'.repeat(41)}`, 'a device id of 41'],
    ['001740000000000-00ff-win_ab', 'a device id with "_"'],
    [' 001740000000000-00ff-winab12', 'a leading blank'],
  ])('%s does not parse (%s)', (text) => {
    expect(parseStamp(text)).toBeUndefined();
  });

  it('order by wall time, then counter, then device id with upper case first', () => {
    const ordered = [
      '001740000000000-ffff-zzzz',
      '001740000000001-0000-AAAA',
      '001740000000001-0001-AAAA',
      '001740000000001-0001-ZZZZ',
      '001740000000001-0001-aaaa',
    ];
    expect([...ordered].reverse().sort(compareStamps)).toEqual(ordered);
    expect(laterStamp(undefined, ordered[0])).toBe(ordered[0]);
    expect(laterStamp(ordered[1], ordered[0])).toBe(ordered[1]);
    expect(laterStamp(ordered[0], undefined)).toBe(ordered[0]);
  });
});

describe('the device clock', () => {
  it('refuses a bad device id', () => {
    expect(() => new DeviceClock('ab1')).toThrow('device id must be 4 to 40 letters or digits');
    expect(() => new DeviceClock('win-1234')).toThrow('device id must be 4 to 40 letters or digits');
  });

  it('counts up within one millisecond and rounds the time down', () => {
    const clock = clockAt([5.9]);
    expect([clock.tick(), clock.tick(), clock.tick(), clock.tick()]).toEqual([
      '000000000000005-0000-winabc1',
      '000000000000005-0001-winabc1',
      '000000000000005-0002-winabc1',
      '000000000000005-0003-winabc1',
    ]);
  });

  it('runs ahead when the counter is full and keeps rising when the time goes back', () => {
    const clock = clockAt([3_600_000 + 10]);
    clock.observe('000000003600010-fffe-winabc1');
    expect(clock.tick()).toBe('000000003600010-ffff-winabc1');
    expect(clock.tick()).toBe('000000003600011-0000-winabc1');

    const setBack = clockAt([7_200_000, 3_600_000, 3_600_000]);
    const stamps = [setBack.tick(), setBack.tick(), setBack.tick()];
    expect([...stamps].sort(compareStamps)).toEqual(stamps);
    expect(new Set(stamps).size).toBe(3);
    expect(stamps[2]).toBe('000000007200000-0002-winabc1');
  });

  const DAY = 24 * 60 * 60 * 1000;
  it.each([
    ['exactly a day ahead', `${String(1_000_000 + DAY).padStart(15, '0')}-0003-winOTHER`, true, `${String(1_000_000 + DAY).padStart(15, '0')}-0004-winabc1`],
    ['a day and 1 ms ahead', `${String(1_000_001 + DAY).padStart(15, '0')}-0003-winOTHER`, false, '000000001000000-0000-winabc1'],
    ['the last valid time', '999999999999999-0000-winOTHER', false, '000000001000000-0000-winabc1'],
  ])('takes over or passes over a stamp %s', (_case, stamp, taken, next) => {
    const clock = clockAt([1_000_000]);
    expect(clock.observe(stamp)).toBe(taken);
    expect(clock.tick()).toBe(next);
  });

  it.each([
    ['nothing', undefined, '000000001000000-0000-winabc1'],
    ['an earlier stamp', '000000000000500-0003-winOTHER', '000000001000000-0000-winabc1'],
    ['a stamp more than a day ahead', '000000999000000-0003-winOTHER', '000000999000000-0004-winabc1'],
    ['one with a full counter', '000000999000000-ffff-winOTHER', '000000999000001-0000-winabc1'],
    ['the last valid stamp', '999999999999999-ffff-winOTHER', '000000001000000-0000-winabc1'],
  ])('stamps an edit that replaces %s after it, without taking it over', (_case, replaced, stamp) => {
    const clock = clockAt([1_000_000]);
    expect(clock.tickAfter(replaced)).toBe(stamp);
    expect(clock.tick()).toBe('000000001000000-0001-winabc1');
  });

  it('never issues a stamp past the last valid time, however far its time source runs', () => {
    const clock = clockAt([2e15]);
    clock.observe('999999999999999-fffd-winOTHER');
    const stamps = [clock.tick(), clock.tick(), clock.tick()];
    expect(stamps).toEqual(['999999999999999-fffe-winabc1', '999999999999999-ffff-winabc1', '999999999999999-ffff-winabc1']);
    expect(stamps.every(isStamp)).toBe(true);
  });

  it('ticks after stamps it observed and ignores what does not parse', () => {
    // Taking over the first stamp reads the time once.
    const clock = clockAt([1000, 1000, 1000, 9000]);
    clock.observe('000000000005000-0007-otherDevice');
    clock.observe('000000000004000-0009-otherDevice');
    clock.observe('not a stamp');
    expect(clock.tick()).toBe('000000000005000-0008-winabc1');
    expect(clock.tick()).toBe('000000000005000-0009-winabc1');
    expect(clock.tick()).toBe('000000000009000-0000-winabc1');
  });
});
