import { describe, expect, it } from 'vitest';

import { GREY_HEIGHT, GREY_WIDTH, takePicture, type GreyPicture } from './printWatch';

const SIZE = GREY_WIDTH * GREY_HEIGHT;
const flat = (level: number): GreyPicture => new Uint8Array(SIZE).fill(level);
/** `level` on the first `share` of the picture, 0 on the rest. */
const partly = (level: number, share: number): GreyPicture => new Uint8Array(SIZE).fill(level, 0, Math.round(SIZE * share));

describe('takePicture', () => {
  it.each<[string, [number, GreyPicture][], number | null, number, GreyPicture, boolean]>([
    ['a picture exactly a minute older', [[0, flat(0)]], null, 60_000, flat(41), true],
    ['a mean difference of 40 only', [[0, flat(0)]], null, 60_000, flat(40), false],
    ['half the picture 82 lighter (a mean of 41)', [[0, flat(0)]], null, 60_000, partly(82, 0.5), true],
    ['one pixel changed wholly', [[0, flat(0)]], null, 60_000, partly(255, 1 / SIZE), false],
    ['no picture a minute older yet', [[1, flat(0)]], null, 60_000, flat(255), false],
    ['a picture 70 s older, no longer kept', [[0, flat(0)]], null, 70_000, flat(255), false],
    ['the newest picture a minute older, not the oldest', [[0, flat(0)], [5_000, flat(255)]], null, 65_000, flat(255), false],
    ['an alert exactly 10 minutes before', [[540_000, flat(0)]], 0, 600_000, flat(255), false],
    ['an alert 10 minutes and 1 ms before', [[540_001, flat(0)]], 0, 600_001, flat(255), true],
  ])('against %s', (_, kept, alertedAt, at, picture, alert) => {
    const watched = { pictures: kept.map(([taken, grey]) => ({ at: taken, grey })), alertedAt };
    expect(takePicture(watched, picture, at)).toBe(alert);
    expect(watched.alertedAt).toBe(alert ? at : alertedAt);
    expect(watched.pictures.at(-1)).toEqual({ at, grey: picture });
    expect(watched.pictures.every((each) => each.at > at - 70_000)).toBe(true);
  });
});
