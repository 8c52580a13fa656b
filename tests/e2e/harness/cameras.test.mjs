// The camera commands through the real router against test cameras on loopback addresses, each
// harness on a keyring of its own: the saved addresses, the sources, the stream's caps and faults,
// and the worker's end.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, describe, it } from 'node:test';

import { frameNumber, startCameraServer } from '../support/camera_server.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { filesHolding, freshHome, startHarness } from './harness.mjs';

const service = 'Corvantile printer camera';
const opened = [];
after(async () => {
  for (const close of opened.reverse()) await close();
});

async function camera(options) {
  const started = await startCameraServer(options);
  opened.push(() => started.close());
  return started;
}

async function cameraHarness() {
  const home = freshHome();
  const keyring = await startKeyring(home, { state: 'unlocked' });
  const harness = startHarness({ env: home, extraEnv: keyring.env });
  opened.push(async () => {
    await harness.close();
    keyring.close();
  });
  return {
    home,
    keyring,
    harness,
    save: (id, address) => harness.call('camera_address_save', { id, address }),
    saved: (id) => harness.call('camera_address_state', { id }),
    frame: (fields) => harness.call('camera_frame', { id: 'pr-1', url: 'http://127.0.0.1:9', ...fields }),
  };
}

/** Asks until the answer is not "waiting"; the last answer. */
async function firstAnswer(ask, within = 15_000) {
  const until = Date.now() + within;
  for (;;) {
    const answer = await ask();
    if (answer.err !== 'waiting' || Date.now() > until) return answer;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const numberOf = (answer) => frameNumber(Buffer.from(answer.bytes_base64, 'base64'));

describe('camera addresses', () => {
  it('are kept in the keyring only, refused unless http(s), and removed by an empty address', async () => {
    const h = await cameraHarness();
    const address = 'http://viewer:S3cret-cam-pw@192.168.1.50/stream';
    assert.deepEqual(await h.saved('pr-1'), { ok: false });
    assert.deepEqual(await h.save('pr-1', ` ${address} `), { ok: null });
    assert.deepEqual(await h.saved('pr-1'), { ok: true });
    assert.deepEqual(await h.saved('pr-2'), { ok: false });
    assert.equal(h.keyring.lookup({ service, user: 'pr-1' }), address);
    const refused = { err: 'Type a camera address that begins with http:// or https://, such as http://192.168.1.50/stream.' };
    for (const typed of ['rtsp://x', 'ftp://cam/x', 'cam/stream', 'http://', 'http://cam/\nx']) assert.deepEqual(await h.save('pr-1', typed), refused);
    assert.equal(h.keyring.lookup({ service, user: 'pr-1' }), address);
    assert.deepEqual(await h.save('pr-1', ''), { ok: null });
    assert.deepEqual(await h.saved('pr-1'), { ok: false });
    assert.deepEqual(filesHolding(h.home.HOME, 'S3cret-cam-pw'), []);
  });
});

describe('camera_frame', () => {
  it('answers "none" without a usable source, "waiting" at first, then the newest picture, and a saved address wins', async () => {
    const printer = await camera({ fps: 20 });
    const other = await camera({ fps: 20 });
    const h = await cameraHarness();
    for (const streamPath of [undefined, '', 'webcam', '/a://b', 'http://x/y'])
      assert.deepEqual(await h.frame({ url: printer.origin, ...(streamPath === undefined ? {} : { streamPath }) }), { err: 'none' }, String(streamPath));
    const ask = () => h.frame({ url: printer.origin, streamPath: '/stream' });
    assert.deepEqual(await ask(), { err: 'waiting' });
    const first = await firstAnswer(ask);
    const later = await firstAnswer(ask);
    assert.ok(numberOf(later) > numberOf(first), `${numberOf(later)} after ${numberOf(first)}`);
    assert.ok(printer.sent() - numberOf(later) <= 2, 'the newest part');

    assert.deepEqual(await h.save('pr-1', other.streamUrl), { ok: null });
    const fromSaved = await firstAnswer(ask);
    assert.ok(numberOf(fromSaved) !== null && other.requests.length === 1, 'the saved address was read');
  });

  it('reads a snapshot address again and again, and pictures over https pinned at first sight', async () => {
    const plain = await camera();
    const secure = await camera({ tls: true });
    const h = await cameraHarness();
    await h.save('pr-1', plain.snapshotUrl);
    const first = await firstAnswer(() => h.frame({}));
    const second = await firstAnswer(() => h.frame({}));
    assert.ok(numberOf(second) > numberOf(first));
    await h.save('pr-2', secure.streamUrl);
    assert.ok(numberOf(await firstAnswer(() => h.frame({ id: 'pr-2' }))) > 0);
  });

  it('ends each faulty stream with its sentence or skips the part, within its caps', async () => {
    const cam = await camera({ fps: 10 });
    const h = await cameraHarness();
    const tooLarge = 'The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.';
    const notStream = "The camera's answer is not a picture or a picture stream.";
    const cases = [
      ['huge', tooLarge],
      ['unlabelled17', tooLarge],
      ['bigHead', notStream],
      ['longBoundary', notStream],
      ['closeMid', /^The camera did not answer: /],
    ];
    for (const [name, expected] of cases) {
      await h.save('pr-1', `${cam.origin}/fault/${name}`);
      const answer = await firstAnswer(() => h.frame({}));
      if (expected instanceof RegExp) assert.match(answer.err ?? '', expected, name);
      else assert.deepEqual(answer, { err: expected }, name);
    }
    await h.save('pr-1', `${cam.origin}/fault/pngPart`);
    assert.ok(numberOf(await firstAnswer(() => h.frame({}))) > 0, 'the PNG part skipped');
    const status = readFileSync(`/proc/${h.harness.pid}/status`, 'utf8');
    const highWater = Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
    assert.ok(highWater < 64 * 1024 * 1024, `VmHWM ${highWater}`);
  });

  it('tells a camera that stalls, and closes its connection about 10 seconds after the last ask', async () => {
    const cam = await camera({ fps: 10 });
    const h = await cameraHarness();
    await h.save('pr-1', `${cam.origin}/fault/stall`);
    const stalled = await firstAnswer(() => h.frame({}), 30_000);
    assert.equal(stalled.err, 'The camera did not answer: it sent nothing for 10 seconds.');

    await h.save('pr-1', cam.streamUrl);
    await firstAnswer(() => h.frame({}));
    const lastAsked = Date.now();
    while (cam.openConnections() > 0 && Date.now() - lastAsked < 25_000) await new Promise((resolve) => setTimeout(resolve, 200));
    const closedAfter = Date.now() - lastAsked;
    assert.equal(cam.openConnections(), 0);
    assert.ok(closedAfter >= 9_000 && closedAfter <= 12_000, `closed after ${closedAfter} ms`);
  });
});
