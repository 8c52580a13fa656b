// The update commands against a test feed over HTTPS: what the check answers for each record, and
// installations through a copy of the harness in a marked install folder, which only a good package
// replaces and every failure leaves byte for byte as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { certificateAuthority } from '../support/certificates.mjs';
import { closedOrigin, startTestServer } from '../support/test_server.mjs';
import {
  feedRecord,
  installedCopy,
  packageEntries,
  signature,
  signingKeys,
  snapshot,
  withEditedComment,
  zipPackage,
} from '../support/update_packages.mjs';
import { freshHome, harnessPath, startHarness } from './harness.mjs';

const unreachable = 'Corvantile could not reach its update site. Try again later.';
const notInstalled = 'The update could not be downloaded or did not pass its signature check. Nothing was changed.';
const feedPath = '/updates/linux.json';

let authority, server, foreign, keys, otherKeys;

before(async () => {
  authority = certificateAuthority();
  server = await startTestServer({ tls: authority.issue() });
  // A server whose certificate no authority the program trusts has signed.
  const stranger = certificateAuthority({ name: 'Someone Else' });
  foreign = await startTestServer({ tls: stranger.issue(), routes: { [feedPath]: { status: 204 } } });
  keys = signingKeys();
  otherKeys = signingKeys();
});

after(async () => {
  await server?.close();
  await foreign?.close();
});

function settings({ feed = server.url(feedPath), pubkey = keys.publicBase64 } = {}) {
  return { CORVANTILE_TEST_UPDATE_FEED: feed, CORVANTILE_TEST_UPDATE_PUBKEY: pubkey, CORVANTILE_TEST_CA: authority.certFile };
}

async function callOnce(command, { extraEnv = settings(), ...options } = {}) {
  const harness = startHarness({ extraEnv, ...options });
  const answer = await harness.call(command);
  await harness.close();
  return { answer, harness };
}

/** Serves a package of `entries` signed by `signer` under a fresh path and offers it as 0.6.3. */
function offer(entries, { signer = keys, sign = (bytes) => signature(bytes, signer), bytes = zipPackage(entries), reply } = {}) {
  const path = `/packages/${Math.random().toString(36).slice(2)}.zip`;
  server.route(path, reply ?? { body: bytes });
  server.route(feedPath, { body: feedRecord({ version: '0.6.3', notes: 'Faster.', url: server.url(path), signature: sign(bytes) }) });
  return path;
}

function cacheLeftovers(env) {
  const cache = join(env.XDG_CACHE_HOME, 'app.corvantile.desktop');
  return existsSync(cache) ? readdirSync(cache).filter((name) => name.startsWith('update-')) : [];
}

describe('update_check', () => {
  const offered = (version, notes) => {
    const bytes = zipPackage(packageEntries(version));
    return { body: feedRecord({ version, notes, url: server.url('/p.zip'), signature: signature(bytes, keys) }) };
  };
  const cases = [
    ['204', () => ({ status: 204 }), null],
    ['the running version', () => ({ body: feedRecord({ version: '0.6.2', url: 'https://127.0.0.1/p.zip', signature: 'x' }) }), null],
    ['an older version', () => ({ body: feedRecord({ version: '0.6.1' }) }), null],
    ['no package for Linux', () => ({ body: JSON.stringify({ version: '0.6.3', platforms: { 'windows-x86_64': {} } }) }), null],
    ['notes with a line break', () => offered('0.6.3', 'a\nb'), { version: '0.6.3', notes: 'a\nb' }],
    ['no notes', () => offered('0.6.3'), { version: '0.6.3', notes: null }],
    ['a pre-release of the next version', () => offered('0.6.3-rc.1'), { version: '0.6.3-rc.1', notes: null }],
  ];
  for (const [name, reply, expected] of cases) {
    it(`answers ${JSON.stringify(expected)} for ${name}`, async () => {
      server.route(feedPath, reply());
      const { answer } = await callOnce('update_check');
      assert.deepEqual(answer, { ok: expected });
    });
  }

  const failures = [
    ['a status of 500', () => server.route(feedPath, { status: 500, body: '{}' })],
    ['a body that is not JSON', () => server.route(feedPath, { body: '{"version":' })],
    ['a version with a "v"', () => server.route(feedPath, { body: feedRecord({ version: 'v0.6.3', url: server.url('/p.zip'), signature: 'x' }) })],
    ['a package address that is not https', () =>
      server.route(feedPath, { body: feedRecord({ version: '0.6.3', url: 'http://127.0.0.1/p.zip', signature: signature(Buffer.from('x'), keys) }) })],
    ['a signature that is no minisign signature', () =>
      server.route(feedPath, { body: feedRecord({ version: '0.6.3', url: server.url('/p.zip'), signature: Buffer.from('not one').toString('base64') }) })],
    ['a redirect to an http address', () => server.route(feedPath, { redirect: `http://127.0.0.1:1${feedPath}` })],
    ['an answer past 1 MiB', () => server.route(feedPath, { body: JSON.stringify({ version: '0.6.3', notes: 'x'.repeat((1 << 20) + 1) }) })],
  ];
  for (const [name, arrange] of failures) {
    it(`answers the update-site text for ${name}, from both commands`, async () => {
      arrange();
      assert.deepEqual((await callOnce('update_check')).answer, { err: unreachable });
      assert.deepEqual((await callOnce('update_install')).answer, { err: unreachable });
    });
  }

  it('follows a redirect to another https address', async () => {
    server.route('/moved.json', { status: 204 });
    server.route(feedPath, { redirect: server.url('/moved.json'), status: 301 });
    assert.deepEqual((await callOnce('update_check')).answer, { ok: null });
  });

  it('answers the update-site text for a certificate of a foreign authority and for a closed port', async () => {
    assert.deepEqual((await callOnce('update_check', { extraEnv: settings({ feed: foreign.url(feedPath) }) })).answer, { err: unreachable });
    const closed = await closedOrigin();
    assert.deepEqual((await callOnce('update_check', { extraEnv: settings({ feed: closed + feedPath }) })).answer, { err: unreachable });
  });

  it("answers the build's own sentence for each faulty setting, and the key reaches no log", async () => {
    const cases = [
      [{ CORVANTILE_TEST_CA: authority.certFile }, 'This build has no update address.'],
      [settings({ feed: `http://127.0.0.1:1${feedPath}` }), "This build's update address is not an https address."],
      [settings({ pubkey: Buffer.from('untrusted comment: no key\nRWQ\n').toString('base64') }), "This build's update key is not a minisign public key."],
    ];
    for (const [extraEnv, text] of cases) {
      for (const command of ['update_check', 'update_install']) {
        const { answer, harness } = await callOnce(command, { extraEnv });
        assert.deepEqual(answer, { err: text }, command);
        assert.ok(!harness.log().includes(keys.publicBase64));
      }
    }
  });
});

describe('update_install', () => {
  function install(copy, { env = freshHome(), wrapper } = {}) {
    return callOnce('update_install', { program: copy.program, env, wrapper });
  }

  it('replaces the marked folder with exactly the package and names its program to start', async () => {
    const entries = packageEntries('0.6.3');
    offer(entries);
    const copy = installedCopy(harnessPath, { name: 'command-harness' });
    const env = freshHome();
    const harness = startHarness({ program: copy.program, env, extraEnv: settings() });
    const answered = harness.call('update_install');
    assert.equal(await harness.exited, 0);
    assert.equal(harness.restarted, join(copy.folder, 'corvantile'));
    assert.equal(await Promise.race([answered, new Promise((resolve) => setTimeout(() => resolve('none'), 100))]), 'none');

    assert.deepEqual(Object.keys(snapshot(copy.folder)), ['THIRD-PARTY-NOTICES.txt', 'corvantile', 'corvantile.install', 'occt', 'occt/occt-import-js.js']);
    const modes = Object.fromEntries(Object.entries(snapshot(copy.folder)).map(([path, { mode }]) => [path, mode]));
    assert.deepEqual(modes, { 'THIRD-PARTY-NOTICES.txt': '100644', corvantile: '100755', 'corvantile.install': '100644', occt: '40755', 'occt/occt-import-js.js': '100644' });
    assert.equal(readFileSync(join(copy.folder, 'corvantile.install'), 'utf8'), '0.6.3\n');
    assert.deepEqual(readdirSync(copy.parent), ['app']);
    assert.deepEqual(cacheLeftovers(env), []);
    const record = join(env.HOME, 'stub-record');
    execFileSync(harness.restarted, { env: { ...process.env, CORVANTILE_STUB_RECORD: record } });
    assert.equal(readFileSync(record, 'utf8'), 'started with 0 arguments: \n');
  });

  it('answers that there is no newer version any more, without asking for a package', async () => {
    server.route(feedPath, { body: feedRecord({ version: '0.6.2', url: server.url('/never.zip'), signature: 'x' }) });
    const before = server.requests.length;
    const copy = installedCopy(harnessPath, { name: 'command-harness' });
    const { answer } = await install(copy);
    assert.deepEqual(answer, { err: 'There is no newer version any more.' });
    assert.deepEqual(server.requests.slice(before).map((request) => request.path), [feedPath]);
  });

  const good = () => packageEntries('0.6.3');
  const without = (name) => good().filter((entry) => entry.name !== name);
  const failures = [
    ['a package signed with another key', () => offer(good(), { signer: otherKeys })],
    ['a package with one byte flipped', () => {
      const bytes = zipPackage(good());
      const signed = signature(bytes, keys);
      const flipped = Buffer.from(bytes);
      flipped[40] ^= 1;
      offer([], { bytes: flipped, sign: () => signed });
    }],
    ['a signature whose trusted comment was edited', () => offer(good(), { sign: (bytes) => withEditedComment(signature(bytes, keys), 'version 9.9.9') })],
    ['a download cut short', () => {
      const bytes = zipPackage(good());
      offer([], { bytes, reply: { body: bytes, cutShort: bytes.length - 10 } });
    }],
    ['a package address answering 404', () => offer(good(), { reply: { status: 404, body: 'gone' } })],
    ['a member named ../x', () => offer([...good(), { name: '../x', data: 'outside' }])],
    ['a member that is a link', () => offer([...good(), { name: 'occt/engine', data: '/etc/passwd', mode: 0o120777 }])],
    ['a package without the program', () => offer(without('corvantile'))],
    ['a package without the mark', () => offer(without('corvantile.install'))],
    ['a package whose mark names another version', () => offer([...without('corvantile.install'), { name: 'corvantile.install', data: '0.6.0\n' }])],
  ];
  for (const [name, arrange] of failures) {
    it(`leaves the install folder as it was for ${name}`, async () => {
      arrange();
      const copy = installedCopy(harnessPath, { name: 'command-harness' });
      const before = snapshot(copy.folder);
      const env = freshHome();
      const { answer, harness } = await install(copy, { env });
      assert.deepEqual(answer, { err: notInstalled });
      assert.deepEqual(snapshot(copy.folder), before);
      assert.deepEqual(readdirSync(copy.parent), ['app']);
      assert.deepEqual(cacheLeftovers(env), []);
      assert.equal(harness.restarted, null);
    });
  }

  it('runs one installation at a time: a second call waits for the first to end', async () => {
    const path = offer(good(), { signer: otherKeys });
    const copy = installedCopy(harnessPath, { name: 'command-harness' });
    const harness = startHarness({ program: copy.program, extraEnv: settings() });
    const before = server.requests.length;
    const answers = await Promise.all([harness.call('update_install'), harness.call('update_install')]);
    await harness.close();
    assert.deepEqual(answers, [{ err: notInstalled }, { err: notInstalled }]);
    assert.deepEqual(server.requests.slice(before).map((request) => request.path), [feedPath, path, feedPath, path]);
  });

  it('replaces no folder without the install mark, and none whose parent takes no new folder', async () => {
    offer(good());
    const before = server.requests.length;
    const unmarked = installedCopy(harnessPath, { name: 'command-harness', mark: false });
    const unmarkedBefore = snapshot(unmarked.folder);
    assert.deepEqual((await install(unmarked)).answer, { err: notInstalled });
    assert.deepEqual(snapshot(unmarked.folder), unmarkedBefore);

    // Root writes anywhere; without its power over permissions a folder of mode 0555 takes nothing.
    const locked = installedCopy(harnessPath, { name: 'command-harness' });
    execFileSync('chmod', ['555', locked.parent]);
    const lockedBefore = snapshot(locked.folder);
    const wrapper = ['setpriv', '--bounding-set=-dac_override,-dac_read_search,-fowner', '--inh-caps=-all', '--'];
    assert.deepEqual((await install(locked, { wrapper })).answer, { err: notInstalled });
    execFileSync('chmod', ['755', locked.parent]);
    assert.deepEqual(snapshot(locked.folder), lockedBefore);
    assert.deepEqual(readdirSync(locked.parent), ['app']);
    // Neither asked for the package.
    assert.ok(server.requests.slice(before).every((request) => request.path === feedPath));
  });
});
