// Printer records: what the sidebar counts, the merge of duplicates reads, and the printers sheet
// adds, edits and removes. A printer's key is never in its record: it stays on each computer.

import { PRINTER_TEXT } from '../platform/edition';
import { cleanName } from '../records/recordNames';
import { cachedView, fieldValue, isoTime, textOf } from '../records/recordFields';
import { newRecordId } from '../records/recordIds';
import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';

export const PRINTER = 'printer';
export const MAX_PRINTER_NAME = 80;

/** The printer servers Corvantile talks to, in the order the form offers them; "bambu" (LAN mode) only where the platform reaches it. */
export const apiTypes = ['octoprint', 'prusalink', 'moonraker', 'bambu'] as const;
export type ApiType = (typeof apiTypes)[number];

/** "OctoPrint"; a type this edition does not know by its stored word. */
export function printerTypeLabel(apiType: string): string {
  return PRINTER_TEXT.typeLabels[apiType] ?? apiType;
}

export interface PrinterView {
  id: string;
  createdAt: string;
  name: string;
  /** One of `apiTypes`, or whatever another computer stored. */
  apiType: string;
  url: string;
  /** A printer in LAN mode's serial number; empty for the others. */
  serial: string;
}

export interface PrinterFields {
  name: string;
  apiType: ApiType;
  url: string;
  serial?: string;
}

export const printerView = cachedView(
  (record: StoreRecord): PrinterView => ({
    id: record.id,
    createdAt: textOf(fieldValue(record, 'createdAt')),
    name: textOf(fieldValue(record, 'name')),
    apiType: textOf(fieldValue(record, 'apiType')),
    url: textOf(fieldValue(record, 'url')),
    serial: textOf(fieldValue(record, 'serial')),
  }),
);

/** The live printers, oldest first by `createdAt` as text; printers added at once keep the store's order. */
export function listPrinters(store: Pick<LibraryStore, 'records'>): PrinterView[] {
  return store
    .records(PRINTER)
    .map(printerView)
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

/** An address as typed, made whole: trimmed, without final "/", with "http://" when it names no scheme. */
export function printerAddress(typed: string): string {
  const trimmed = typed.trim().replace(/\/+$/, '');
  return trimmed === '' || trimmed.includes('://') ? trimmed : `http://${trimmed}`;
}

function recordFields(fields: PrinterFields) {
  const kept = { name: cleanName(fields.name, MAX_PRINTER_NAME), apiType: fields.apiType, url: printerAddress(fields.url) };
  return fields.apiType === 'bambu' ? { ...kept, serial: (fields.serial ?? '').trim() } : kept;
}

export async function addPrinter(store: Pick<LibraryStore, 'put'>, fields: PrinterFields, now: number = Date.now()): Promise<PrinterView> {
  return printerView(await store.put(PRINTER, newRecordId('pr', now), { createdAt: isoTime(now), ...recordFields(fields) }));
}

export async function editPrinter(store: Pick<LibraryStore, 'put'>, printer: Pick<PrinterView, 'id'>, fields: PrinterFields): Promise<PrinterView> {
  return printerView(await store.put(PRINTER, printer.id, recordFields(fields)));
}

export async function removePrinter(store: Pick<LibraryStore, 'setDeleted'>, printer: Pick<PrinterView, 'id'>): Promise<void> {
  await store.setDeleted(PRINTER, printer.id, true);
}
