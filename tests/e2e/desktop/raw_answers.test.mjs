// Raw answers of commands, and JSON answers too large for the scheme, reach the page whole through
// the loopback server, each address once, and the server gives nothing for any other address.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { libraryHome } from '../harness/page.mjs';
import { startDesktop } from './driver.mjs';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Runs in the page: calls a command and answers its value (bytes as their kind, length and
// SHA-256), with the addresses fetched.
async function callThroughPage(name, args) {
  const fetched = [];
  const pageFetch = window.fetch;
  window.fetch = (address, options) => {
    fetched.push(String(address));
    return pageFetch(address, options);
  };
  try {
    const value = await window.__CORVANTILE_INTERNALS__.invoke(name, args);
    if (!(value instanceof Uint8Array)) return { value, fetched };
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', value));
    return {
      kind: Object.prototype.toString.call(value),
      length: value.length,
      sha256: Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join(''),
      fetched,
    };
  } finally {
    window.fetch = pageFetch;
  }
}

describe('raw answers in the real window', () => {
  let desktop;
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-raw-'));
  const { env, library } = libraryHome();
  // Texts of 2 KiB each, with quotes, a backslash, a line break and letters beyond ASCII to escape.
  const notes = Array.from({ length: 200 }, (_, at) => ({
    name: `note-${String(at).padStart(3, '0')}.json`,
    text: `${JSON.stringify({ at, note: `"${at}" \\ é ✓ 🙂\n`.padEnd(2000, '.') })}\n`,
  }));
  before(async () => {
    mkdirSync(join(library, 'notes'));
    for (const note of notes) writeFileSync(join(library, 'notes', note.name), note.text);
    desktop = await startDesktop({ env });
  });
  after(async () => {
    await desktop?.close();
    rmSync(folder, { recursive: true, force: true });
  });

  const contents = [
    ['no bytes', Buffer.alloc(0)],
    ['every byte value', Buffer.from(Array.from({ length: 256 }, (_, value) => value))],
    ['a zero byte alone', Buffer.from([0])],
    ['64 KiB + 1 random bytes', randomBytes(65537)],
    ['3 MiB + 7 random bytes', randomBytes((3 << 20) + 7)],
    ['8 MiB of random bytes, two whole parts', randomBytes(8 << 20)],
    ['9 MiB + 5 random bytes, three parts', randomBytes((9 << 20) + 5)],
  ];
  for (const [name, bytes] of contents) {
    it(`delivers ${name} exactly, as a Uint8Array`, async () => {
      const path = join(folder, `${name.replaceAll(' ', '-')}.bin`);
      writeFileSync(path, bytes);
      const arrived = await desktop.executeAsyncScript(callThroughPage, 'test_read_file', { path });
      assert.deepEqual(
        { kind: arrived.kind, length: arrived.length, sha256: arrived.sha256 },
        { kind: '[object Uint8Array]', length: bytes.length, sha256: sha256(bytes) },
      );
    });
  }

  it('delivers a JSON answer larger than the scheme carries quickly as its value, through the server', async () => {
    const { value, fetched } = await desktop.executeAsyncScript(callThroughPage, 'library_read_texts', { dir: 'notes' });
    assert.deepEqual(value, notes);
    assert.equal(fetched.filter((address) => address.startsWith('http://127.0.0.1:')).length, 1);
    const small = await desktop.executeAsyncScript(callThroughPage, 'library_read_texts', { dir: 'none' });
    assert.deepEqual(small, { value: [], fetched: ['ipc://localhost/library_read_texts'] });
  });

  it('hands a large raw answer over in parts of 4 MiB, each fetched once, and nothing after the last', async () => {
    const path = join(folder, 'parts.bin');
    writeFileSync(path, randomBytes((9 << 20) + 5));
    const { fetched } = await desktop.executeAsyncScript(callThroughPage, 'test_read_file', { path });
    const parts = fetched.filter((each) => each.startsWith('http://'));
    const address = parts[0].replace(/\?part=0$/, '');
    assert.deepEqual(parts, [0, 1, 2].map((part) => `${address}?part=${part}`));
    for (const other of [address, ...parts, `${address}?part=3`]) assert.equal((await fetch(other)).status, 404, other);
  });

  it('answers the address itself when asked, and a worker of the page takes the parts from it', async () => {
    const path = join(folder, 'held.bin');
    const bytes = randomBytes((9 << 20) + 5);
    writeFileSync(path, bytes);
    const answer = await desktop.executeAsyncScript(async (path) => {
      const fetched = [];
      const pageFetch = window.fetch;
      window.fetch = (url, options) => {
        fetched.push(String(url));
        return pageFetch(url, options);
      };
      const held = await window.__CORVANTILE_INTERNALS__.invoke('test_read_file', { path }, undefined, { address: true });
      window.fetch = pageFetch;
      const worker = new Worker('/test/held-parts-worker.js');
      const taken = await new Promise((resolve) => {
        worker.onmessage = ({ data }) => resolve(data);
        worker.postMessage(held.address);
      });
      worker.terminate();
      const after = (await fetch(`${held.address}?part=0`, { cache: 'no-store' })).status;
      return { keys: Object.keys(held), fetched, ...taken, after };
    }, path);
    assert.deepEqual(answer, {
      keys: ['address'],
      fetched: ['ipc://localhost/test_read_file'],
      lengths: [4 << 20, 4 << 20, (1 << 20) + 5],
      sizes: Array(3).fill(bytes.length),
      sha256: sha256(bytes),
      after: 404,
    });
  });

  it('refuses a part past the end or not a number, and keeps the answer for its own parts', async () => {
    const path = join(folder, 'asked.bin');
    const bytes = randomBytes((4 << 20) + 1);
    writeFileSync(path, bytes);
    const answer = await desktop.executeAsyncScript(async (path) => {
      const pageFetch = window.fetch;
      let address = null;
      window.fetch = (url, options) => {
        if (String(url).startsWith('http://') && address === null) {
          address = String(url).replace(/\?part=0$/, '');
          return Promise.reject(new TypeError('kept for the test'));
        }
        return pageFetch(url, options);
      };
      const failure = await window.__CORVANTILE_INTERNALS__.invoke('test_read_file', { path }).then(() => 'answered', String);
      window.fetch = pageFetch;
      const status = async (url) => (await fetch(url, { cache: 'no-store' })).status;
      const refused = [await status(`${address}?part=2`), await status(`${address}?part=x`), await status(`${address}?part=-1`)];
      const first = await fetch(`${address}?part=0`);
      const second = await fetch(`${address}?part=1`);
      return {
        failure,
        refused,
        sizes: [first.headers.get('x-corvantile-size'), second.headers.get('x-corvantile-size')],
        lengths: [(await first.arrayBuffer()).byteLength, (await second.arrayBuffer()).byteLength],
        after: await status(`${address}?part=0`),
      };
    }, path);
    assert.deepEqual(answer, {
      failure: "Corvantile could not pass the answer's bytes to the window. Try again.",
      refused: [404, 404, 404],
      sizes: [String(bytes.length), String(bytes.length)],
      lengths: [4 << 20, 1],
      after: 404,
    });
  });

  it('serves each answer once, to its own address only, under the policy that names the server', async () => {
    const path = join(folder, 'once.bin');
    writeFileSync(path, randomBytes(1000));
    const { fetched } = await desktop.executeAsyncScript(callThroughPage, 'test_read_file', { path });
    const address = fetched.find((each) => each.startsWith('http://'));
    const { origin } = new URL(address);
    assert.match(origin, /^http:\/\/127\.0\.0\.1:\d+$/);

    const policy = await desktop.executeAsyncScript(async () =>
      (await fetch('/index.html')).headers.get('content-security-policy'),
    );
    const connect = policy.split('; ').find((directive) => directive.startsWith('connect-src '));
    assert.equal(connect, `connect-src 'self' ipc: corvantile-occt: ${origin}`);

    const again = await desktop.executeAsyncScript(async (url) => (await fetch(url)).status, address);
    assert.equal(again, 404);
    for (const other of [address, `${origin}/`, `${origin}/${'0'.repeat(48)}`, `${address}/x`]) {
      assert.equal((await fetch(other)).status, 404, other);
    }
  });
});
