// The two contexts of an open library around the views under test, as the library view provides them.

import type { ReactNode } from 'react';

import type { LibraryStore } from '../../store/store';
import { LibraryContext, LibraryDataContext, useDerivedData } from '../libraryContext';
import { openLibrary, type OpenLibrary } from '../openLibrary';
import { noThumbnails } from '../thumbnails';

/** The open library of a test store: no pictures, no linked file on disk, with the members given. */
export function testOpenLibrary(store: LibraryStore, change: Partial<OpenLibrary> = {}): OpenLibrary {
  const none = new Set<string>();
  const links = { read: async () => null };
  return { ...openLibrary({ libraryStore: store, thumbs: noThumbnails(), links, offline: none, onDisk: none, markOnDisk: () => undefined }), ...change };
}

export function TestLibraryProvider({ store, library, children }: { store: LibraryStore; library?: OpenLibrary; children: ReactNode }) {
  const data = useDerivedData(store);
  return (
    <LibraryContext.Provider value={library ?? testOpenLibrary(store)}>
      <LibraryDataContext.Provider value={data}>{children}</LibraryDataContext.Provider>
    </LibraryContext.Provider>
  );
}
