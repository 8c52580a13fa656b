// Printer records as the library lists them: what the sidebar counts and the merge of duplicates
// reads. The printers' own settings and connections build on these views.

import { cachedView, fieldValue, textOf } from '../records/recordFields';
import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';

export const PRINTER = 'printer';

export interface PrinterView {
  id: string;
  createdAt: string;
}

export const printerView = cachedView(
  (record: StoreRecord): PrinterView => ({ id: record.id, createdAt: textOf(fieldValue(record, 'createdAt')) }),
);

/** The live printers, oldest first by `createdAt` as text; printers added at once keep the store's order. */
export function listPrinters(store: Pick<LibraryStore, 'records'>): PrinterView[] {
  return store
    .records(PRINTER)
    .map(printerView)
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}
