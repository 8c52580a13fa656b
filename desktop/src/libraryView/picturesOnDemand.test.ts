import { describe, expect, it, vi } from 'vitest';

import type { Thumbnails } from '../library/thumbnails';
import type { ItemView } from '../records/itemView';
import type { ThumbnailCacheOptions } from '../viewer/thumbnailCache';
import { picturesOnDemand } from './picturesOnDemand';

const item = { id: 'a', sha256: 'ab' } as ItemView;
const options = {} as ThumbnailCacheOptions;

/** A stand-in cache module that counts how often it is loaded and keeps each cache it made. */
function cacheModule() {
  const made: (Thumbnails & { retry: () => void })[] = [];
  let release: () => void = () => undefined;
  const ready = new Promise<void>((resolve) => (release = resolve));
  const load = vi.fn(async () => {
    await ready;
    return {
      ThumbnailCache: class {
        generation = 0;
        listeners = new Set<() => void>();
        url = vi.fn(() => Promise.resolve('blob:a'));
        retryMissing = () => undefined;
        dispose = vi.fn();
        onRetry = (listener: () => void) => (this.listeners.add(listener), () => this.listeners.delete(listener));
        retry = () => {
          this.generation += 1;
          for (const listener of this.listeners) listener();
        };
        constructor() {
          made.push(this as never);
        }
      } as never,
    };
  });
  return { load, made, release };
}

describe('picturesOnDemand', () => {
  it('loads the cache once, at the first picture asked for, and answers every question asked meanwhile', async () => {
    const module = cacheModule();
    const pictures = picturesOnDemand(options, module.load);
    expect(module.load).not.toHaveBeenCalled();
    pictures.retryMissing();
    const asked = [pictures.url(item), pictures.url(item)];
    module.release();
    expect(await Promise.all(asked)).toEqual(['blob:a', 'blob:a']);
    await pictures.url(item);
    expect(module.load).toHaveBeenCalledTimes(1);
    expect(module.made).toHaveLength(1);
  });

  it("passes the cache's retries on to listeners that came before it was loaded", async () => {
    const module = cacheModule();
    const pictures = picturesOnDemand(options, module.load);
    const listener = vi.fn();
    pictures.onRetry(listener);
    module.release();
    await pictures.url(item);
    module.made[0]!.retry();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(pictures.generation).toBe(1);
  });

  it('releases a cache that arrives after the pictures were released', async () => {
    const module = cacheModule();
    const pictures = picturesOnDemand(options, module.load);
    const asked = pictures.url(item);
    pictures.dispose();
    module.release();
    await asked;
    expect(module.made[0]!.dispose).toHaveBeenCalled();
  });
});
