// Feedback sent to a test service over HTTPS, byte for byte as the service reads it, and the
// diagnostics report saved through the scripted save dialog.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { certificateAuthority } from '../support/certificates.mjs';
import { startTestServer } from '../support/test_server.mjs';
import { freshHome, startHarness } from './harness.mjs';

const tooLong = 'The message is too long. Shorten it and try again.';
const unreachable = 'Corvantile could not reach the feedback service. Check your connection; your text is still here.';
const clientKey = 'corvantile_test_client_1';
const app = 'Corvantile 0.6.2 · Linux x86_64 · WebView unknown';

let authority, server;

before(async () => {
  authority = certificateAuthority();
  server = await startTestServer({ tls: authority.issue(), routes: { 'POST /feedback': { status: 200 } } });
});

after(() => server?.close());

async function send(message, replyTo = '', appLine = app) {
  const harness = startHarness({ extraEnv: { CORVANTILE_TEST_FEEDBACK_URL: server.url('/feedback'), CORVANTILE_TEST_CA: authority.certFile } });
  const started = Date.now();
  const answer = await harness.call('feedback_send', { message, replyTo, app: appLine });
  const ms = Date.now() - started;
  await harness.close();
  return { answer, ms, log: harness.log() };
}

describe('feedback_send', () => {
  it('posts a body of 20,000 bytes as it is, with the client key, and refuses one byte more unsent', async () => {
    const overhead = Buffer.byteLength(JSON.stringify({ app, message: '', replyTo: 'me@example.org' }));
    const message = 'é'.repeat(100) + 'x'.repeat(20000 - overhead - 200);
    const before = server.requests.length;
    const { answer, log } = await send(message, 'me@example.org');
    assert.deepEqual(answer, { ok: 200 });
    const [request] = server.requests.slice(before);
    assert.equal(request.body.length, 20000);
    assert.equal(request.body.toString(), JSON.stringify({ app, message, replyTo: 'me@example.org' }));
    assert.equal(request.method, 'POST');
    assert.equal(request.headers['x-corvantile-client'], clientKey);
    assert.equal(request.headers['content-type'], 'application/json');
    assert.equal(request.headers.expect, undefined);
    assert.ok(!log.includes(clientKey) && !log.includes(server.origin));

    assert.deepEqual((await send(message + 'x', 'me@example.org')).answer, { err: tooLong });
    assert.equal(server.requests.length, before + 1);
  });

  it('trims Unicode white space from the message and the reply address, never from the app line', async () => {
    const before = server.requests.length;
    await send('\u3000\u00a0\n  It crashed.\n\tTwice \u0001\n\u00a0\u3000', ' \u00a0me@example.org\n', ' Corvantile 0.6.2 ');
    const body = server.requests[before].body.toString();
    assert.equal(body, '{"app":" Corvantile 0.6.2 ","message":"It crashed.\\n\\tTwice \\u0001","replyTo":"me@example.org"}');
  });

  for (const status of [200, 429, 500, 301]) {
    it(`answers the service's status ${status} as a number`, async () => {
      server.route('POST /feedback', status === 301 ? { status, redirect: server.url('/elsewhere') } : { status, body: 'x'.repeat(1 << 20) });
      const before = server.requests.length;
      assert.deepEqual((await send('Hello there')).answer, { ok: status });
      assert.deepEqual(server.requests.slice(before).map((request) => request.path), ['/feedback']);
      server.route('POST /feedback', { status: 200 });
    });
  }

  it('gives up on a service that never answers after 20 seconds', async () => {
    server.route('POST /feedback', { stall: true });
    const { answer, ms, log } = await send('Hello there');
    server.route('POST /feedback', { status: 200 });
    assert.deepEqual(answer, { err: unreachable });
    assert.ok(ms >= 20000 && ms < 25000, `${ms} ms`);
    assert.ok(!log.includes(clientKey) && !log.includes(server.origin));
  });
});

describe('diagnostics_save', () => {
  const report = 'Corvantile diagnostics\nGenerated: 2025-01-02T03:04:05.000Z\n\u2039path\u203a\n';

  async function save(answerPath, { env = freshHome() } = {}) {
    const harness = startHarness({ env, dialogs: [answerPath] });
    const answer = await harness.call('diagnostics_save', { text: report, suggested: 'corvantile-diagnostics-2025-01-02.txt' });
    await harness.close();
    return { answer, dialogs: harness.dialogs };
  }

  it('shows the save dialog and answers null when it is cancelled', async () => {
    const { answer, dialogs } = await save(null);
    assert.deepEqual(answer, { ok: null });
    assert.deepEqual(dialogs, [{ kind: 'save', title: 'Save the diagnostics report', suggested: 'corvantile-diagnostics-2025-01-02.txt',
      filters: [{ name: 'Text', extensions: ['txt'] }] }]);
  });

  it('writes the text as it is, replacing a file of that name, and answers the name', async () => {
    const env = freshHome();
    const target = join(env.HOME, 'report.txt');
    writeFileSync(target, 'an older report that was longer than this one is');
    assert.deepEqual((await save(target, { env })).answer, { ok: 'report.txt' });
    assert.equal(readFileSync(target, 'utf8'), report);
    const typed = join(env.HOME, 'typed');
    assert.deepEqual((await save(typed, { env })).answer, { ok: 'typed.txt' });
    assert.equal(readFileSync(`${typed}.txt`, 'utf8'), report);
    assert.deepEqual(readdirSync(env.HOME).filter((name) => name.endsWith('.tmp')), []);
  });

  it('says why a folder chosen in its place could not be written', async () => {
    const env = freshHome();
    const folder = join(env.HOME, 'reports.txt');
    mkdirSync(folder);
    const { answer } = await save(folder, { env });
    assert.match(answer.err, /^The report could not be saved: .+/);
    assert.deepEqual(readdirSync(env.HOME).filter((name) => name.endsWith('.tmp')), []);
  });
});
