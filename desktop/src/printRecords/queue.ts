// The print queue's entries: which model waits for which printer, and on which plate of a
// multi-plate project.

import { cachedView, fieldValue, textOf } from '../records/recordFields';
import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';

export const QUEUE = 'queue';

export interface QueueEntry {
  id: string;
  /** The id of the queued model. */
  fileID: string;
  printerID: string;
  /** The plate of a multi-plate project, a whole number; null for the whole file. */
  plate: number | null;
}

export const queueEntry = cachedView((record: StoreRecord): QueueEntry => {
  const plate = fieldValue(record, 'plate');
  return {
    id: record.id,
    fileID: textOf(fieldValue(record, 'fileID')),
    printerID: textOf(fieldValue(record, 'printerID')),
    plate: Number.isInteger(plate) ? (plate as number) : null,
  };
});

/** The live queue entries in the store's order. */
export function listQueue(store: Pick<LibraryStore, 'records'>): QueueEntry[] {
  return store.records(QUEUE).map(queueEntry);
}
