// Keeps the open library as the disk and the other computers have it: it is read again when the
// window gets the focus, every two minutes while the page is visible, and when the library folder
// changed on disk; after each reading missing pictures are asked again and purged files go, and
// the refresh counter it answers is raised.

import { useEffect, useState } from 'react';

import type { Thumbnails } from '../library/thumbnails';
import type { PlatformAdapter } from '../platform/types';
import { cleanUpBlobs } from '../records/recentlyDeleted';
import type { LibraryStore } from '../store/store';
import { firstScreenPainted } from '../ui/firstScreen';

export const REFRESH_EVERY_MS = 120_000;

type Watcher = Pick<PlatformAdapter, 'watchFolders' | 'onFolderChange'>;

const ignore = () => undefined;

/** Answers `refreshTick`: how many readings of the library have finished since the view began. */
export function useLibraryFreshness(store: LibraryStore, thumbs: Pick<Thumbnails, 'retryMissing'>, watcher: Watcher): number {
  const [refreshTick, setRefreshTick] = useState(0);
  useEffect(() => {
    const refresh = () =>
      void store.load().then(() => {
        thumbs.retryMissing();
        setRefreshTick((tick) => tick + 1);
        return cleanUpBlobs(store);
      }, ignore).catch(ignore);
    let current = true;
    // It looks over every model: not before the first screen is up.
    void firstScreenPainted()
      .then(() => (current ? cleanUpBlobs(store) : undefined))
      .catch(ignore);
    window.addEventListener('focus', refresh);
    const timer = window.setInterval(() => {
      if (document.visibilityState === 'visible') refresh();
    }, REFRESH_EVERY_MS);
    void watcher.watchFolders().catch(ignore);
    // Changes in linked folders alone are the linked-folder controller's.
    const leave = watcher.onFolderChange((change) => change.library && refresh());
    return () => {
      current = false;
      window.removeEventListener('focus', refresh);
      window.clearInterval(timer);
      leave();
    };
  }, [store, thumbs, watcher]);
  return refreshTick;
}
