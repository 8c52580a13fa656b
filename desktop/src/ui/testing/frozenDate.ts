// A clock that stands still for the tests of a file: the dates they show stay the same on any day.

import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';

/** In each test of the file `Date` stands at `now` (timers stay real); after each, the drawn page is removed. */
export function freezeDateAt(now: number): void {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
}
