// The two contexts of an open library and the hooks that read them: the library itself (store,
// readers, pictures) and the lists derived from its records, rebuilt once per change for all views.

import { createContext, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import type { ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { watchLibraryData, type LibraryData, type RebuildSchedule } from './libraryData';
import type { OpenLibrary } from './openLibrary';

export const NO_LIBRARY = 'no library is open';

export const LibraryContext = createContext<OpenLibrary | null>(null);
export const LibraryDataContext = createContext<LibraryData | null>(null);

export function useLibrary(): OpenLibrary {
  const library = useContext(LibraryContext);
  if (library === null) throw new Error(NO_LIBRARY);
  return library;
}

export function useLibraryData(): LibraryData {
  const data = useContext(LibraryDataContext);
  if (data === null) throw new Error(NO_LIBRARY);
  return data;
}

/** The derived lists of the store, for the view that provides `LibraryDataContext`. */
export function useDerivedData(store: LibraryStore, schedule?: RebuildSchedule): LibraryData {
  const watch = useMemo(() => watchLibraryData(store, schedule), [store, schedule]);
  return useSyncExternalStore(watch.subscribe, watch.current);
}

/** Draws the component again after each change the store announces: every change, or those of `kind`. */
export function useStoreChanges(store: LibraryStore, kind?: string): void {
  const [, setChanges] = useState(0);
  useEffect(
    () =>
      store.subscribe((change) => {
        if (kind === undefined || change.changed.has(kind)) setChanges((count) => count + 1);
      }),
    [store, kind],
  );
}

/**
 * The address of the item's picture, null when it has none, or undefined while it is still being
 * looked up. Asks again when the item's file, its readability or the cache's retry generation
 * changes; an answer to an earlier question is dropped.
 */
export function useThumbnailUrl(item: ItemView): string | null | undefined {
  const { thumbs, mayRead } = useLibrary();
  const readable = mayRead(item);
  const generation = useSyncExternalStore(
    (changed) => thumbs.onRetry(changed),
    () => thumbs.generation,
  );
  const [shown, setShown] = useState<{ sha256: string; url: string | null | undefined }>({ sha256: item.sha256, url: undefined });
  const latest = useRef(item);
  latest.current = item;
  const { sha256 } = item;
  useEffect(() => {
    let current = true;
    thumbs.url(latest.current).then(
      (url) => current && setShown({ sha256, url }),
      () => current && setShown({ sha256, url: null }),
    );
    return () => {
      current = false;
    };
  }, [thumbs, sha256, readable, generation]);
  // The picture of another file is forgotten at once; the same file's stays until the new answer.
  return shown.sha256 === sha256 ? shown.url : undefined;
}
