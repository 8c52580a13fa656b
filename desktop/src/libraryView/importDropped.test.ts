import { describe, expect, it } from 'vitest';

import { PROGRESS_LINE_MS, progressLine } from './importDropped';

describe('progressLine', () => {
  // Each step: [done, total, at ms]; the lines the status line gets.
  it.each([
    { name: 'the first step at once', steps: [[0, 3, 0]], lines: ['Adding 1 of 3…'] },
    { name: 'steps closer than the least time dropped', steps: [[0, 3, 0], [1, 3, 40], [2, 3, PROGRESS_LINE_MS - 1]], lines: ['Adding 1 of 3…'] },
    { name: 'the next one after the least time', steps: [[0, 3, 0], [1, 3, 40], [2, 3, PROGRESS_LINE_MS + 40]], lines: ['Adding 1 of 3…', 'Adding 3 of 3…'] },
    { name: 'counted from the last line shown', steps: [[0, 9, 0], [1, 9, 150], [2, 9, 200], [3, 9, 250]], lines: ['Adding 1 of 9…', 'Adding 2 of 9…', 'Adding 4 of 9…'] },
    { name: 'the end always, however soon', steps: [[0, 2, 0], [1, 2, 1], [2, 2, 2]], lines: ['Adding 1 of 2…', 'Adding 2 of 2…'] },
    { name: 'nothing when there is nothing to add', steps: [[0, 0, 0]], lines: [] },
  ])('$name', ({ steps, lines }) => {
    const reported: string[] = [];
    let now = 0;
    const progress = progressLine((text) => reported.push(text), () => now);
    for (const [done, total, at] of steps) {
      now = at!;
      progress(done!, total!);
    }
    expect(reported).toEqual(lines);
  });
});
