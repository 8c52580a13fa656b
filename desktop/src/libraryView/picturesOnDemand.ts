// The library's pictures with their drawing code (and the 3D engine under it) loaded when the
// first picture is asked for, and not before the first screen is painted, so that screen does not
// wait for it.

import type { Thumbnails } from '../library/thumbnails';
import { firstScreenPainted } from '../ui/firstScreen';
import type { ThumbnailCacheOptions } from '../viewer/thumbnailCache';

type CacheModule = Pick<typeof import('../viewer/thumbnailCache'), 'ThumbnailCache'>;

export function picturesOnDemand(options: ThumbnailCacheOptions, load: () => Promise<CacheModule> = () => firstScreenPainted().then(() => import('../viewer/thumbnailCache'))): Thumbnails {
  let made: Thumbnails | null = null;
  let making: Promise<Thumbnails> | null = null;
  let disposed = false;
  const listeners = new Set<() => void>();
  const cache = () =>
    (making ??= load().then(({ ThumbnailCache }) => {
      const thumbs = new ThumbnailCache(options);
      if (disposed) thumbs.dispose();
      thumbs.onRetry(() => {
        for (const listener of [...listeners]) listener();
      });
      made = thumbs;
      return thumbs;
    }));
  return {
    url: (item) => (made !== null ? made.url(item) : cache().then((thumbs) => thumbs.url(item))),
    // Before the cache is made no picture was missed, so there is nothing to retry.
    retryMissing: () => made?.retryMissing(),
    onRetry(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    get generation() {
      return made?.generation ?? 0;
    },
    dispose() {
      disposed = true;
      made?.dispose();
    },
  };
}
