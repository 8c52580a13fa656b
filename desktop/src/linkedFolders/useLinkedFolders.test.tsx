import 'fake-indexeddb/auto';

import { act, cleanup, renderHook } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import type { FolderChange } from '../platform/types';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { type LinkedFolders, useLinkedFolders } from './useLinkedFolders';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The platform's folder events as the hook subscribes to them: the live handlers, and the passes' place reads. */
function watchedPlatform() {
  const handlers = new Set<(change: FolderChange) => void>();
  vi.spyOn(platform, 'onFolderChange').mockImplementation((handler) => {
    handlers.add(handler);
    return () => void handlers.delete(handler);
  });
  const places = vi.spyOn(platform.links, 'places').mockResolvedValue([]);
  return { handlers, places };
}

/** The hook under StrictMode, once its controller has started and ended its first pass. */
async function shown(store: LibraryStore) {
  const view = renderHook(({ shownStore }) => useLinkedFolders(shownStore, () => undefined), {
    initialProps: { shownStore: store },
    wrapper: StrictMode,
  });
  await vi.waitFor(() => expect(view.result.current.ready).toBe(true));
  await vi.waitFor(() => expect(view.result.current.scanning).toBe(false));
  return view;
}

describe('the linked folders of the shown library', () => {
  it('has one controller per shown store, which reads the places once when it starts', async () => {
    const { handlers, places } = watchedPlatform();
    const { store } = await openTestLibrary();
    const view = await shown(store);
    expect(handlers.size).toBe(1);
    const reads = places.mock.calls.length;

    const { store: other } = await openTestLibrary();
    view.rerender({ shownStore: other });
    await vi.waitFor(() => expect(places.mock.calls.length).toBe(reads + 1));
    expect(handlers.size).toBe(1);
    view.unmount();
    expect(handlers.size).toBe(0);
  });

  it('ends with the store: its subscriptions stop and it does nothing more', async () => {
    const { handlers, places } = watchedPlatform();
    const { store } = await openTestLibrary();
    const view = await shown(store);
    const rescan = view.result.current.rescan;
    act(() => store.close());
    expect(handlers.size).toBe(0);
    expect(view.result.current.ready).toBe(false);
    const reads = places.mock.calls.length;
    await rescan();
    expect(places.mock.calls.length).toBe(reads);
  });

  it('gives one function to mark a model on disk from before its controller starts, which reaches the controller', async () => {
    watchedPlatform();
    const { store } = await openTestLibrary();
    const drawn: LinkedFolders[] = [];
    const view = renderHook(() => drawn[drawn.push(useLinkedFolders(store, () => undefined)) - 1]!, { wrapper: StrictMode });
    const first = drawn[0]!;
    expect(first.ready).toBe(false);
    await vi.waitFor(() => expect(view.result.current.ready).toBe(true));
    expect(view.result.current.markOnDisk).toBe(first.markOnDisk);
    expect(view.result.current.offline).toBe(first.offline);
    act(() => first.markOnDisk('abc'));
    expect(view.result.current.onDisk.has('abc')).toBe(true);
  });

  it('reads every folder again when the window gets the focus after a quiet minute', async () => {
    const { places } = watchedPlatform();
    const clock = vi.spyOn(performance, 'now').mockReturnValue(5_000);
    const { store } = await openTestLibrary();
    await shown(store);
    const reads = places.mock.calls.length;
    clock.mockReturnValue(35_000);
    window.dispatchEvent(new Event('focus'));
    expect(places.mock.calls.length).toBe(reads);
    clock.mockReturnValue(66_000);
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(places.mock.calls.length).toBe(reads + 1));
  });
});
