// What a printer is doing, read from each type's own interface, and the three things the page asks
// of a print: pause, resume and cancel.

import { PRINTER_TEXT } from '../platform/edition';
import { PrinterError } from '../platform/printerError';
import type { PrinterRequest, PrinterTarget, PrinterTransport } from '../platform/types';
import { printerTypeLabel } from '../printRecords/printers';
import { failureText } from '../ui/failureText';

/** `connecting`: a printer in LAN mode whose session has no report yet. */
export type PrinterState = 'printing' | 'paused' | 'idle' | 'error' | 'unreachable' | 'connecting';
export type PrinterAction = 'pause' | 'resume' | 'cancel';

export interface PrinterStatus {
  state: PrinterState;
  /** The printer's own word for its state, or why it could not be read. */
  stateText: string;
  file: string | null;
  /** 0 to 100; null when the printer tells none. */
  progress: number | null;
}

const STATUS_TIME_LIMIT_MS = 5_000;
const ACTION_TIME_LIMIT_MS = 15_000;

/** An answer that tells no status: the state to show and why. */
class Unreadable extends Error {
  constructor(
    readonly state: 'error' | 'unreachable',
    message: string,
  ) {
    super(message);
  }
}

type Json = Record<string, unknown>;

function object(value: unknown): Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Json) : {};
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function percent(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : null;
}

/** "PRINTING" as "Printing". */
function capitalised(word: string): string {
  return word.charAt(0).toUpperCase() + word.slice(1).toLowerCase();
}

function refusal(status: number): Error | null {
  if (status === 401 || status === 403) return new Unreadable('error', PRINTER_TEXT.keyRefused);
  if (status < 200 || status > 299) return new Unreadable('unreachable', PRINTER_TEXT.answered(status));
  return null;
}

async function send(transport: PrinterTransport, printer: PrinterTarget, request: PrinterRequest) {
  const answer = await transport.send(printer, request);
  const refused = refusal(answer.status);
  if (refused) throw refused;
  return answer;
}

/** The JSON object a GET answers; null for "204 No Content". */
async function askJson(transport: PrinterTransport, printer: PrinterTarget, path: string): Promise<Json | null> {
  const answer = await send(transport, printer, { method: 'GET', path, timeoutMs: STATUS_TIME_LIMIT_MS });
  if (answer.status === 204) return null;
  try {
    const parsed: unknown = JSON.parse(new TextDecoder().decode(answer.body));
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) return parsed as Json;
  } catch {
    // Told below, as any answer that is no object.
  }
  throw new Unreadable('unreachable', PRINTER_TEXT.notThisType(printerTypeLabel(printer.apiType)));
}

function notThisType(printer: PrinterTarget): Unreadable {
  return new Unreadable('unreachable', PRINTER_TEXT.notThisType(printerTypeLabel(printer.apiType)));
}

function octoprintState(word: string): PrinterState {
  if (/^(printing|starting|resuming|finishing|cancelling)/i.test(word)) return 'printing';
  if (/^paus/i.test(word)) return 'paused';
  if (/error|^offline/i.test(word)) return 'error';
  return 'idle';
}

function bambuState(word: string): PrinterState {
  if (word === 'RUNNING' || word === 'PREPARE' || word === 'SLICING') return 'printing';
  if (word === 'PAUSE') return 'paused';
  if (word === 'FAILED') return 'error';
  return 'idle';
}

function bambuOf(transport: PrinterTransport) {
  if (!transport.bambu) throw new Unreadable('unreachable', PRINTER_TEXT.unknownType);
  return transport.bambu;
}

type Reader = (transport: PrinterTransport, printer: PrinterTarget) => Promise<PrinterStatus>;

const readers: Record<string, Reader> = {
  async octoprint(transport, printer) {
    const answer = (await askJson(transport, printer, '/api/job')) ?? {};
    const word = text(answer.state);
    if (word === '') throw notThisType(printer);
    const file = object(object(answer.job).file);
    const state = octoprintState(word);
    return {
      state,
      stateText: state === 'error' ? text(answer.error) || word : word,
      file: text(file.display) || text(file.name) || null,
      progress: percent(object(answer.progress).completion),
    };
  },

  async prusalink(transport, printer) {
    const status = (await askJson(transport, printer, '/api/v1/status')) ?? {};
    const word = text(object(status.printer).state).toUpperCase();
    if (word === '') throw notThisType(printer);
    const job = await askJson(transport, printer, '/api/v1/job');
    const file = object(job?.file);
    const state: PrinterState = word === 'PRINTING' ? 'printing' : word === 'PAUSED' ? 'paused' : word === 'ERROR' || word === 'ATTENTION' ? 'error' : 'idle';
    return {
      state,
      stateText: capitalised(word),
      file: text(file.display_name) || text(file.name) || null,
      progress: percent(job?.progress ?? object(status.job).progress),
    };
  },

  async moonraker(transport, printer) {
    const answer = (await askJson(transport, printer, '/printer/objects/query?print_stats&virtual_sdcard')) ?? {};
    const objects = object(object(answer.result).status);
    const stats = object(objects.print_stats);
    const word = text(stats.state);
    if (word === '') throw notThisType(printer);
    const progress = object(objects.virtual_sdcard).progress;
    const state: PrinterState = word === 'printing' ? 'printing' : word === 'paused' ? 'paused' : word === 'error' ? 'error' : 'idle';
    return {
      state,
      stateText: state === 'error' ? text(stats.message) || word : word,
      file: text(stats.filename) || null,
      progress: typeof progress === 'number' ? percent(progress * 100) : null,
    };
  },

  async bambu(transport, printer) {
    let report: unknown;
    try {
      report = await bambuOf(transport).report(printer);
    } catch (error) {
      const message = failureText(error, PRINTER_TEXT.notThisType(printerTypeLabel(printer.apiType)));
      if (message === 'waiting') return { state: 'connecting', stateText: PRINTER_TEXT.connecting, file: null, progress: null };
      throw new Unreadable('unreachable', message);
    }
    const print = object(object(report).print);
    const word = text(print.gcode_state);
    return { state: bambuState(word), stateText: word, file: text(print.subtask_name) || null, progress: percent(print.mc_percent) };
  },
};

/** The printer's status; never fails: a printer that cannot be read is "unreachable" (or "error" for a refused key). */
export async function printerStatus(transport: PrinterTransport, printer: PrinterTarget): Promise<PrinterStatus> {
  const read = readers[printer.apiType];
  if (!read) return { state: 'unreachable', stateText: PRINTER_TEXT.unknownType, file: null, progress: null };
  try {
    return await read(transport, printer);
  } catch (error) {
    if (error instanceof Unreadable) return { state: error.state, stateText: error.message, file: null, progress: null };
    const message = error instanceof PrinterError ? error.message : PRINTER_TEXT.browserCannotReach;
    return { state: 'unreachable', stateText: message, file: null, progress: null };
  }
}

const JSON_TYPE = { 'Content-Type': 'application/json' };

/** The request of each type for an action; PrusaLink's names the print, so its status is read first. */
const actionRequests: Record<string, (action: PrinterAction, transport: PrinterTransport, printer: PrinterTarget) => Promise<PrinterRequest>> = {
  octoprint: async (action) => ({
    method: 'POST',
    path: '/api/job',
    headers: JSON_TYPE,
    body: JSON.stringify(action === 'cancel' ? { command: 'cancel' } : { command: 'pause', action }),
  }),
  prusalink: async (action, transport, printer) => {
    const id = object((await askJson(transport, printer, '/api/v1/status'))?.job).id;
    if (typeof id !== 'number') throw new Error(PRINTER_TEXT.notPrinting);
    return action === 'cancel' ? { method: 'DELETE', path: `/api/v1/job/${id}` } : { method: 'PUT', path: `/api/v1/job/${id}/${action}` };
  },
  moonraker: async (action) => ({ method: 'POST', path: `/printer/print/${action}` }),
};

const bambuCommands: Record<PrinterAction, string> = { pause: 'pause', resume: 'resume', cancel: 'stop' };

/** Pauses, resumes or cancels the print; fails with the sentence for the user. */
export async function printerAction(transport: PrinterTransport, printer: PrinterTarget, action: PrinterAction): Promise<void> {
  if (printer.apiType === 'bambu') {
    await bambuOf(transport).command(printer, { print: { sequence_id: '0', command: bambuCommands[action] } });
    return;
  }
  const request = actionRequests[printer.apiType];
  if (!request) throw new Error(PRINTER_TEXT.unknownType);
  await send(transport, printer, { ...(await request(action, transport, printer)), timeoutMs: ACTION_TIME_LIMIT_MS });
}

/** The card's line: "Printing cube.gcode · 42%", "Ready", "Not reachable: …"; "Checking…" before the first look. */
export function statusText(status: PrinterStatus | null): string {
  if (status === null) return PRINTER_TEXT.checking;
  const file = status.file ?? PRINTER_TEXT.someFile;
  switch (status.state) {
    case 'printing': return PRINTER_TEXT.printing(file, PRINTER_TEXT.percent(status.progress));
    case 'paused': return PRINTER_TEXT.paused(file, PRINTER_TEXT.percent(status.progress));
    case 'idle': return PRINTER_TEXT.ready;
    case 'error': return PRINTER_TEXT.error(status.stateText);
    case 'unreachable': return PRINTER_TEXT.unreachable(status.stateText);
    case 'connecting': return PRINTER_TEXT.connecting;
  }
}
