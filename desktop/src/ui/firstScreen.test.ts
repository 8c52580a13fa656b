import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

/** Lets the promise reactions waiting now run, as the page does after each callback. */
async function microtasks() {
  for (let turn = 0; turn < 10; turn += 1) await Promise.resolve();
}

/** The frame callbacks asked for, run a frame at a time, the promise reactions after each. */
function frames() {
  let waiting: FrameRequestCallback[] = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => waiting.push(callback));
  return {
    async run() {
      const due = waiting;
      waiting = [];
      for (const callback of due) {
        callback(performance.now());
        await microtasks();
      }
    },
  };
}

/** A fresh copy of the module: the moment it keeps is once per page. */
const freshModule = async () => {
  vi.resetModules();
  return import('./firstScreen');
};

describe('the first screen painted', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('settles after the frame that follows the paint, once that frame’s other callbacks have run', async () => {
    const frame = frames();
    const { firstScreenIsPainted, firstScreenPainted, firstScreenShown } = await freshModule();
    const waited = vi.fn();
    void firstScreenPainted().then(waited);
    const seenInNextFrame: boolean[] = [];
    firstScreenShown();
    // A callback of the next frame asked for after the screen was shown, as the grid asks for its mark.
    requestAnimationFrame(() => requestAnimationFrame(() => seenInNextFrame.push(firstScreenIsPainted(), waited.mock.calls.length > 0)));
    await frame.run();
    expect(waited).not.toHaveBeenCalled();
    await frame.run();
    expect(seenInNextFrame).toEqual([false, false]);
    await vi.advanceTimersByTimeAsync(0);
    expect(waited).toHaveBeenCalledOnce();
    expect(firstScreenIsPainted()).toBe(true);
  });

  it('settles five seconds after the screen was shown when no frame comes', async () => {
    frames();
    const { firstScreenIsPainted, firstScreenShown } = await freshModule();
    firstScreenShown();
    await vi.advanceTimersByTimeAsync(4999);
    expect(firstScreenIsPainted()).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(firstScreenIsPainted()).toBe(true);
  });
});
