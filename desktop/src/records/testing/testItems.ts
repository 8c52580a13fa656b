// Item views for tests of logic that reads models, without a library around them.

import type { ItemView } from '../itemView';

let counter = 0;

/** A plain live STL model; each call gets its own id unless one is given. */
export function testItem(change: Partial<ItemView> = {}): ItemView {
  counter += 1;
  return {
    id: `item-${counter}`,
    displayName: 'Cube',
    originalFilename: 'cube.stl',
    sha256: counter.toString(16).padStart(64, '0'),
    ext: 'stl',
    byteCount: 1024,
    importedAt: '2025-01-01T00:00:00.000Z',
    category: 'Uncategorized',
    isStarred: false,
    tags: [],
    material: null,
    folderPaths: [],
    manualFolderPaths: [],
    measurements: null,
    linkID: null,
    linkPath: null,
    slicedFile: null,
    printSettings: null,
    previousFile: null,
    assignedSpoolID: null,
    sliceRequestedAt: null,
    sliceResult: null,
    modifiedAt: '2025-01-01T00:00:00.000Z',
    ...change,
  };
}
