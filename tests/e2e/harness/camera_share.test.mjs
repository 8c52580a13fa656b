// The camera share through the real router, its addresses set to loopback addresses of the test's
// own (CORVANTILE_TEST_SHARE_ADDRESSES), each harness on a keyring of its own: the port, the key,
// what it serves, its bounds, and the page's pictures.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { after, describe, it } from 'node:test';

import { frameNumber, jpegOf, numbered } from '../support/camera_server.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { getOnce as get, randomShareHost, streamPictures } from '../support/share_client.mjs';
import { freshHome, startHarness } from './harness.mjs';

// The share's ports are fixed, so each run takes loopback addresses of its own.

const opened = [];
after(async () => {
  for (const close of opened.reverse()) await close();
});

async function shareHarness(addresses = [randomShareHost()]) {
  const home = freshHome();
  const keyring = await startKeyring(home, { state: 'unlocked' });
  const harness = startHarness({ env: home, extraEnv: { ...keyring.env, CORVANTILE_TEST_SHARE_ADDRESSES: addresses.join(',') } });
  opened.push(async () => {
    await harness.close();
    keyring.close();
  });
  return {
    addresses,
    keyring,
    start: () => harness.call('camera_share_start'),
    stop: () => harness.call('camera_share_stop'),
    newKey: () => harness.call('camera_share_new_key'),
    frame: (bytes) => harness.callBytes('camera_share_frame', bytes),
    harness,
  };
}

/** Holds `port` on `host` with a listener of the test's. */
async function hold(host, port) {
  const server = createServer();
  await new Promise((resolve) => server.listen(port, host, resolve));
  opened.push(() => new Promise((resolve) => server.close(resolve)));
  return server;
}

const jpeg = jpegOf(32, 24);

describe('the camera share', () => {
  it('listens on exactly its addresses at the first free port, and answers the running share again', async () => {
    const h = await shareHarness([randomShareHost(), randomShareHost()]);
    const started = await h.start();
    assert.equal(started.ok.port, 47800);
    const key = h.keyring.lookup({ service: 'Corvantile camera share', user: 'key' });
    assert.match(key, /^[0-9a-f]{32}$/);
    assert.deepEqual(started.ok.addresses, h.addresses.map((address) => `http://${address}:47800/stream?key=${key}`));
    assert.deepEqual(await h.start(), started);
    const listening = execFileSync('ss', ['-ltnH']).toString();
    for (const address of h.addresses) assert.ok(listening.includes(`${address}:47800`), `${address}:47800 listens`);
    assert.ok(!/(^|\s)(0\.0\.0\.0|\*|\[::\]):47800\s/m.test(listening), 'no wildcard listener');
  });

  it('takes the next port while one is held, and tells when all ten are', async () => {
    const host = randomShareHost();
    await hold(host, 47800);
    const h = await shareHarness([host]);
    assert.equal((await h.start()).ok.port, 47801);
    await h.stop();
    for (let port = 47801; port <= 47809; port++) await hold(host, port);
    assert.deepEqual(await h.start(), { err: 'Ports 47800 to 47809 are all in use, so the camera cannot be shared.' });
  });

  it('serves the latest picture and each new one to the key alone, and refuses other requests', async () => {
    const h = await shareHarness();
    const { ok } = await h.start();
    const [streamUrl] = ok.addresses;
    const key = new URL(streamUrl).searchParams.get('key');
    const origin = new URL(streamUrl).origin;
    assert.equal((await get(`${origin}/snapshot?key=${key}`)).status, 503);
    assert.deepEqual(await h.frame(jpeg), { ok: null });
    const snapshot = await get(`${origin}/snapshot?key=${key}`);
    assert.deepEqual([snapshot.status, snapshot.type, snapshot.cache], [200, 'image/jpeg', 'no-store']);
    assert.ok(snapshot.body.equals(jpeg));
    for (const wrong of ['', '?key=', `?key=${'0'.repeat(32)}`, `?key=${key}0`, `?key=${key.slice(1)}`]) {
      const refused = await get(`${origin}/snapshot${wrong}`);
      assert.deepEqual([refused.status, refused.body.length], [403, 0], wrong);
    }
    assert.equal((await get(`${origin}/other?key=${key}`)).status, 404);
  });

  it('streams each new picture the page sends, each as a part of its own', async () => {
    const h = await shareHarness();
    const { ok } = await h.start();
    let sending = true;
    const sent = (async () => {
      for (let n = 1; sending; n++) {
        await h.frame(numbered(jpeg, n));
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    })();
    const pictures = await streamPictures(ok.addresses[0], 5);
    sending = false;
    await sent;
    const numbers = pictures.map(frameNumber);
    assert.ok(numbers.every((n, at) => n !== null && (at === 0 || n > numbers[at - 1])), `newer each time: ${numbers}`);
  });

  it('ends each new-key, stop and frame case as it should', async () => {
    const h = await shareHarness();
    assert.deepEqual(await h.frame(jpeg), { err: 'The camera is not being shared.' });
    const { ok } = await h.start();
    assert.deepEqual(await h.harness.call('camera_share_frame', {}), { err: 'expected a picture' });
    assert.deepEqual(await h.frame(Buffer.from('<html>')), { err: 'That is not a camera picture.' });
    const huge = Buffer.concat([jpeg, Buffer.alloc(16 * 1024 * 1024)]);
    assert.deepEqual(await h.frame(huge), { err: 'That picture is too large to share.' });
    assert.deepEqual(await h.newKey(), { ok: null });
    await assert.rejects(get(`${new URL(ok.addresses[0]).origin}/snapshot`), 'the share stopped with the new key');
    const again = await h.start();
    assert.notDeepEqual(again.ok.addresses, ok.addresses);
    const oldKey = new URL(ok.addresses[0]).searchParams.get('key');
    assert.equal((await get(`${new URL(again.ok.addresses[0]).origin}/snapshot?key=${oldKey}`)).status, 403);
    await h.stop();
    await assert.rejects(get(again.ok.addresses[0]));
  });

  it('drops stream clients that stop reading, and holds no more than a picture for each', { timeout: 60_000 }, async () => {
    const h = await shareHarness();
    const { ok } = await h.start();
    const { hostname, port, search } = new URL(ok.addresses[0]);
    const stalled = Array.from({ length: 4 }, () => {
      const socket = connect(Number(port), hostname);
      socket.write(`GET /stream${search} HTTP/1.1\r\n\r\n`);
      socket.pause();
      socket.on('error', () => {});
      return socket;
    });
    await Promise.all(stalled.map((socket) => new Promise((resolve) => socket.once('connect', resolve))));
    // A megabyte a picture until the share has dropped them: their buffers fill, and the share
    // gives each part 10 s.
    const picture = Buffer.concat([jpeg, Buffer.alloc(1024 * 1024)]);
    const kept = () => execFileSync('ss', ['-tnH', 'state', 'established', 'src', hostname]).toString().trim() !== '';
    const startedAt = Date.now();
    while (kept()) {
      assert.ok(Date.now() - startedAt < 30_000, 'dropped within 30 s');
      assert.deepEqual(await h.frame(picture), { ok: null });
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(Date.now() - startedAt >= 10_000, 'given 10 s');
    // Each drains what was sent before it was dropped, then ends; a kept client would wait on.
    await Promise.all(
      stalled.map((socket) => {
        const ended = new Promise((resolve) => socket.once('end', resolve));
        socket.resume();
        return ended;
      }),
    );
    const status = readFileSync(`/proc/${h.harness.pid}/status`, 'utf8');
    const highWater = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
    assert.ok(highWater < 64 * 1024 * 1024, `VmHWM ${highWater}`);
  });

  it('serves 16 connections and answers a 17th with 503, and closes a head too large or too slow', async () => {
    const h = await shareHarness();
    const { ok } = await h.start();
    const { hostname, port } = new URL(ok.addresses[0]);
    const sockets = [];
    for (let at = 0; at < 16; at++) {
      const socket = connect(Number(port), hostname);
      await new Promise((resolve) => socket.once('connect', resolve));
      sockets.push(socket);
    }
    const extra = await get(`${ok.addresses[0]}`);
    assert.equal(extra.status, 503);
    for (const socket of sockets) socket.destroy();
    const key = new URL(ok.addresses[0]).searchParams.get('key');
    while ((await get(`http://${hostname}:${port}/other?key=${key}`)).status === 503) await new Promise((resolve) => setTimeout(resolve, 50));

    // A head over 8 KiB is cut off as soon as it is.
    const big = connect(Number(port), hostname);
    const sentBig = Date.now();
    big.on('error', () => {});
    big.write(`GET /stream HTTP/1.1\r\nX-Pad: ${'x'.repeat(9 * 1024)}\r\n`);
    await new Promise((resolve) => big.once('close', resolve));
    assert.ok(Date.now() - sentBig < 5_000, 'closed before the head time ran out');

    // A head sent a byte a second is cut off 10 s after the connection opened.
    const slow = connect(Number(port), hostname);
    const opened = Date.now();
    const head = `GET /snapshot?key=${key} HTTP/1.1\r\n\r\n`;
    let at = 0;
    const trickle = setInterval(() => at < head.length && !slow.destroyed && slow.write(head[at++]), 1000);
    slow.on('error', () => {});
    await new Promise((resolve) => slow.once('close', resolve));
    clearInterval(trickle);
    const closedAfter = Date.now() - opened;
    assert.ok(closedAfter >= 9_500 && closedAfter < 12_000, `closed after ${closedAfter} ms`);
  });
});
