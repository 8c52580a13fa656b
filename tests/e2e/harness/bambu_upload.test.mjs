// Uploads to printers in LAN mode through the real router, to Debian's vsftpd in a mount
// namespace of its own: the file's bytes under its plain name, and each way it can fail.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { after, describe, it } from 'node:test';

import { startFtpPrinter } from '../support/bambu_ftp.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { freshHome, startHarness } from './harness.mjs';

const code = '27182818';
const codeRefused = "The printer did not accept the access code. Check it on the printer's screen and save it again.";

const opened = [];
after(async () => {
  for (const each of opened.splice(0).reverse()) await each.close();
});

async function uploader() {
  const home = freshHome();
  const keyring = await startKeyring(home);
  const h = startHarness({ env: home, extraEnv: keyring.env });
  const opener = {
    saveCode: (url, key = code) => h.call('printer_key_save', { id: 'pr-1', url, apiType: 'bambu', key }),
    upload: (url, bytes, name) =>
      h.callBytes('bambu_upload', bytes, { 'x-printer-id': 'pr-1', 'x-printer-url': encodeURIComponent(url), 'x-file-name': name }),
    h,
    close: async () => {
      await h.close();
      keyring.close();
    },
  };
  opened.push(opener);
  return opener;
}

async function printer(options) {
  const started = await startFtpPrinter({ code, ...options });
  opened.push(started);
  return started;
}

describe('bambu_upload', () => {
  it('stores the bytes whole under the plain name, and refuses a JSON body or a name that is no name', async () => {
    const ftp = await printer();
    const u = await uploader();
    await u.saveCode(ftp.host);
    const bytes = randomBytes(3 * 1024 * 1024);
    assert.deepEqual(await u.upload(ftp.host, bytes, '..%2Fa%20b.gcode.3mf'), { ok: null });
    assert.deepEqual(ftp.names(), ['a b.gcode.3mf']);
    assert.ok(ftp.received('a b.gcode.3mf').equals(bytes));
    assert.ok(!ftp.log().includes(code), 'the access code is in the server log');

    assert.deepEqual(await u.h.call('bambu_upload', { id: 'pr-1' }), { err: "expected the file's bytes" });
    for (const name of ['', '.', '..', 'dir%2F..', 'dir%5C'])
      assert.deepEqual(await u.upload(ftp.host, bytes, name), { err: 'The file has no name to store it under on the printer.' }, name);
  });

  it('stores small files whole too, one after another', async () => {
    // A file the sockets' buffers hold is written before the data connection closes: a reset at its
    // close (TLS 1.3's unread session tickets) lost the end of most of these.
    const ftp = await printer();
    const u = await uploader();
    await u.saveCode(ftp.host);
    for (let at = 0; at < 10; at += 1) {
      const bytes = randomBytes(256 * 1024);
      assert.deepEqual(await u.upload(ftp.host, bytes, `small-${at}.gcode.3mf`), { ok: null }, `upload ${at}`);
      assert.ok(ftp.received(`small-${at}.gcode.3mf`).equals(bytes), `upload ${at} whole`);
    }
  });

  it('tells a wrong access code, and none saved for this address', async () => {
    const ftp = await printer();
    const u = await uploader();
    assert.deepEqual(await u.upload(ftp.host, Buffer.from('x'), 'a.gcode.3mf'), { err: 'No access code is saved for this printer. Add it under Printers.' });
    await u.saveCode(ftp.host, 'wrong-code');
    assert.deepEqual(await u.upload(ftp.host, Buffer.from('x'), 'a.gcode.3mf'), { err: codeRefused });
    assert.deepEqual(ftp.names(), []);
  });

  it('sends no login to a printer showing another certificate than the one pinned', async () => {
    const ftp = await printer();
    const u = await uploader();
    await u.saveCode(ftp.host);
    assert.deepEqual(await u.upload(ftp.host, Buffer.from('first'), 'first.gcode.3mf'), { ok: null });
    await ftp.restart({ newCertificate: true });
    const logins = (ftp.log().match(/"USER /g) ?? []).length;
    const answer = await u.upload(ftp.host, Buffer.from('second'), 'second.gcode.3mf');
    assert.match(answer.err, new RegExp(`^The printer at ${ftp.host.replaceAll('.', '\\.')}:990 showed a different certificate than before`));
    assert.equal((ftp.log().match(/"USER /g) ?? []).length, logins);
    assert.deepEqual(ftp.names(), ['first.gcode.3mf']);
  });

  it('fails an upload slower than 1 KB a second for 30 seconds, and one the printer dropped at once', async () => {
    const ftp = await printer({ maxRate: 500 });
    const u = await uploader();
    await u.saveCode(ftp.host);
    let started = Date.now();
    // More than the sockets' buffers hold, so the rate shows.
    const slow = await u.upload(ftp.host, randomBytes(16 * 1024 * 1024), 'slow.gcode.3mf');
    const took = Date.now() - started;
    assert.deepEqual(slow, { err: 'The printer did not take the file: it took less than 1 KB a second for 30 seconds.' });
    assert.ok(took >= 29000 && took < 45000, `${took} ms`);

    await ftp.restart({ rate: 200000 });
    started = Date.now();
    const upload = u.upload(ftp.host, randomBytes(20 * 1024 * 1024), 'killed.gcode.3mf');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await ftp.kill();
    const killedAt = Date.now();
    const killed = await upload;
    assert.match(killed.err, /^The printer did not take the file: .+\.$/);
    assert.ok(Date.now() - killedAt < 5000, `${Date.now() - killedAt} ms after the kill`);
  });
});
