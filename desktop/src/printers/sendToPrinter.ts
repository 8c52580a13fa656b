// Sending a model's G-code to a printer: which file a model sends, which printers take it, the
// upload each type of printer asks for, and what the library notes when the file arrived. A
// printer in LAN mode takes a sliced 3MF project instead, and is started from its own screen.

import { joinBytes } from '../platform/bytes';
import { PRINTER_TEXT } from '../platform/edition';
import type { PrinterRequest, PrinterTarget, PrinterTransport } from '../platform/types';
import { apiTypes, type PrinterView } from '../printRecords/printers';
import { logActivity } from '../records/activity';
import { isGcodeName, isSlicedProject, type ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';

/** Uploads of a large file may take long on a slow printer. */
export const SEND_TIME_LIMIT_MS = 600_000;

export interface GcodeFile {
  name: string;
  /** The model's sliced file, read from the library's blobs; else the model's own file. */
  sliced: boolean;
}

/** The G-code a model sends: its sliced file when that is G-code, else its own file when it is; else none. */
export function gcodeFileOf(item: Pick<ItemView, 'slicedFile' | 'originalFilename' | 'displayName' | 'ext'>): GcodeFile | null {
  if (item.slicedFile && isGcodeName(item.slicedFile.name)) return { name: item.slicedFile.name, sliced: true };
  const own = item.originalFilename || `${item.displayName}.${item.ext}`;
  return isGcodeName(own) ? { name: own, sliced: false } : null;
}

type FileSource = Pick<ItemView, 'slicedFile' | 'originalFilename' | 'displayName' | 'ext'>;

const isProjectName = (name: string) => isSlicedProject({ originalFilename: name });

/** The sliced 3MF project a model sends: its sliced file when that is one, else its own file when it is; else none. */
export function projectFileOf(item: FileSource): GcodeFile | null {
  if (item.slicedFile && isProjectName(item.slicedFile.name)) return { name: item.slicedFile.name, sliced: true };
  return isSlicedProject(item) ? { name: item.originalFilename, sliced: false } : null;
}

/** The file a model sends to the printer: a project to a printer in LAN mode, G-code to the others. */
export function fileFor(printer: Pick<PrinterView, 'apiType'>, item: FileSource): GcodeFile | null {
  return printer.apiType === 'bambu' ? projectFileOf(item) : gcodeFileOf(item);
}

/** A sliced project goes to a printer in LAN mode alone; binary G-code to PrusaLink alone; plain G-code to the three HTTP types. */
export function takesFile(printer: Pick<PrinterView, 'apiType'>, fileName: string): boolean {
  if (printer.apiType === 'bambu') return isProjectName(fileName);
  if (!isGcodeName(fileName)) return false;
  if (/\.bgcode$/i.test(fileName)) return printer.apiType === 'prusalink';
  return (apiTypes as readonly string[]).includes(printer.apiType);
}

/** A form of text fields and one file, as multipart/form-data: its type and its bytes. */
export function multipartForm(fields: Record<string, string>, fileName: string, bytes: Uint8Array): { type: string; body: Uint8Array } {
  const boundary = `----CorvantileForm${Array.from(crypto.getRandomValues(new Uint8Array(12)), (byte) => byte.toString(16).padStart(2, '0')).join('')}`;
  const encoder = new TextEncoder();
  // As browsers write a file name into a form: quotes and line breaks escaped.
  const quoted = fileName.replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A');
  const head = Object.entries(fields)
    .map(([name, value]) => `--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`)
    .join('');
  const fileHead = `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${quoted}"\r\nContent-Type: application/octet-stream\r\n\r\n`;
  const body = joinBytes([encoder.encode(head + fileHead), bytes, encoder.encode(`\r\n--${boundary}--\r\n`)]);
  return { type: `multipart/form-data; boundary=${boundary}`, body };
}

/** The upload each type asks for, with its flag that starts the print. */
export function uploadRequest(printer: Pick<PrinterTarget, 'apiType'>, fileName: string, bytes: Uint8Array, start: boolean): PrinterRequest {
  if (printer.apiType === 'prusalink') {
    return {
      method: 'PUT',
      path: `/api/v1/files/usb/${encodeURIComponent(fileName)}`,
      headers: { 'Content-Type': 'application/octet-stream', ...(start ? { 'Print-After-Upload': '?1' } : {}) },
      body: bytes,
      timeoutMs: SEND_TIME_LIMIT_MS,
    };
  }
  const form = multipartForm({ print: start ? 'true' : 'false' }, fileName, bytes);
  return {
    method: 'POST',
    path: printer.apiType === 'moonraker' ? '/server/files/upload' : '/api/files/local',
    headers: { 'Content-Type': form.type },
    body: form.body,
    timeoutMs: SEND_TIME_LIMIT_MS,
  };
}

export interface Sending {
  transport: PrinterTransport;
  store: LibraryStore;
  item: Pick<ItemView, 'id' | 'displayName'>;
  printer: PrinterView;
  fileName: string;
  bytes: Uint8Array;
  start: boolean;
}

/** Uploads a project to a printer in LAN mode; its failures are the program's own sentences. */
async function sendProject({ transport, store, item, printer, fileName, bytes }: Sending): Promise<string> {
  if (!transport.bambu) throw new Error(PRINTER_TEXT.unknownType);
  await transport.bambu.upload(printer, bytes, fileName);
  await logActivity(store, 'upload', { fileID: item.id, fileName: item.displayName, detail: `sent to ${printer.name}` });
  return PRINTER_TEXT.sentToStart(fileName, printer.name);
}

/** Sends the file and notes it in the activity feed; answers the sentence for the user, fails with one. */
export async function sendFile(sending: Sending): Promise<string> {
  if (sending.printer.apiType === 'bambu') return sendProject(sending);
  const { transport, store, item, printer, fileName, bytes, start } = sending;
  let status: number;
  try {
    status = (await transport.send(printer, uploadRequest(printer, fileName, bytes, start))).status;
  } catch (error) {
    throw new Error(PRINTER_TEXT.notTaken(printer.name, error instanceof Error ? error.message : String(error)));
  }
  if (status < 200 || status > 299) throw new Error(PRINTER_TEXT.notTaken(printer.name, PRINTER_TEXT.answered(status)));
  await logActivity(store, 'upload', { fileID: item.id, fileName: item.displayName, detail: `sent to ${printer.name}${start ? ' and started' : ''}` });
  return PRINTER_TEXT.sent(fileName, printer.name, start);
}
