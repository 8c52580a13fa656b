import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { FolderChange } from '../platform/types';
import { openTestLibrary } from '../store/testing/testLibrary';
import { REFRESH_EVERY_MS, useLibraryFreshness } from './useLibraryFreshness';

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function followed() {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  const { store } = await openTestLibrary();
  const load = vi.spyOn(store, 'load');
  const thumbs = { retryMissing: vi.fn() };
  const heard: ((change: FolderChange) => void)[] = [];
  const watcher = {
    watchFolders: vi.fn().mockRejectedValue(new Error('No watch here.')),
    onFolderChange: vi.fn((handler: (change: FolderChange) => void) => (heard.push(handler), () => void heard.splice(0))),
  };
  const hook = renderHook(() => useLibraryFreshness(store, thumbs, watcher));
  return { load, thumbs, heard, watcher, hook };
}

function visibility(state: DocumentVisibilityState) {
  vi.spyOn(document, 'visibilityState', 'get').mockReturnValue(state);
}

describe('keeping the open library fresh', () => {
  it('reads the library again when the window gets the focus, then asks again for missing pictures and raises the tick', async () => {
    const { load, thumbs, watcher, hook } = await followed();
    expect(watcher.watchFolders).toHaveBeenCalledTimes(1);
    expect(load).not.toHaveBeenCalled();
    expect(hook.result.current).toBe(0);
    await act(async () => void window.dispatchEvent(new Event('focus')));
    await vi.waitFor(() => expect(thumbs.retryMissing).toHaveBeenCalledTimes(1));
    expect(load).toHaveBeenCalledTimes(1);
    expect(hook.result.current).toBe(1);
  });

  it('reads it every two minutes only while the page is visible', async () => {
    const { load } = await followed();
    visibility('hidden');
    act(() => void vi.advanceTimersByTime(REFRESH_EVERY_MS));
    expect(load).not.toHaveBeenCalled();
    visibility('visible');
    act(() => void vi.advanceTimersByTime(REFRESH_EVERY_MS - 1));
    expect(load).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(load).toHaveBeenCalledTimes(1);
  });

  it.each<[boolean, number]>([
    [true, 1],
    [false, 0],
  ])('reads it on "folder-changed" with library %s %i times', async (library, times) => {
    const { load, heard } = await followed();
    act(() => heard[0]!({ library, links: library ? [] : ['ln-1'] }));
    expect(load).toHaveBeenCalledTimes(times);
  });

  it('stops following when the view goes, and a failed reading changes nothing', async () => {
    const { load, thumbs, heard, hook } = await followed();
    load.mockRejectedValueOnce(new Error('The folder is gone.'));
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect(thumbs.retryMissing).not.toHaveBeenCalled();
    expect(hook.result.current).toBe(0);
    hook.unmount();
    visibility('visible');
    await act(async () => void window.dispatchEvent(new Event('focus')));
    act(() => void vi.advanceTimersByTime(REFRESH_EVERY_MS));
    expect([load.mock.calls.length, heard.length]).toEqual([1, 0]);
  });
});
