import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { WARMED_TEXT, warmUpText } from './textWarmUp';

describe('the text warm-up', () => {
  let frames: FrameRequestCallback[] = [];
  const nextFrame = () => {
    const due = frames;
    frames = [];
    for (const callback of due) callback(performance.now());
  };
  beforeEach(() => {
    vi.useFakeTimers();
    frames = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    document.body.replaceChildren();
  });

  it('draws one line a frame, each size and weight once, hidden from assistive technology, and takes them away after the last', () => {
    const lines = warmUpText();
    expect(lines.isConnected).toBe(true);
    expect(lines.getAttribute('aria-hidden')).toBe('true');
    const drawn: string[] = [];
    for (let frame = 0; frame < WARMED_TEXT.length; frame += 1) {
      nextFrame();
      expect(lines.children).toHaveLength(frame + 1);
      const line = lines.lastElementChild as HTMLElement;
      drawn.push(`${line.style.fontSize} ${line.style.fontWeight} ${line.style.textTransform}`);
    }
    expect(drawn).toEqual(WARMED_TEXT.map(({ size, weight, upper }) => `${size}px ${weight} ${upper ? 'uppercase' : ''}`));
    expect(new Set(drawn).size).toBe(WARMED_TEXT.length);
    nextFrame();
    expect(lines.isConnected).toBe(false);
    expect(frames).toHaveLength(0);
  });

  it('takes the lines away within three seconds when no frames come, and draws none after that', () => {
    const lines = warmUpText();
    vi.advanceTimersByTime(3000);
    expect(lines.isConnected).toBe(false);
    nextFrame();
    expect(lines.children).toHaveLength(0);
    expect(frames).toHaveLength(0);
  });
});
