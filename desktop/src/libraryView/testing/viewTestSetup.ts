// The set-up every test of the whole library view shares: an intersection watcher that never
// fires unless the test brings its own, no models handed over at start, and each test's page,
// stubs and stored choices removed after it.

import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';

import { platform } from '../../platform/platform';

class QuietIntersections {
  observe() {}
  disconnect() {}
}

export function prepareLibraryViewTests(intersections: unknown = QuietIntersections) {
  beforeEach(() => {
    vi.stubGlobal('IntersectionObserver', intersections);
    vi.spyOn(platform, 'startupModels').mockResolvedValue([]);
  });
  afterEach(() => {
    cleanup();
    localStorage.clear();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
}

export const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
