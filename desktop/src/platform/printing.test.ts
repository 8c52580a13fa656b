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
    const invoke = shell((name) => ({ printer_key_state: 'otherAddress', printer_snapshot: new Uint8Array([0xff, 0xd8, 0xff]), printers_find: [] })[name] ?? null);
    const { printing } = new DesktopAdapter();
    await printing.saveKey(shelf, 'k-1');
    expect(await printing.keyState(shelf)).toBe('otherAddress');
    await printing.forgetKey(shelf);
    expect(Array.from(await printing.snapshot(shelf, '/webcam/?action=snapshot'))).toEqual([0xff, 0xd8, 0xff]);
    await printing.saveCameraAddress(shelf, 'http://cam');
    await printing.cameraAddressSaved(shelf);
    expect(await printing.find()).toEqual([]);
    expect(invoke.mock.calls).toEqual([
      ['printer_key_save', { id: 'pr-1', url: shelf.url, apiType: 'moonraker', key: 'k-1' }, undefined],
      ['printer_key_state', { id: 'pr-1', url: shelf.url }, undefined],
      ['printer_key_forget', { id: 'pr-1' }, undefined],
      ['printer_snapshot', { id: 'pr-1', url: shelf.url, path: '/webcam/?action=snapshot' }, undefined],
      ['camera_address_save', { id: 'pr-1', address: 'http://cam' }, undefined],
      ['camera_address_state', { id: 'pr-1' }, undefined],
      ['printers_find', {}, undefined],
    ]);
    await expect(printing.cameraFrame(shelf)).rejects.toThrow('none');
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

  it('finds no printers and has no camera source in a browser tab', async () => {
    const printing = createBrowserPrinting(fakeFetch(() => new Response('')).fetcher);
    await expect(printing.find()).rejects.toThrow('Finding printers works in the desktop app, not in a browser tab.');
    await expect(printing.cameraFrame(shelf)).rejects.toThrow('none');
    await printing.saveCameraAddress(shelf, 'http://cam/stream');
    expect(await printing.cameraAddressSaved(shelf)).toBe(true);
    expect(await printing.cameraAddressSaved({ ...shelf, id: 'pr-2' })).toBe(false);
  });
});
