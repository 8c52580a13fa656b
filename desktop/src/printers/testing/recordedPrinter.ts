// A printer's interface for the page's tests: answers recorded per "METHOD /path" (the query
// included), which a test may change as the printer's state changes, and a log of what was asked.

import { PrinterError } from '../../platform/printerError';
import type { BambuTransport, PrinterRequest, PrinterTarget, PrinterTransport } from '../../platform/types';

/** JSON, a text, or a failure of the transport; the status is 200 unless given. */
export type Recorded = { status?: number; json?: unknown; text?: string } | PrinterError;

export interface RecordedPrinter {
  transport: PrinterTransport;
  answers: Map<string, Recorded>;
  requests: { printer: PrinterTarget; request: PrinterRequest }[];
  /** The keys of what was asked, in order: "GET /api/job". */
  asked(): string[];
}

export function recordedPrinter(answers: Record<string, Recorded> = {}): RecordedPrinter {
  const table = new Map(Object.entries(answers));
  const requests: RecordedPrinter['requests'] = [];
  return {
    answers: table,
    requests,
    asked: () => requests.map(({ request }) => `${request.method} ${request.path}`),
    transport: {
      async send(printer, request) {
        requests.push({ printer, request });
        const found = table.get(`${request.method} ${request.path}`) ?? { status: 404, text: 'Not Found' };
        if (found instanceof PrinterError) throw found;
        const text = found.json !== undefined ? JSON.stringify(found.json) : (found.text ?? '');
        return { status: found.status ?? 200, body: new TextEncoder().encode(text) };
      },
    },
  };
}

/** What each type answers while it prints cube.gcode at 42% (their documented forms). */
export const printingAnswers = {
  octoprint: {
    'GET /api/job': {
      json: {
        job: { file: { name: 'cube.gcode', display: 'cube.gcode', path: 'cube.gcode', origin: 'local', size: 4096 }, estimatedPrintTime: 1800 },
        progress: { completion: 42.31, filepos: 1733, printTime: 600, printTimeLeft: 1200 },
        state: 'Printing',
      },
    },
  },
  prusalink: {
    'GET /api/v1/status': {
      json: { storage: { path: '/usb/', name: 'usb', read_only: false }, printer: { state: 'PRINTING', temp_nozzle: 215, temp_bed: 60 }, job: { id: 7, progress: 42, time_remaining: 1200 } },
    },
    'GET /api/v1/job': {
      json: { id: 7, state: 'PRINTING', progress: 42, time_remaining: 1200, file: { name: 'CUBE~1.GCO', display_name: 'cube.gcode', path: '/usb', size: 4096 } },
    },
  },
  moonraker: {
    'GET /printer/objects/query?print_stats&virtual_sdcard': {
      json: {
        result: {
          eventtime: 12345.6,
          status: {
            print_stats: { filename: 'cube.gcode', total_duration: 600, state: 'printing', message: '' },
            virtual_sdcard: { file_path: '/home/pi/printer_data/gcodes/cube.gcode', progress: 0.4231, is_active: true },
          },
        },
      },
    },
  },
} satisfies Record<string, Record<string, Recorded>>;

export interface RecordedBambu {
  transport: PrinterTransport;
  /** The report answered, or the failure's text ("waiting", a sentence). */
  report: { answer: unknown } | { failure: string };
  commands: { printer: PrinterTarget; command: object }[];
  uploads: { printer: PrinterTarget; bytes: Uint8Array; fileName: string }[];
  /** Makes the next uploads fail with this text. */
  uploadFailure: string | null;
}

/** A printer in LAN mode as the desktop program's session shows it: its merged report and what was sent. */
export function recordedBambu(report: RecordedBambu['report'] = { failure: 'waiting' }): RecordedBambu {
  const recorded: RecordedBambu = {
    report,
    commands: [],
    uploads: [],
    uploadFailure: null,
    transport: {
      send: () => Promise.reject(new PrinterError('other', 'not an HTTP printer')),
      get bambu(): BambuTransport {
        return {
          report: async () => {
            if ('failure' in recorded.report) throw new Error(recorded.report.failure);
            return recorded.report.answer;
          },
          command: async (printer, command) => {
            recorded.commands.push({ printer, command });
          },
          upload: async (printer, bytes, fileName) => {
            if (recorded.uploadFailure !== null) throw new Error(recorded.uploadFailure);
            recorded.uploads.push({ printer, bytes, fileName });
          },
        };
      },
    },
  };
  return recorded;
}
