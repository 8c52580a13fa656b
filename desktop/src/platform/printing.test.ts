import { afterEach, describe, expect, it, vi } from 'vitest';

import { BrowserAdapter } from './BrowserAdapter';
import { createBrowserPrinting } from './browserPrinting';
import { DesktopAdapter } from './DesktopAdapter';
import { PrinterError, printerError } from './printerError';

const shelf = { id: 'pr-1', url: 'http://192.168.1.30:7125', apiType: 'moonraker' };

describe('kinded failures', () => {
  it.each([
    ['dns:a:b', 'dns', 'a:b'],
    ['timeout:The printer did not answer within 0.3 seconds.', 'timeout', 'The printer did not answer within 0.3 seconds.'],
    ['refused:Nothing at 1.2.3.4:80 took the connection.', 'refused', 'Nothing at 1.2.3.4:80 took the connection.'],
    ['other:expected the file\'s bytes', 'other', "expected the file's bytes"],
    ['weird:kind', 'other', 'kind'],
    ['no kind at all', 'other', 'no kind at all'],
    [':', 'other', ''],
  ])('%j is a %s failure saying %j', (text, kind, message) => {
    const error = printerError(text);
    expect(error).toBeInstanceOf(PrinterError);
    expect([error.kind, error.message]).toEqual([kind, message]);
  });
});

describe('the desktop printing module', () => {
  afterEach(() => {
    delete window.__CORVANTILE_INTERNALS__;
  });

  function shell(answer: (name: string, args: unknown, headers?: Record<string, string>) => unknown) {
    const invoke = vi.fn(async (name: string, args: unknown, headers?: Record<string, string>) => answer(name, args, headers));
    window.__CORVANTILE_INTERNALS__ = { invoke, listen: vi.fn(), occtBase: '' };
    return invoke;
  }

  it('calls each key and camera command with its arguments', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff]);
    const invoke = shell((name) => ({ printer_key_state: 'otherAddress', printer_snapshot: jpeg, camera_frame: jpeg, printers_find: [] })[name] ?? null);
    const { printing } = new DesktopAdapter();
    await printing.saveKey(shelf, 'k-1');
    expect(await printing.keyState(shelf)).toBe('otherAddress');
    await printing.forgetKey(shelf);
    expect(Array.from(await printing.snapshot(shelf, '/webcam/?action=snapshot'))).toEqual([0xff, 0xd8, 0xff]);
    await printing.saveCameraAddress(shelf, 'http://cam');
    await printing.cameraAddressSaved(shelf);
    expect(Array.from(await printing.cameraFrame(shelf, '/webcam/?action=stream'))).toEqual([0xff, 0xd8, 0xff]);
    await printing.cameraFrame(shelf);
    expect(await printing.find()).toEqual([]);
    expect(invoke.mock.calls).toEqual([
      ['printer_key_save', { id: 'pr-1', url: shelf.url, apiType: 'moonraker', key: 'k-1' }, undefined],
      ['printer_key_state', { id: 'pr-1', url: shelf.url }, undefined],
      ['printer_key_forget', { id: 'pr-1' }, undefined],
      ['printer_snapshot', { id: 'pr-1', url: shelf.url, path: '/webcam/?action=snapshot' }, undefined],
      ['camera_address_save', { id: 'pr-1', address: 'http://cam' }, undefined],
      ['camera_address_state', { id: 'pr-1' }, undefined],
      ['camera_frame', { id: 'pr-1', url: shelf.url, streamPath: '/webcam/?action=stream' }, undefined],
      ['camera_frame', { id: 'pr-1', url: shelf.url }, undefined],
      ['printers_find', {}, undefined],
    ]);
  });

  it('sends a text request with its headers as pairs, and answers the text as UTF-8 bytes', async () => {
    const invoke = shell(() => ({ status: 200, body: '{"result":"ok","name":"Ménage"}' }));
    const { printing } = new DesktopAdapter();
    const answer = await printing.transport.send(shelf, { method: 'POST', path: '/printer/print/pause', headers: { Accept: 'application/json', 'X-One': '1' }, body: '{}' });
    expect(answer.status).toBe(200);
    expect(new TextDecoder().decode(answer.body)).toBe('{"result":"ok","name":"Ménage"}');
    await printing.transport.send(shelf, { method: 'GET', path: '/printer/objects/query?print_stats', timeoutMs: 5000 });
    expect(invoke.mock.calls).toEqual([
      ['printer_request', { id: 'pr-1', url: shelf.url, method: 'POST', path: '/printer/print/pause', headers: [['Accept', 'application/json'], ['X-One', '1']], body: '{}', timeoutMs: 0 }, undefined],
      ['printer_request', { id: 'pr-1', url: shelf.url, method: 'GET', path: '/printer/objects/query?print_stats', headers: [], body: null, timeoutMs: 5000 }, undefined],
    ]);
  });

  it('reaches a printer in LAN mode through its three commands', async () => {
    const invoke = shell((name) => (name === 'bambu_report' ? '{"print":{"mc_percent":37}}' : null));
    const { printing } = new DesktopAdapter();
    const lan = { id: 'pr-2', url: 'http://192.168.1.40', apiType: 'bambu', serial: '01S00C123' };
    const bambu = printing.transport.bambu!;
    expect(await bambu.report(lan)).toEqual({ print: { mc_percent: 37 } });
    await bambu.command(lan, { print: { sequence_id: '0', command: 'pause' } });
    const bytes = new Uint8Array([80, 75]);
    await bambu.upload(lan, bytes, 'plate 1/ü.gcode.3mf');
    expect(invoke.mock.calls).toEqual([
      ['bambu_report', { id: 'pr-2', url: lan.url, serial: '01S00C123' }, undefined],
      ['bambu_command', { id: 'pr-2', url: lan.url, serial: '01S00C123', command: '{"print":{"sequence_id":"0","command":"pause"}}' }, undefined],
      ['bambu_upload', bytes, { 'x-printer-id': 'pr-2', 'x-printer-url': 'http%3A%2F%2F192.168.1.40', 'x-file-name': 'plate%201%2F%C3%BC.gcode.3mf' }],
    ]);
  });

  it('sends bytes as the raw body, with where they go in percent-encoded headers', async () => {
    const invoke = shell(() => ({ status: 201, body: '' }));
    const { printing } = new DesktopAdapter();
    const bytes = new Uint8Array([1, 2, 3]);
    const prusa = { id: 'pr 2', url: 'https://10.0.0.5', apiType: 'prusalink' };
    await printing.transport.send(prusa, {
      method: 'PUT',
      path: '/api/v1/files/usb/cube%20one.gcode',
      headers: { 'content-type': 'application/octet-stream', 'Print-After-Upload': '?1', Other: 'dropped' },
      body: bytes,
      timeoutMs: 600000,
    });
    await printing.transport.send(shelf, { method: 'POST', path: '/server/files/upload', body: bytes });
    expect(invoke.mock.calls).toEqual([
      ['printer_send_bytes', bytes, {
        'x-printer-id': 'pr%202',
        'x-printer-url': 'https%3A%2F%2F10.0.0.5',
        'x-printer-method': 'PUT',
        'x-printer-path': '%2Fapi%2Fv1%2Ffiles%2Fusb%2Fcube%2520one.gcode',
        'x-printer-timeout': '600000',
        'x-printer-content-type': 'application%2Foctet-stream',
        'x-printer-print-after-upload': '?1',
      }],
      ['printer_send_bytes', bytes, {
        'x-printer-id': 'pr-1',
        'x-printer-url': 'http%3A%2F%2F192.168.1.30%3A7125',
        'x-printer-method': 'POST',
        'x-printer-path': '%2Fserver%2Ffiles%2Fupload',
        'x-printer-timeout': '0',
      }],
    ]);
  });

  it('fails with the kind of the native failure', async () => {
    shell(() => Promise.reject('dns:Corvantile could not find printer.local on the network.'));
    const failure = await new DesktopAdapter().printing.transport.send(shelf, { method: 'GET', path: '/x' }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(PrinterError);
    expect(failure).toMatchObject({ kind: 'dns', message: 'Corvantile could not find printer.local on the network.' });
  });
});

describe('the browser printing module', () => {
  it('has no way to a printer in LAN mode', () => {
    expect(new BrowserAdapter().printing.transport.bambu).toBeUndefined();
  });

  /** A fetch that answers from `reply`, logging what it was asked. */
  function fakeFetch(reply: (url: string, init: RequestInit) => Response | Promise<Response>) {
    const asked: { url: string; init: RequestInit; headers: Headers }[] = [];
    const fetcher = vi.fn(async (input: string | URL, init: RequestInit = {}) => {
      asked.push({ url: input.toString(), init, headers: init.headers as Headers });
      return reply(input.toString(), init);
    });
    return { fetcher: fetcher as unknown as typeof fetch, asked };
  }

  it('keeps keys in memory, and sends one only to its printer at its address instead of the page\'s', async () => {
    const { fetcher, asked } = fakeFetch(() => new Response('{"state":"Printing"}'));
    const printing = createBrowserPrinting(fetcher);
    expect(await printing.keyState(shelf)).toBe('none');
    await printing.saveKey(shelf, 'k-shelf');
    expect(await printing.keyState(shelf)).toBe('saved');
    expect(await printing.keyState({ ...shelf, url: 'http://192.168.1.31' })).toBe('otherAddress');

    const pageHeaders = { 'X-Api-Key': 'from-the-page', Accept: 'application/json' };
    const answer = await printing.transport.send(shelf, { method: 'GET', path: '/api/job', headers: pageHeaders });
    expect([answer.status, new TextDecoder().decode(answer.body)]).toEqual([200, '{"state":"Printing"}']);
    await printing.transport.send({ ...shelf, url: 'http://192.168.1.31' }, { method: 'GET', path: '/api/job', headers: pageHeaders });
    await printing.transport.send({ ...shelf, id: 'pr-2' }, { method: 'GET', path: '/api/job' });
    expect(asked.map(({ url, headers }) => [url, headers.get('x-api-key'), headers.get('accept')])).toEqual([
      ['http://192.168.1.30:7125/api/job', 'k-shelf', 'application/json'],
      ['http://192.168.1.31/api/job', null, 'application/json'],
      ['http://192.168.1.30:7125/api/job', null, null],
    ]);
    expect(asked[0]!.init.credentials).toBe('omit');

    await printing.saveKey(shelf, '');
    expect(await printing.keyState(shelf)).toBe('none');
    await printing.saveKey(shelf, 'again');
    await printing.forgetKey(shelf);
    expect(await printing.keyState(shelf)).toBe('none');
    // Each adapter has a module of its own.
    const first = new BrowserAdapter();
    await first.printing.saveKey(shelf, 'k');
    expect(await new BrowserAdapter().printing.keyState(shelf)).toBe('none');
  });

  it('fails a printer that does not answer in time, or cannot be reached, with its kind', async () => {
    const never = fakeFetch((_, init) => new Promise<Response>((_, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))));
    await expect(createBrowserPrinting(never.fetcher).transport.send(shelf, { method: 'GET', path: '/x', timeoutMs: 300 })).rejects.toMatchObject({
      kind: 'timeout',
      message: 'The printer did not answer within 0.3 seconds.',
    });
    const blocked = fakeFetch(() => Promise.reject(new TypeError('Failed to fetch')));
    await expect(createBrowserPrinting(blocked.fetcher).transport.send(shelf, { method: 'GET', path: '/x' })).rejects.toMatchObject({
      kind: 'other',
      message: 'This browser tab could not reach the printer.',
    });
  });

  it('stops reading an answer past 8 MiB, announced or not', async () => {
    let pulled = 0;
    const endless = () =>
      new Response(
        new ReadableStream({
          pull(controller) {
            pulled += 1;
            controller.enqueue(new Uint8Array(1024 * 1024));
          },
        }),
      );
    const tooLarge = { kind: 'other', message: "The printer's answer is larger than 8 MB, so Corvantile stopped reading it." };
    await expect(createBrowserPrinting(fakeFetch(endless).fetcher).transport.send(shelf, { method: 'GET', path: '/x' })).rejects.toMatchObject(tooLarge);
    expect(pulled).toBeLessThan(12);
    const announced = () => new Response('x', { headers: { 'Content-Length': String(2 * 1024 ** 3) } });
    await expect(createBrowserPrinting(fakeFetch(announced).fetcher).transport.send(shelf, { method: 'GET', path: '/x' })).rejects.toMatchObject(tooLarge);
    const exactly = () => new Response(new Uint8Array(8 * 1024 * 1024));
    expect((await createBrowserPrinting(fakeFetch(exactly).fetcher).transport.send(shelf, { method: 'GET', path: '/x' })).body.length).toBe(8 * 1024 * 1024);
  });

  it('takes a 2xx JPEG or PNG as a camera picture, and nothing else', async () => {
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 0, 0]);
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0]);
    const answers: [Response, Uint8Array | string][] = [
      [new Response(jpeg), jpeg],
      [new Response(png), png],
      [new Response('<html>login</html>'), 'That is not a camera picture.'],
      [new Response(jpeg, { status: 500 }), 'That is not a camera picture.'],
      [new Response(new Uint8Array([0xff, 0xd8])), 'That is not a camera picture.'],
    ];
    for (const [response, expected] of answers) {
      const printing = createBrowserPrinting(fakeFetch(() => response).fetcher);
      const outcome = await printing.snapshot(shelf, '/webcam/?action=snapshot').catch((error: Error) => error.message);
      expect(outcome).toEqual(expected);
    }
  });

  it('finds no printers in a browser tab', async () => {
    const printing = createBrowserPrinting(fakeFetch(() => new Response('')).fetcher);
    await expect(printing.find()).rejects.toThrow('Finding printers works in the desktop app, not in a browser tab.');
  });
});

describe("the browser edition's camera", () => {
  const jpeg = (n: number) => new Uint8Array([0xff, 0xd8, 0xff, 0xe0, n, n, 0xff, 0xd9]);
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0]);
  const text = (value: string) => new TextEncoder().encode(value);
  const join = (...parts: (Uint8Array | string)[]) => new Uint8Array(parts.flatMap((part) => Array.from(typeof part === 'string' ? text(part) : part)));
  const part = (bytes: Uint8Array, { length = true, boundary = 'frame' } = {}) =>
    join(`--${boundary}\r\nContent-Type: image/jpeg\r\n`, length ? `Content-Length: ${bytes.length}\r\n` : '', '\r\n', bytes, '\r\n');
  /** A stream answer whose body comes in small chunks, as a network would split it. */
  const stream = (body: Uint8Array, type = 'multipart/x-mixed-replace; boundary="frame"') =>
    new Response(
      new ReadableStream<Uint8Array>({
        start(controller) {
          const size = body.length > 65536 ? 65536 : 5;
          for (let at = 0; at < body.length; at += size) controller.enqueue(body.slice(at, at + size));
          controller.close();
        },
      }),
      { headers: { 'Content-Type': type } },
    );

  function camera(reply: () => Response) {
    const asked: string[] = [];
    const fetcher = vi.fn(async (input: string | URL) => (asked.push(input.toString()), reply()));
    return { printing: createBrowserPrinting(fetcher as unknown as typeof fetch), asked };
  }
  const frame = (printing: ReturnType<typeof camera>['printing'], streamPath?: string) =>
    printing.cameraFrame(shelf, streamPath).then(
      (bytes) => Array.from(bytes),
      (error: Error) => error.message,
    );

  it('reads a saved address first, else a usable stream path of the printer, else answers "none"', async () => {
    const { printing, asked } = camera(() => new Response(jpeg(1), { headers: { 'Content-Type': 'image/jpeg' } }));
    for (const path of [undefined, '', 'webcam', '/a://b', 'http://x/y']) expect(await frame(printing, path)).toBe('none');
    expect(asked).toEqual([]);
    expect(await frame(printing, '/webcam/?action=stream')).toEqual(Array.from(jpeg(1)));
    await printing.saveCameraAddress(shelf, 'http://192.168.1.50/stream');
    expect(await printing.cameraAddressSaved(shelf)).toBe(true);
    expect(await frame(printing, '/webcam/?action=stream')).toEqual(Array.from(jpeg(1)));
    expect(asked).toEqual(['http://192.168.1.30:7125/webcam/?action=stream', 'http://192.168.1.50/stream']);
    await expect(printing.saveCameraAddress(shelf, 'rtsp://x')).rejects.toThrow('Type a camera address that begins with http:// or https://, such as http://192.168.1.50/stream.');
    await printing.saveCameraAddress(shelf, '');
    expect(await printing.cameraAddressSaved(shelf)).toBe(false);
  });

  it.each([
    ['parts with a length', join(part(jpeg(1)), part(jpeg(2))), jpeg(1)],
    ['parts without a length', join(part(jpeg(1), { length: false }), part(jpeg(2))), jpeg(1)],
    ['a PNG part, skipped', join(part(png), part(jpeg(3))), jpeg(3)],
    ['a preamble line before the first boundary', join('\r\n', part(jpeg(4))), jpeg(4)],
  ])('takes the first whole JPEG part of a stream: %s', async (_, body, expected) => {
    const { printing } = camera(() => stream(body));
    expect(await frame(printing, '/s')).toEqual(Array.from(expected));
  });

  const tooLarge = 'The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.';
  const notStream = "The camera's answer is not a picture or a picture stream.";
  it.each([
    ['a part announcing 2 GiB', join('--frame\r\nContent-Length: 2147483648\r\n\r\n', jpeg(1)), tooLarge],
    ['a 17 MiB part without a length', join('--frame\r\n\r\n', jpeg(1), new Uint8Array(17 * 1024 * 1024)), tooLarge],
    ['a 9 KiB part head', join('--frame\r\nX-Pad: ', 'x'.repeat(9 * 1024), '\r\n\r\n', jpeg(1)), notStream],
    ['a 300-byte boundary line', join('--frame', 'x'.repeat(300), '\r\n'), notStream],
    ['a close in the middle of a part', join('--frame\r\nContent-Length: 100\r\n\r\n', jpeg(1)), notStream],
  ])('ends a stream with its sentence: %s', async (_, body, expected) => {
    const { printing } = camera(() => stream(body));
    expect(await frame(printing, '/s')).toBe(expected);
  });

  it('takes a whole JPEG or PNG answer, and tells anything else or a failed answer', async () => {
    const answers: [Response, number[] | string][] = [
      [new Response(png, { headers: { 'Content-Type': 'image/png' } }), Array.from(png)],
      [new Response('<html>login</html>', { headers: { 'Content-Type': 'text/html' } }), notStream],
      [new Response(jpeg(1), { status: 401 }), 'The camera did not answer: it answered with status 401.'],
    ];
    for (const [response, expected] of answers) expect(await frame(camera(() => response).printing, '/s')).toEqual(expected);
    const unreachable = createBrowserPrinting(vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))) as unknown as typeof fetch);
    expect(await frame(unreachable, '/s')).toBe('The camera did not answer: this browser tab could not reach it.');
  });
});
