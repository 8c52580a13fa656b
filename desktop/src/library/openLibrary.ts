// The open library as every view reaches it: the store, the thumbnail pictures, and the readers of
// model files, which take a linked model's file from its folder and a library model's from its blob.

import type { LinksMember, ModelItem, ModelReader } from '../platform/types';
import type { HeldFile } from '../store/files';
import type { LibraryStore } from '../store/store';
import type { Thumbnails } from './thumbnails';

export interface OpenLibrary {
  libraryStore: LibraryStore;
  thumbs: Thumbnails;
  /** The model file's bytes; a linked file only when it is on this computer. */
  readModel: ModelReader;
  /** As `readModel`, but a library model's bytes may come as the address they wait at, for the model worker to fetch. */
  readHeldModel: (item: ModelItem) => Promise<HeldFile | null>;
  /** The model file's bytes, fetching a linked file that is only a cloud placeholder, which is then on disk. */
  openModel: ModelReader;
  /** The ids of linked models whose files are only placeholders now. */
  offline: ReadonlySet<string>;
  /** True for a library model, and for a linked model whose file is on this computer. */
  mayRead: (item: Pick<ModelItem, 'id' | 'linkID'>) => boolean;
}

export interface OpenLibraryInputs {
  libraryStore: LibraryStore;
  thumbs: Thumbnails;
  links: Pick<LinksMember, 'read'>;
  offline: ReadonlySet<string>;
  /** The ids of linked models whose files are on this computer. */
  onDisk: ReadonlySet<string>;
  markOnDisk: (itemId: string) => void;
}

export function openLibrary({ libraryStore, thumbs, links, offline, onDisk, markOnDisk }: OpenLibraryInputs): OpenLibrary {
  const linked = (item: ModelItem): item is ModelItem & { linkID: string; linkPath: string } => item.linkID !== null && item.linkPath !== null;
  const read = (item: ModelItem, download: boolean) =>
    linked(item) ? links.read(item.linkID, item.linkPath, download) : libraryStore.readBlob(item.sha256, item.ext);
  return {
    libraryStore,
    thumbs,
    readModel: (item) => read(item, false),
    readHeldModel: (item) => (linked(item) ? read(item, false) : libraryStore.readHeldBlob(item.sha256, item.ext)),
    openModel: async (item) => {
      const bytes = await read(item, true);
      if (bytes !== null && item.linkID !== null && item.linkPath !== null) markOnDisk(item.id);
      return bytes;
    },
    offline,
    mayRead: (item) => item.linkID === null || onDisk.has(item.id),
  };
}
