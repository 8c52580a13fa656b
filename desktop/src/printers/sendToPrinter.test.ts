import { describe, expect, it } from 'vitest';

import { PrinterError } from '../platform/printerError';
import { addPrinter, type PrinterView } from '../printRecords/printers';
import { listActivity } from '../records/activity';
import { openTestLibrary } from '../store/testing/testLibrary';
import { fileFor, gcodeFileOf, sendFile, takesFile, uploadRequest } from './sendToPrinter';
import { recordedBambu, recordedPrinter } from './testing/recordedPrinter';

const sliced = (name: string) => ({ sha256: 'b'.repeat(64), ext: name.split('.').pop()!, name, byteCount: 10, attachedAt: '' });

/** The parts of a multipart form as a server reads them. */
function formParts(type: string, body: Uint8Array) {
  const boundary = /boundary=(.+)$/.exec(type)![1]!;
  const text = new TextDecoder('latin1').decode(body);
  expect(text.endsWith(`\r\n--${boundary}--\r\n`)).toBe(true);
  return text
    .split(`--${boundary}`)
    .slice(1, -1)
    .map((part) => {
      const [head, ...rest] = part.slice(2, -2).split('\r\n\r\n');
      return { head: head!, content: rest.join('\r\n\r\n') };
    });
}

describe('which file a model sends, and to which printers', () => {
  it.each([
    ['a sliced G-code file', { slicedFile: sliced('Boat_0.2mm_PLA_MK4.gcode'), originalFilename: 'boat.stl', ext: 'stl' }, { name: 'Boat_0.2mm_PLA_MK4.gcode', sliced: true }],
    ['a sliced binary G-code file', { slicedFile: sliced('boat.bgcode'), originalFilename: 'boat.stl', ext: 'stl' }, { name: 'boat.bgcode', sliced: true }],
    ['a sliced 3MF project', { slicedFile: sliced('boat.gcode.3mf'), originalFilename: 'boat.stl', ext: 'stl' }, null],
    ['its own G-code', { slicedFile: null, originalFilename: 'cube.gcode', ext: 'gcode' }, { name: 'cube.gcode', sliced: false }],
    ['its own G-code under a name without a file name', { slicedFile: null, originalFilename: '', ext: 'gcode' }, { name: 'Cube.gcode', sliced: false }],
    ['its own 3MF project', { slicedFile: null, originalFilename: 'cube.gcode.3mf', ext: '3mf' }, null],
    ['a mesh', { slicedFile: null, originalFilename: 'cube.stl', ext: 'stl' }, null],
  ])('%s', (_, fields, expected) => {
    expect(gcodeFileOf({ displayName: 'Cube', ...fields })).toEqual(expected);
  });

  it.each([
    ['cube.gcode', ['octoprint', 'prusalink', 'moonraker']],
    ['cube.GCODE', ['octoprint', 'prusalink', 'moonraker']],
    ['cube.bgcode', ['prusalink']],
    ['plate_1.gcode.3mf', ['bambu']],
    ['cube.3mf', []],
  ])('%s goes to %j', (name, types) => {
    expect(['octoprint', 'prusalink', 'moonraker', 'bambu'].filter((apiType) => takesFile({ apiType }, name))).toEqual(types);
  });

  it.each([
    ['a sliced 3MF project', { slicedFile: sliced('plate_1.gcode.3mf'), originalFilename: 'boat.stl', ext: 'stl' }, { name: 'plate_1.gcode.3mf', sliced: true }, null],
    ['its own 3MF project', { slicedFile: null, originalFilename: 'cube.gcode.3mf', ext: '3mf' }, { name: 'cube.gcode.3mf', sliced: false }, null],
    ['a sliced G-code file', { slicedFile: sliced('boat.gcode'), originalFilename: 'boat.stl', ext: 'stl' }, null, { name: 'boat.gcode', sliced: true }],
    ['its own G-code', { slicedFile: null, originalFilename: 'cube.gcode', ext: 'gcode' }, null, { name: 'cube.gcode', sliced: false }],
    ['a plain 3MF model', { slicedFile: null, originalFilename: 'cube.3mf', ext: '3mf' }, null, null],
  ])('%s: what a printer in LAN mode is sent, and an HTTP one', (_, fields, lan, http) => {
    const item = { displayName: 'Cube', ...fields };
    expect(fileFor({ apiType: 'bambu' }, item)).toEqual(lan);
    expect(fileFor({ apiType: 'octoprint' }, item)).toEqual(http);
  });
});

describe('the upload of each type', () => {
  const bytes = new Uint8Array([0, 1, 2, 255, 13, 10, 45, 45]);

  it.each([true, false])('puts the bytes to PrusaLink under their name, starting the print: %s', (start) => {
    const request = uploadRequest({ apiType: 'prusalink' }, 'cube one#.gcode', bytes, start);
    expect(request).toEqual({
      method: 'PUT',
      path: '/api/v1/files/usb/cube%20one%23.gcode',
      headers: { 'Content-Type': 'application/octet-stream', ...(start ? { 'Print-After-Upload': '?1' } : {}) },
      body: bytes,
      timeoutMs: 600000,
    });
  });

  it.each([
    ['octoprint', '/api/files/local'],
    ['moonraker', '/server/files/upload'],
  ])('posts %s a form with the file and the print flag', (apiType, path) => {
    for (const start of [true, false]) {
      const request = uploadRequest({ apiType }, 'my "cube"\n.gcode', bytes, start);
      expect([request.method, request.path, request.timeoutMs]).toEqual(['POST', path, 600000]);
      const type = request.headers!['Content-Type']!;
      expect(type).toMatch(/^multipart\/form-data; boundary=----CorvantileForm[0-9a-f]{24}$/);
      const [print, file] = formParts(type, request.body as Uint8Array);
      expect(print).toEqual({ head: 'Content-Disposition: form-data; name="print"', content: String(start) });
      expect(file!.head).toBe('Content-Disposition: form-data; name="file"; filename="my %22cube%22%0A.gcode"\r\nContent-Type: application/octet-stream');
      expect(Array.from(file!.content, (c) => c.charCodeAt(0))).toEqual(Array.from(bytes));
    }
  });
});

describe('sending a file', () => {
  async function setUp(apiType = 'moonraker') {
    const { store } = await openTestLibrary();
    const printer: PrinterView = await addPrinter(store, { name: 'Shelf', apiType: apiType as 'moonraker', url: '192.168.1.30' });
    return { store, printer };
  }
  const item = { id: 'cube', displayName: 'Cube' };

  it('answers what it did and notes it in the activity feed', async () => {
    const { store, printer } = await setUp();
    const recorded = recordedPrinter({ 'POST /server/files/upload': { status: 201, json: { print_started: true } } });
    const text = await sendFile({ transport: recorded.transport, store, item, printer, fileName: 'cube.gcode', bytes: new Uint8Array(3), start: true });
    expect(text).toBe('Sent cube.gcode to Shelf and started it.');
    expect(listActivity(store).map(({ kind, fileID, fileName, detail }) => ({ kind, fileID, fileName, detail }))).toEqual([
      { kind: 'upload', fileID: 'cube', fileName: 'Cube', detail: 'sent to Shelf and started' },
    ]);
    expect(recorded.requests[0]!.printer).toBe(printer);
    expect(await sendFile({ transport: recorded.transport, store, item, printer, fileName: 'cube.gcode', bytes: new Uint8Array(3), start: false })).toBe('Sent cube.gcode to Shelf.');
    expect(listActivity(store)[0]!.detail).toBe('sent to Shelf');
  });

  it.each([
    [{ status: 500, text: 'Internal Server Error' }, 'Shelf did not take the file: The printer answered with status 500.'],
    [{ status: 409 }, 'Shelf did not take the file: The printer answered with status 409.'],
    [new PrinterError('timeout', 'The printer did not answer within 600 seconds.'), 'Shelf did not take the file: The printer did not answer within 600 seconds.'],
  ])('fails, noting nothing, when the printer answers %j', async (answer, sentence) => {
    const { store, printer } = await setUp();
    const recorded = recordedPrinter({ 'POST /server/files/upload': answer });
    await expect(sendFile({ transport: recorded.transport, store, item, printer, fileName: 'cube.gcode', bytes: new Uint8Array(3), start: true })).rejects.toThrow(sentence);
    expect(listActivity(store)).toEqual([]);
  });
});

describe('sending a project to a printer in LAN mode', () => {
  const item = { id: 'boat', displayName: 'Boat' };

  it('uploads the bytes under the file name, starts nothing, and notes it', async () => {
    const { store } = await openTestLibrary();
    const printer = await addPrinter(store, { name: 'X1', apiType: 'bambu', url: '192.168.1.40', serial: '01S' });
    const lan = recordedBambu();
    const bytes = new Uint8Array([80, 75, 3, 4]);
    // Asked to start, it still only uploads: starting needs the printer's screen.
    expect(await sendFile({ transport: lan.transport, store, item, printer, fileName: 'plate_1.gcode.3mf', bytes, start: true })).toBe(
      "Sent plate_1.gcode.3mf to X1. Start it from the printer's screen.",
    );
    expect(lan.uploads).toEqual([{ printer, bytes, fileName: 'plate_1.gcode.3mf' }]);
    expect(lan.commands).toEqual([]);
    expect(listActivity(store).map(({ kind, detail }) => ({ kind, detail }))).toEqual([{ kind: 'upload', detail: 'sent to X1' }]);
  });

  it("fails with the program's sentence, noting nothing", async () => {
    const { store } = await openTestLibrary();
    const printer = await addPrinter(store, { name: 'X1', apiType: 'bambu', url: '192.168.1.40', serial: '01S' });
    const lan = recordedBambu();
    lan.uploadFailure = 'The printer did not take the file: it took less than 1 KB a second for 30 seconds.';
    await expect(sendFile({ transport: lan.transport, store, item, printer, fileName: 'a.gcode.3mf', bytes: new Uint8Array(1), start: false })).rejects.toThrow(
      /^The printer did not take the file: it took less than 1 KB a second for 30 seconds\.$/,
    );
    expect(listActivity(store)).toEqual([]);
  });
});
