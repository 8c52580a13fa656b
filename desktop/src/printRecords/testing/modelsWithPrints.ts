// A test library of models, given by their stored fields, and journal entries of their prints.

import { ITEM } from '../../records/itemView';
import type { Json } from '../../store/canonical';
import type { LibraryStore } from '../../store/store';
import { openTestLibrary } from '../../store/testing/testLibrary';
import { JOURNAL } from '../journal';

export type TestModel = [id: string, fields: Record<string, Json>];
export type TestPrint = [fileID: string, timestamp: string, success: boolean];

export async function libraryOfModels(models: readonly TestModel[], prints: readonly TestPrint[] = []): Promise<LibraryStore> {
  const { store } = await openTestLibrary();
  await store.apply([
    ...models.map(([id, fields], at) => ({
      kind: ITEM,
      id,
      changes: { sha256: (at + 1).toString(16).padStart(64, '0'), ext: 'stl', byteCount: 2048, originalFilename: `${id}.stl`, importedAt: '2026-01-01T00:00:00.000Z', ...fields },
    })),
    ...prints.map(([fileID, timestamp, success], at) => ({ kind: JOURNAL, id: `pr-${at}`, changes: { fileID, timestamp, success } })),
  ]);
  return store;
}
