// The printer commands through the real router against test printers on loopback addresses, each
// harness on a keyring of its own: keys, the kinds of failure, the caps, the lists and the pinned
// certificates.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';

import { selfSignedCertificate } from '../support/certificates.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { jpegPicture, startPrinterServer } from '../support/printer_server.mjs';
import { spoolmanSpool, startSpoolmanServer } from '../support/spoolman_server.mjs';
import { closedOrigin, randomLoopbackHost, startTestServer } from '../support/test_server.mjs';
import { filesHolding, freshHome, startHarness } from './harness.mjs';

const keyService = 'Corvantile printer';
const tooLarge = "other:The printer's answer is larger than 8 MB, so Corvantile stopped reading it.";
const notPicture = 'That is not a camera picture.';

const printers = [];
const harnesses = new Set();
after(async () => {
  await Promise.all([...harnesses].map((open) => open.close()));
  await Promise.all(printers.map((printer) => printer.close()));
});

async function printer(options) {
  const started = await startPrinterServer(options);
  printers.push(started);
  return started;
}

/** A harness on a keyring of its own: `{home, keyring, harness, request, close}`. */
async function printerHarness({ state = 'unlocked', wrapper, extraEnv = {}, home = freshHome() } = {}) {
  const keyring = await startKeyring(home, { state });
  const harness = startHarness({ env: home, wrapper, extraEnv: { ...keyring.env, ...extraEnv } });
  const opened = {
    home,
    keyring,
    harness,
    saveKey: (id, url, apiType, key) => harness.call('printer_key_save', { id, url, apiType, key }),
    keyState: (id, url) => harness.call('printer_key_state', { id, url }),
    request: (url, fields = {}) =>
      harness.call('printer_request', { id: 'pr-1', url, method: 'GET', path: '/api/job', headers: [], body: null, timeoutMs: 0, ...fields }),
    async close() {
      harnesses.delete(opened);
      await harness.close();
      keyring.close();
    },
  };
  harnesses.add(opened);
  return opened;
}

async function timed(work) {
  const started = Date.now();
  const answer = await work();
  return { answer, ms: Date.now() - started };
}

describe('printer keys', () => {
  it('are saved for an address, told apart from another address, and forgotten by an empty key or by forget', async () => {
    const h = await printerHarness();
    const key = 'Kx7-printer-key-9Qz';
    const url = 'http://192.168.1.30';
    assert.deepEqual(await h.keyState('pr-1', url), { ok: 'none' });
    assert.deepEqual(await h.saveKey('pr-1', url, 'octoprint', key), { ok: null });
    assert.deepEqual(await h.keyState('pr-1', url), { ok: 'saved' });
    assert.deepEqual(await h.keyState('pr-1', 'http://192.168.1.31'), { ok: 'otherAddress' });
    assert.deepEqual(await h.keyState('pr-2', url), { ok: 'none' });
    assert.equal(h.keyring.lookup({ service: keyService, user: 'pr-1' }), key);
    const listing = h.keyring.search({ service: keyService, user: 'pr-1' });
    assert.match(listing, /attribute\.url = http:\/\/192\.168\.1\.30\n/);
    assert.match(listing, /attribute\.apiType = octoprint\n/);

    assert.deepEqual(await h.saveKey('pr-1', url, 'octoprint', ''), { ok: null });
    assert.deepEqual(await h.keyState('pr-1', url), { ok: 'none' });
    assert.equal(h.keyring.lookup({ service: keyService, user: 'pr-1' }), null);

    assert.deepEqual(await h.saveKey('pr-1', url, 'octoprint', key), { ok: null });
    assert.deepEqual(await h.harness.call('printer_key_forget', { id: 'pr-1' }), { ok: null });
    assert.deepEqual(await h.keyState('pr-1', url), { ok: 'none' });
    assert.equal(h.keyring.lookup({ service: keyService, user: 'pr-1' }), null);
    await h.close();
    // The keyring keeps its entries encrypted: no file and no log line holds the key.
    assert.deepEqual(filesHolding(h.home.HOME, key), []);
    assert.ok(!h.harness.log().includes(key));
  });

  it('refuses a key that a request header could not carry, and keeps none', async () => {
    const h = await printerHarness();
    for (const key of ['abc\r\nX-Evil: 1', 'abc\n', 'a\tb']) {
      const answer = await h.saveKey('pr-1', 'http://192.168.1.30', 'octoprint', key);
      assert.deepEqual(answer, { err: "A printer's key cannot hold line breaks or other control characters. Copy it again from the printer." });
    }
    assert.deepEqual(await h.keyState('pr-1', 'http://192.168.1.30'), { ok: 'none' });
    await h.close();
  });

  const failing = [
    ['a locked keyring', 'unlocked', async (h) => {
      await h.saveKey('pr-1', 'http://192.168.1.30', 'octoprint', 'k');
      h.keyring.lock();
    }, /^(Corvantile could not use this computer's keyring: .+\.|This computer's keyring did not answer within 5 seconds\. Unlock it and try again\.)$/],
    ['no keyring on the bus', 'absent', async () => {}, /^Corvantile could not use this computer's keyring: .+\.$/],
    ['a keyring that never answers', 'silent', async () => {}, /^This computer's keyring did not answer within 5 seconds\. Unlock it and try again\.$/],
  ];
  for (const [name, state, prepare, expected] of failing) {
    it(`answers within 6 seconds with ${name}, never "none", and sends no request without knowing the key`, async () => {
      const h = await printerHarness({ state });
      await prepare(h);
      const { answer, ms } = await timed(() => h.keyState('pr-1', 'http://192.168.1.30'));
      assert.match(answer.err ?? '', expected);
      assert.ok(ms < 6000, `${ms} ms`);
      const target = await printer({ type: 'octoprint' });
      const request = await timed(() => h.request(target.origin));
      assert.match(request.answer.err ?? '', new RegExp(`^other:${expected.source.slice(1)}`));
      assert.ok(request.ms < 6000, `${request.ms} ms`);
      assert.equal(target.requests.length, 0);
      await h.close();
    });
  }

  it('works without a cache folder in the home folder', async () => {
    const home = freshHome();
    const h = await printerHarness({ home, extraEnv: { XDG_CACHE_HOME: '' } });
    rmSync(join(home.HOME, '.cache'), { recursive: true, force: true });
    const { answer, ms } = await timed(() => h.saveKey('pr-1', 'http://192.168.1.30', 'moonraker', 'k'));
    assert.deepEqual(answer, { ok: null });
    assert.deepEqual(await h.keyState('pr-1', 'http://192.168.1.30'), { ok: 'saved' });
    assert.ok(ms < 6000, `${ms} ms`);
    await h.close();
  });
});

describe('printer_request', () => {
  it("answers the status and body, sends the key only for its printer's id and address, and drops what the page may not set", async () => {
    const shelf = await printer({ type: 'octoprint', key: 'k-shelf', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    const other = await printer({ type: 'octoprint' });
    const h = await printerHarness();
    await h.saveKey('pr-1', shelf.origin, 'octoprint', 'k-shelf');
    const pageHeaders = [['X-Api-Key', 'from-the-page'], ['Host', 'evil.example'], ['Connection', 'close'], ['Content-Length', '5'],
      ['Transfer-Encoding', 'chunked'], ['Accept', 'application/json']];

    const answer = await h.request(shelf.origin, { headers: pageHeaders });
    assert.equal(answer.ok?.status, 200);
    assert.equal(JSON.parse(answer.ok.body).state, 'Printing');
    const [sent] = shelf.requests;
    assert.equal(sent.headers['x-api-key'], 'k-shelf');
    assert.equal(sent.headers.host, new URL(shelf.origin).host);
    assert.equal(sent.headers.accept, 'application/json');
    assert.equal(sent.headers['transfer-encoding'], undefined);

    // Another printer id, and the same id at another address, carry no key; the page's never goes.
    assert.equal((await h.request(shelf.origin, { id: 'pr-2', headers: pageHeaders })).ok?.status, 403);
    assert.equal(shelf.requests[1].headers['x-api-key'], undefined);
    assert.equal((await h.request(other.origin, { headers: pageHeaders })).ok?.status, 200);
    assert.equal(other.requests[0].headers['x-api-key'], undefined);
    assert.equal(other.requests[0].headers.host, new URL(other.origin).host);
    await h.close();
  });

  it('passes a body and what the printer answers, malformed or not, as text', async () => {
    const moonraker = await printer({ type: 'moonraker', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    const h = await printerHarness();
    await h.saveKey('pr-1', moonraker.origin, 'moonraker', 'k-moon');
    const paused = await h.request(moonraker.origin, { method: 'POST', path: '/printer/print/pause', body: '{}', headers: [['Content-Type', 'application/json']] });
    assert.deepEqual(paused, { ok: { status: 200, body: '{"result":"ok"}' } });
    assert.equal(moonraker.requests[0].body.toString(), '{}');
    assert.equal(moonraker.print.state, 'paused');
    moonraker.fault('*', 'badJson');
    assert.deepEqual(await h.request(moonraker.origin, { path: '/printer/objects/query?print_stats&virtual_sdcard' }),
      { ok: { status: 200, body: '{"state": "Printing", "job": {"file": ' } });
    assert.equal(moonraker.requests[1].target, '/printer/objects/query?print_stats&virtual_sdcard');
    moonraker.fault('*', 'html');
    assert.match((await h.request(moonraker.origin, { path: '/printer/objects/query?print_stats' })).ok.body, /^<!doctype html>/);
    await h.close();
  });

  it('fails with the kind of what went wrong', async () => {
    const target = await printer({ type: 'octoprint', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    const h = await printerHarness();
    const closed = await closedOrigin({ scheme: 'http', host: target.host });
    const refused = await h.request(closed);
    assert.deepEqual(refused, { err: `refused:Nothing at ${new URL(closed).host} took the connection. Check that the printer is on and that its address and port are right.` });

    for (const fault of ['stall', 'stallBetween']) {
      target.fault('/api/job', fault);
      const { answer, ms } = await timed(() => h.request(target.origin, { timeoutMs: 300 }));
      assert.deepEqual(answer, { err: 'timeout:The printer did not answer within 0.3 seconds.' }, fault);
      assert.ok(ms >= 300 && ms < 2000, `${fault}: ${ms} ms`);
    }
    for (const fault of ['cut', 'close']) {
      target.fault('/api/job', fault);
      assert.match((await h.request(target.origin)).err, /^other:Corvantile could not talk to the printer: .+\. Check that it is on and try again\.$/, fault);
    }
    await h.close();

    // A name that cannot be looked up: inside a network namespace of the test's own, nothing leaves.
    const isolated = await printerHarness({ wrapper: ['unshare', '--net', '--'] });
    assert.deepEqual(await isolated.request('http://printer.invalid:7125'),
      { err: "dns:Corvantile could not find printer.invalid on the network. Check the printer's address." });
    await isolated.close();
  });

  it('follows no redirect and goes around every proxy the environment names', async () => {
    const target = await printer({ type: 'octoprint' });
    const recorder = await startTestServer({ host: randomLoopbackHost(), otherwise: () => ({ status: 200, body: 'proxied' }) });
    const proxies = Object.fromEntries(['http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'].map((name) => [name, recorder.origin]));
    const h = await printerHarness({ extraEnv: { ...proxies, no_proxy: '', NO_PROXY: '' } });
    assert.equal((await h.request(target.origin)).ok?.status, 200);
    target.fault('/api/job', 'redirect');
    const redirected = await h.request(target.origin);
    assert.equal(redirected.ok?.status, 302);
    assert.deepEqual(target.requests.map((request) => request.path), ['/api/job', '/api/job']);
    assert.deepEqual(recorder.requests, []);
    await h.close();
    await recorder.close();
  });

  it('stops reading at 8 MiB: an answer that announces 2 GiB at once, an endless one without holding it', async () => {
    const target = await printer({ type: 'octoprint' });
    const h = await printerHarness();
    target.fault('/api/job', 'hugeLength');
    const announced = await timed(() => h.request(target.origin));
    assert.deepEqual(announced.answer, { err: tooLarge });
    assert.ok(announced.ms < 2000, `${announced.ms} ms`);
    target.fault('/api/job', 'endless');
    assert.deepEqual(await h.request(target.origin), { err: tooLarge });
    const status = readFileSync(`/proc/${h.harness.pid}/status`, 'utf8');
    const highWater = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
    assert.ok(highWater < 64 * 1024 * 1024, `the harness grew to ${highWater} bytes`);
    await h.close();
  });

  it("refuses what is malformed or off the printer's list, sending nothing", async () => {
    const target = await printer({ type: 'moonraker' });
    const h = await printerHarness();
    await h.saveKey('pr-1', target.origin, 'moonraker', 'k-moon');
    const cases = [
      [{ url: 'ftp://192.168.1.30' }, 'That is not a printer address Corvantile can use. Type one such as http://192.168.1.30.'],
      [{ url: `${target.origin}?x=1` }, 'That is not a printer address Corvantile can use. Type one such as http://192.168.1.30.'],
      [{ method: 'GE T' }, 'That is not a request method Corvantile sends to a printer.'],
      [{ headers: [['X Bad', '1']] }, 'The request holds a header that Corvantile does not send to a printer.'],
      [{ headers: [['X-Note', 'a\r\nX-Evil: 1']] }, 'The request holds a header that Corvantile does not send to a printer.'],
      [{ path: '/api/%2E%2E/x' }, 'That is not a path Corvantile asks a printer for.'],
      [{ path: '//x' }, 'That is not a path Corvantile asks a printer for.'],
      [{ path: '/api/job' }, 'Corvantile does not send GET /api/job to this printer.'],
      [{ method: 'POST', path: '/printer/gcode/script?script=M112' }, 'Corvantile does not send POST /printer/gcode/script to this printer.'],
    ];
    for (const [fields, sentence] of cases) {
      const { url = target.origin, ...rest } = fields;
      assert.deepEqual(await h.request(url, rest), { err: `other:${sentence}` }, JSON.stringify(fields));
    }
    assert.deepEqual(target.requests, []);
    // With no key saved for the id, the three lists together hold.
    assert.equal((await h.request(target.origin, { id: 'pr-9', path: '/printer/objects/query?print_stats' })).ok?.status, 200);
    assert.equal((await h.request(target.origin, { id: 'pr-9', path: '/api/v1/status' })).ok?.status, 404);
    await h.close();
  });
});

describe('the Spoolman row', () => {
  it('passes its own paths by its id, without a keyring, and refuses every other', async () => {
    const spoolman = await startSpoolmanServer({ spools: [spoolmanSpool(3)] });
    const h = await printerHarness({ state: 'absent' });
    const ask = (fields) => h.request(spoolman.origin, { id: 'spoolman', ...fields });
    try {
      assert.equal((await ask({ path: '/api/v1/health' })).ok?.status, 200);
      assert.equal((await ask({ path: '/api/v1/spool' })).ok?.status, 200);
      const used = await ask({ method: 'PUT', path: '/api/v1/spool/3/use', body: '{"use_weight": 12}', headers: [['Content-Type', 'application/json']] });
      assert.equal(used.ok?.status, 200);
      assert.deepEqual(spoolman.uses, [{ id: 3, body: { use_weight: 12 } }]);
      const sent = spoolman.requests.length;
      for (const [method, path] of [['GET', '/api/v1/filament'], ['PUT', '/api/v1/spool/1/../2/use'], ['PUT', '/api/v1/spool/x/use'], ['DELETE', '/api/v1/spool/3'], ['GET', '/api/job']]) {
        assert.match((await ask({ method, path })).err ?? '', /^other:/, `${method} ${path}`);
      }
      assert.equal(spoolman.requests.length, sent);
    } finally {
      await h.close();
      await spoolman.close();
    }
  });
});

describe('printer_send_bytes', () => {
  it('sends the bytes with the decoded path, type and time limit and the print flag as given', async () => {
    const prusa = await printer({ type: 'prusalink', key: 'k-prusa' });
    const h = await printerHarness();
    await h.saveKey('pr-1', prusa.origin, 'prusalink', 'k-prusa');
    const bytes = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7) % 256));
    const headers = {
      'x-printer-id': 'pr-1',
      'x-printer-url': encodeURIComponent(prusa.origin),
      'x-printer-method': 'PUT',
      'x-printer-path': encodeURIComponent('/api/v1/files/usb/cube%20one.gcode'),
      'x-printer-timeout': '+5000',
      'x-printer-content-type': encodeURIComponent('application/octet-stream'),
      'x-printer-print-after-upload': '?1',
    };
    assert.deepEqual(await h.harness.callBytes('printer_send_bytes', bytes, headers), { ok: { status: 201, body: '' } });
    const [sent] = prusa.requests;
    assert.equal(sent.method, 'PUT');
    assert.equal(sent.target, '/api/v1/files/usb/cube%20one.gcode');
    assert.ok(sent.body.equals(bytes));
    assert.equal(sent.headers['content-type'], 'application/octet-stream');
    assert.equal(sent.headers['print-after-upload'], '?1');
    assert.equal(sent.headers['x-api-key'], 'k-prusa');
    assert.equal(sent.headers.expect, undefined);
    assert.deepEqual(prusa.print, { ...prusa.print, state: 'printing', file: 'cube one.gcode' });

    // No type given: none is sent.
    await h.harness.callBytes('printer_send_bytes', bytes, { ...headers, 'x-printer-content-type': undefined, 'x-printer-path': encodeURIComponent('/api/v1/files/usb/b.gcode') });
    assert.equal(prusa.requests[1].headers['content-type'], undefined);

    prusa.fault('*', 'stall');
    const { answer, ms } = await timed(() => h.harness.callBytes('printer_send_bytes', bytes, { ...headers, 'x-printer-timeout': '+800' }));
    assert.deepEqual(answer, { err: 'timeout:The printer did not answer within 0.8 seconds.' });
    assert.ok(ms >= 800 && ms < 3000, `${ms} ms`);
    prusa.clearFaults();

    const badType = await h.harness.callBytes('printer_send_bytes', bytes, { ...headers, 'x-printer-content-type': 'text%2Fplain%0D%0AX-Evil%3A%201' });
    assert.deepEqual(badType, { err: 'other:The request holds a header that Corvantile does not send to a printer.' });
    assert.deepEqual(await h.harness.call('printer_send_bytes', { path: '/api/v1/files/usb/a.gcode' }), { err: "other:expected the file's bytes" });
    assert.equal(prusa.requests.length, 3);
    await h.close();
  });
});

describe('printer_snapshot', () => {
  it('answers a JPEG or PNG picture of a 2xx answer, and nothing else', async () => {
    const octoprint = await printer({ type: 'octoprint' });
    const h = await printerHarness();
    const snapshot = (path) => h.harness.call('printer_snapshot', { id: 'pr-1', url: octoprint.origin, path });
    assert.deepEqual(await snapshot('/webcam/?action=snapshot'), { bytes_base64: jpegPicture.toString('base64') });
    octoprint.fault('*', 'html');
    assert.deepEqual(await snapshot('/webcam/?action=snapshot'), { err: notPicture });
    octoprint.fault('*', { status: 500, headers: { 'content-type': 'image/jpeg' }, body: jpegPicture });
    assert.deepEqual(await snapshot('/webcam/?action=snapshot'), { err: notPicture });
    octoprint.fault('*', 'endless');
    assert.deepEqual(await snapshot('/webcam/?action=snapshot'), { err: 'The camera picture is larger than 16 MB, so Corvantile stopped reading it.' });
    assert.deepEqual(await snapshot('/server/files/list'), { err: 'Corvantile does not send GET /server/files/list to this printer.' });
    await h.close();
  });
});

describe('printer certificates', () => {
  it('pins the first certificate of a host and port, refuses another before sending a byte, and takes it once the key is saved again', async () => {
    const host = randomLoopbackHost();
    const first = selfSignedCertificate({ hosts: [host] });
    const second = selfSignedCertificate({ hosts: [host] });
    let shelf = await printer({ type: 'moonraker', tls: first, host, key: 'k-tls', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    const h = await printerHarness();
    const query = { path: '/printer/objects/query?print_stats' };
    await h.saveKey('pr-1', shelf.origin, 'moonraker', 'k-tls');
    assert.equal((await h.request(shelf.origin, query)).ok?.status, 200);
    const pins = join(h.home.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'printer-certificates.json');
    assert.deepEqual(Object.keys(JSON.parse(readFileSync(pins, 'utf8'))), [`${host}:${shelf.port}`]);
    assert.equal(statSync(pins).mode & 0o777, 0o600);

    // The printer is replaced: the same place shows another certificate.
    await shelf.close();
    shelf = await printer({ type: 'moonraker', tls: second, host, port: shelf.port, key: 'k-tls', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    assert.deepEqual(await h.request(shelf.origin, query), {
      err: `other:The printer at ${host}:${shelf.port} showed a different certificate than before, so Corvantile sent it nothing. If it was reset or replaced, save its key again under Printers.`,
    });
    assert.deepEqual(shelf.requests, []);

    await h.saveKey('pr-1', shelf.origin, 'moonraker', 'k-tls');
    assert.equal((await h.request(shelf.origin, query)).ok?.status, 200);
    assert.equal(shelf.requests[0].headers['x-api-key'], 'k-tls');
    await h.close();
    first.remove();
    second.remove();
  });
});
