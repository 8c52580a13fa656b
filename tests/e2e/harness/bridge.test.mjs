import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startHarness } from './harness.mjs';

test('the harness answers commands through the real router', async () => {
  const harness = startHarness();
  assert.deepEqual(await harness.call('updates_enabled'), { ok: true });
  assert.equal((await harness.call('app_facts')).ok.version, '0.6.2');
  assert.deepEqual(await harness.call('Library_info'), { err: 'Command Library_info not found' });
  assert.equal(await harness.close(), 0);
});

test('the harness answers built-ins and encoded names as the window does', async () => {
  const harness = startHarness();
  const cases = [
    ['plugin:window|set_title', { value: 'x' }, { err: 'Command plugin:window|set_title not allowed by ACL' }],
    ['plugin%3Awindow%7Ctitle', {}, { err: 'Command plugin:window|title not found' }],
    ['updates%5Fenabled', {}, { ok: true }],
    ['plugin%3Aevent%7Cemit', { event: 'heard', payload: [1] }, { ok: null }],
  ];
  for (const [cmd, args, expected] of cases) assert.deepEqual(await harness.call(cmd, args), expected, cmd);
  assert.deepEqual((await harness.nextEvent('heard')).payload, [1]);
  assert.equal(await harness.close(), 0);
});

test('the harness answers a malformed line with an error and goes on', async () => {
  const harness = startHarness();
  const lines = [
    [{ cmd: 5 }, { err: "the harness line's cmd is not a text" }],
    [{ cmd: 'library_write_bytes', body_base64: 'A$B=' }, { err: "the harness line's body_base64 is not base64" }],
    [{ cmd: 'library_write_bytes', body_base64: 'QUJD=' }, { err: "the harness line's body_base64 is not base64" }],
    [{ cmd: 'library_write_bytes', body_base64: 7 }, { err: "the harness line's body_base64 is not base64" }],
    [{ cmd: 'updates_enabled', headers: { 'x-corvantile-key': 'guessed' } }, { err: "This call did not come from Corvantile's own page." }],
  ];
  for (const [line, expected] of lines) assert.deepEqual(await harness.request(line), expected, JSON.stringify(line));
  assert.deepEqual(await harness.call('updates_enabled'), { ok: true });
  assert.equal(await harness.close(), 0);
});

test('calls that overlap each get their own answer, whatever order the answers come in', async () => {
  const harness = startHarness();
  const calls = [];
  for (let i = 0; i < 30; i += 1) {
    calls.push([['library_info', {}], (answer) => assert.equal(answer.ok.folder, null)]);
    calls.push([['updates_enabled', {}], (answer) => assert.deepEqual(answer, { ok: true })]);
    calls.push([['library_read_text', { path: `items/${i}.json` }], (answer) => assert.equal(answer.err, 'No library folder has been chosen.')]);
    calls.push([[`nothing_${i}`, {}], (answer) => assert.deepEqual(answer, { err: `Command nothing_${i} not found` })]);
  }
  const answers = await Promise.all(calls.map(([[cmd, args]]) => harness.call(cmd, args)));
  answers.forEach((answer, at) => calls[at][1](answer));
  assert.equal(await harness.close(), 0);
});
