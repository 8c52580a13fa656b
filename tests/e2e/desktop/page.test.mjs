// The embedded page in the real window: its policy, its files, what runs under the policy, and what
// survives a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startDesktop, startLoopbackServer, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const dist = join(root, 'desktop', 'dist');

// The STEP engine's copy under occt/ is for the browser edition; the program does not embed it.
function scriptHashes(folder) {
  return readdirSync(folder, { recursive: true })
    .filter((name) => name.endsWith('.js') && !name.startsWith('occt/'))
    .map((name) => `'sha256-${createHash('sha256').update(readFileSync(join(folder, name))).digest('base64')}'`)
    .sort();
}

function directives(policy) {
  return new Map(
    policy
      .split(';')
      .map((part) => part.trim().split(/\s+/))
      .filter(([name]) => name)
      .map(([name, ...sources]) => [name, sources]),
  );
}

// A loopback web server that would serve a script to anyone who asked.
const startScriptServer = () => startLoopbackServer('text/javascript', 'window.ranFromLoopback = true;');

describe('the embedded page in the real window', () => {
  let desktop;
  let loopback;
  before(async () => {
    loopback = await startScriptServer();
    desktop = await startDesktop();
  });
  after(async () => {
    await desktop?.close();
    loopback?.close();
  });

  const fetchInPage = (path) =>
    desktop.executeAsyncScript(async (path) => {
      const response = await fetch(path);
      return { status: response.status, headers: Object.fromEntries(response.headers), body: await response.text() };
    }, path);

  it('shows one window titled "Corvantile" of class "corvantile" drawing the page', async () => {
    const windows = desktop.windows();
    assert.equal(windows.length, 1);
    const name = execFileSync('xdotool', ['getwindowname', windows[0]]).toString().trim();
    assert.equal(name, 'Corvantile');
    const wmClass = execFileSync('xprop', ['-id', windows[0], 'WM_CLASS']).toString();
    assert.match(wmClass, /"corvantile", "Corvantile"/);
    await desktop.waitForPage(() => document.getElementById('root')?.textContent.trim());
    // Text drawn on the page: the picture is not one flat colour.
    const png = await desktop.screenshot();
    const colours = execFileSync('convert', ['png:-', '-format', '%k', 'info:'], { input: png }).toString();
    assert.ok(Number(colours) > 2, `the window shows ${colours} colours`);
  });

  it('answers the start file with a policy header: one hash per script, style-src as configured', async () => {
    const start = await fetchInPage('/');
    assert.equal(start.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(start.body, readFileSync(join(dist, 'index.html'), 'utf8'));
    const policy = directives(start.headers['content-security-policy']);
    const hashes = policy.get('script-src').filter((source) => source.startsWith("'sha256-")).sort();
    assert.deepEqual(hashes, scriptHashes(dist));
    assert.equal(policy.get('style-src').join(' '), "'self' 'unsafe-inline'");
    assert.ok(!policy.get('script-src').some((source) => source.startsWith('http')), 'no loopback web server is named');
  });

  it('answers other files with their type and no policy header', async () => {
    const script = readdirSync(join(dist, 'assets')).find((name) => name.endsWith('.js'));
    const answer = await fetchInPage(`/assets/${script}`);
    assert.equal(answer.headers['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(answer.headers['content-security-policy'], undefined);
  });

  for (const path of ['/library/models', '/occt-import-js.js', '/occt/occt-import-js.js', '/assets/missing-00000000.js', '/%69ndex']) {
    it(`answers ${path} with the start page`, async () => {
      const answer = await fetchInPage(path);
      assert.equal(answer.body, readFileSync(join(dist, 'index.html'), 'utf8'));
      assert.ok(answer.headers['content-security-policy']);
    });
  }

  // Without a settings daemon GTK's interface font, which system-ui stands for, is "Sans".
  it('names the one family its text is drawn in: the interface font fontconfig finds', async () => {
    const drawn = execFileSync('fc-match', ['-f', '%{family[0]}', 'Sans']).toString();
    const named = await waitFor(
      () => desktop.executeScript(() => document.documentElement.style.getPropertyValue('--font-sans')),
      { message: 'the text font named' },
    );
    assert.equal(named, `"${drawn}"`);
    assert.equal(await desktop.executeScript(() => getComputedStyle(document.body).fontFamily), `"${drawn}"`);
  });

  it('is a secure context with crypto.randomUUID', async () => {
    const found = await desktop.executeScript(() => [window.isSecureContext, crypto.randomUUID(), typeof crypto.subtle]);
    assert.equal(found[0], true);
    assert.match(found[1], /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.equal(found[2], 'object');
  });

  it('compiles and runs a WebAssembly module under the served policy', async () => {
    const sum = await desktop.executeAsyncScript(async () => {
      // (func (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add)
      const bytes = new Uint8Array([
        0, 97, 115, 109, 1, 0, 0, 0, 1, 7, 1, 96, 2, 127, 127, 1, 127, 3, 2, 1, 0, 7, 7, 1, 3, 97, 100, 100, 0, 0, 10, 9, 1,
        7, 0, 32, 0, 32, 1, 106, 11,
      ]);
      const instance = await WebAssembly.instantiate(await WebAssembly.compile(bytes));
      return instance.exports.add(40, 2);
    });
    assert.equal(sum, 42);
  });

  const workers = [
    { file: 'module-worker.js', type: 'module', answer: /^module worker at corvantile:\/\/localhost\/test\/module-worker\.js$/ },
    { file: 'classic-worker.js', type: 'classic', answer: /^classic worker with importScripts: function$/ },
  ];
  for (const { file, type, answer } of workers) {
    it(`starts a ${type} worker`, async () => {
      const message = await desktop.executeAsyncScript(
        (file, type) =>
          new Promise((resolve, reject) => {
            const worker = new Worker(`/test/${file}`, { type });
            worker.onmessage = ({ data }) => resolve(data);
            worker.onerror = (event) => reject(event.message || 'the worker failed');
          }),
        file,
        type,
      );
      assert.match(message, answer);
    });
  }

  it('loads the STEP engine from corvantile-occt:// in a classic worker, and the engine starts', async () => {
    const answer = await desktop.executeAsyncScript(
      () =>
        new Promise((resolve, reject) => {
          const worker = new Worker('/test/occt-worker.js');
          worker.onmessage = ({ data }) => resolve(data);
          worker.onerror = (event) => reject(event.message || 'the worker failed');
          worker.postMessage(window.__CORVANTILE_INTERNALS__.occtBase);
        }),
    );
    assert.deepEqual(answer, { ok: 'function' });
  });

  for (const source of ['data:text/javascript,window.ranFromLoopback=true', 'loopback']) {
    it(`refuses a script from ${source === 'loopback' ? 'a loopback web server' : 'a data: address'}`, async () => {
      const address = source === 'loopback' ? `${loopback.origin}/script.js` : source;
      const outcome = await desktop.executeAsyncScript(
        (address) =>
          new Promise((resolve) => {
            const script = document.createElement('script');
            let violated = null;
            document.addEventListener('securitypolicyviolation', (event) => (violated = event.effectiveDirective), { once: true });
            script.onload = () => resolve({ loaded: true, violated, ran: window.ranFromLoopback ?? false });
            script.onerror = () => resolve({ loaded: false, violated, ran: window.ranFromLoopback ?? false });
            script.src = address;
            document.head.append(script);
          }),
        address,
      );
      assert.deepEqual(outcome, { loaded: false, violated: 'script-src-elem', ran: false });
      assert.deepEqual(loopback.requests, []);
    });
  }

  // A request the shell let through would be answered: "granted", or for the location an error
  // other than PERMISSION_DENIED, since the test machine has no location service. (Under automation
  // WebKit answers camera and microphone requests itself, without the shell: the native tests hold
  // the shell's rule for those.)
  it('refuses its page the notifications and the location', async () => {
    const answers = await desktop.executeAsyncScript(async () => ({
      notifications: await Notification.requestPermission(),
      location: await new Promise((resolve) =>
        navigator.geolocation.getCurrentPosition(
          () => resolve('granted'),
          (error) => resolve(error.code === error.PERMISSION_DENIED ? 'PERMISSION_DENIED' : `error ${error.code}`),
          { timeout: 10_000 },
        ),
      ),
    }));
    assert.deepEqual(answers, { notifications: 'denied', location: 'PERMISSION_DENIED' });
  });

  it('frames no page, not even its own: only the top frame can hold the shell internals', async () => {
    const violated = await desktop.executeAsyncScript(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (event) => resolve(event.effectiveDirective), { once: true });
          const frame = document.createElement('iframe');
          frame.src = '/index.html';
          document.body.append(frame);
        }),
    );
    assert.equal(violated, 'frame-src');
  });

  it('keeps local storage across a restart', async () => {
    const value = await desktop.executeScript(() => {
      const value = crypto.randomUUID();
      localStorage.setItem('restart-check', value);
      return value;
    });
    await desktop.restart();
    assert.equal(await desktop.executeScript(() => localStorage.getItem('restart-check')), value);
  });
});
