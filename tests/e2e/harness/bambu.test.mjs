// Printers in LAN mode through the real router: Debian's mosquitto as the printer for sessions,
// reports and commands, and a misbehaving peer for what a broker never does. Each harness has a
// keyring of its own; every printer is on a loopback address of its own.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, describe, it } from 'node:test';

import { startBroker } from '../support/bambu_broker.mjs';
import { startBambuPeer } from '../support/bambu_peer.mjs';
import { selfSignedCertificate } from '../support/certificates.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { freshHome, startHarness } from './harness.mjs';

const code = '31415926';
const serial = '01S00C000000001';
const codeRefused = "The printer did not accept the access code. Check it on the printer's screen and save it again.";
const tooLarge = 'The printer sent a message larger than 1 MB, so Corvantile closed the connection.';
const malformed = 'The connection to the printer was lost: it sent a malformed message.';

const opened = [];
after(async () => {
  for (const each of opened.splice(0).reverse()) await each.close();
});

async function harness() {
  const home = freshHome();
  const keyring = await startKeyring(home);
  const h = startHarness({ env: home, extraEnv: keyring.env });
  const printer = {
    h,
    saveCode: (url, key = code, id = 'pr-1') => h.call('printer_key_save', { id, url, apiType: 'bambu', key }),
    report: (url, serialNumber = serial, id = 'pr-1') => h.call('bambu_report', { id, url, serial: serialNumber }),
    command: (url, command, serialNumber = serial) => h.call('bambu_command', { id: 'pr-1', url, serial: serialNumber, command }),
    /** Asks for the report until `done(answer)` holds, at most `ms`; answers the last answer. */
    async reportUntil(url, done, ms = 10000) {
      const deadline = Date.now() + ms;
      for (;;) {
        const answer = await printer.report(url);
        if (done(answer) || Date.now() > deadline) return answer;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    },
    close: async () => {
      await h.close();
      keyring.close();
    },
  };
  opened.push(printer);
  return printer;
}

async function broker(options) {
  const started = await startBroker({ code, ...options });
  opened.push(started);
  return started;
}

const report = () => `device/${serial}/report`;
const reported = (answer) => answer.ok !== undefined;
const failed = (answer) => answer.err !== undefined && answer.err !== 'waiting';

function highWater(pid) {
  return Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
}

describe('bambu sessions against a broker', () => {
  it('waits, subscribes, asks for everything, and answers the reports merged', async () => {
    const printer = await broker();
    const h = await harness();
    const requests = await printer.watch(`device/${serial}/request`);
    await h.saveCode(printer.host);
    assert.deepEqual(await h.report(printer.host), { err: 'waiting' });
    assert.deepEqual(JSON.parse(await requests.next()), { pushing: { sequence_id: '0', command: 'pushall' } });

    printer.publish(report(), JSON.stringify({ print: { gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 36, ams: { tray: [1, 2] } } }));
    let answer = await h.reportUntil(printer.host, reported);
    assert.equal(JSON.parse(answer.ok).print.mc_percent, 36);

    // A partial report merges into the kept one; a report that is no JSON object is skipped.
    printer.publish(report(), '[1,2]');
    printer.publish(report(), JSON.stringify({ print: { mc_percent: 37, ams: { tray: [3] } } }));
    answer = await h.reportUntil(printer.host, (a) => reported(a) && JSON.parse(a.ok).print.mc_percent === 37);
    assert.deepEqual(JSON.parse(answer.ok), { print: { gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 37, ams: { tray: [3] } } });
  });

  it('publishes a command exactly as given and refuses one that is no JSON object', async () => {
    const printer = await broker();
    const h = await harness();
    await h.saveCode(printer.host);
    const requests = await printer.watch(`device/${serial}/request`);
    const pause = '{"print":{"sequence_id":"0","command":"pause"}}';
    assert.deepEqual(await h.command(printer.host, pause), { ok: null });
    assert.equal(await requests.next((m) => m.includes('pause')), pause);
    assert.deepEqual(await h.command(printer.host, '[1,'), { err: 'A printer command must be a JSON object.' });
    assert.deepEqual(await h.command(printer.host, '[1]'), { err: 'A printer command must be a JSON object.' });
  });

  it('tells a missing or wrong access code and a serial that would reach other topics', async () => {
    const printer = await broker();
    const h = await harness();
    assert.deepEqual(await h.reportUntil(printer.host, failed), { err: 'No access code is saved for this printer. Add it under Printers.' });
    // A key saved for another address is no access code for this one.
    await h.saveCode(`${printer.host}0`);
    await h.saveCode(printer.host, 'wrong-code');
    assert.deepEqual(await h.reportUntil(printer.host, failed), { err: codeRefused });
    for (const refused of ['A/B', '#', '+', '', 'A\u0001'])
      assert.deepEqual(await h.report(printer.host, refused), { err: "This printer's serial number cannot be used." }, refused);
    // Saving the right code replaces the session at once.
    await h.saveCode(printer.host);
    assert.deepEqual(await h.report(printer.host), { err: 'waiting' });
  });

  it('tells a lost connection, and asks for everything again once the broker is back', async () => {
    const printer = await broker();
    const h = await harness();
    await h.saveCode(printer.host);
    const requests = await printer.watch(`device/${serial}/request`);
    await h.report(printer.host);
    await requests.next();
    printer.publish(report(), '{"print":{"gcode_state":"RUNNING"}}');
    await h.reportUntil(printer.host, reported);

    requests.close();
    await printer.stop();
    const lost = await h.reportUntil(printer.host, failed);
    assert.match(lost.err, /^The connection to the printer was lost: .+\.$/);
    await printer.start();
    const again = await printer.watch(`device/${serial}/request`);
    const started = Date.now();
    assert.match(await again.next(() => true, 10000), /pushall/);
    assert.ok(Date.now() - started < 10000);
  });

  it('closes the connection at a message over 1 MB', async () => {
    const printer = await broker();
    const h = await harness();
    await h.saveCode(printer.host);
    const requests = await printer.watch(`device/${serial}/request`);
    await h.report(printer.host);
    await requests.next();  // connected and subscribed
    printer.publish(report(), Buffer.alloc(2 * 1024 * 1024, 0x20));
    assert.deepEqual(await h.reportUntil(printer.host, failed), { err: tooLarge });
  });

  it('sends nothing to a printer showing another certificate than the one pinned', async () => {
    const first = await broker();
    const h = await harness();
    await h.saveCode(first.host);
    const requests = await first.watch(`device/${serial}/request`);
    await h.report(first.host);
    await requests.next();  // connected: the first certificate is pinned
    await first.close();
    opened.splice(opened.indexOf(first), 1);
    const other = selfSignedCertificate({ hosts: [first.host] });
    const second = await broker({ host: first.host, certificate: other });
    const connectsBefore = (second.log().match(/New client connected/g) ?? []).length;
    // The old session keeps trying the same address and meets the new certificate.
    const refused = await h.reportUntil(first.host, (a) => /different certificate/.test(a.err), 15000);
    assert.match(refused.err, new RegExp(`^The printer at ${first.host.replaceAll('.', '\\.')}:8883 showed a different certificate than before`));
    const clients = (second.log().match(/New client connected/g) ?? []).length;
    assert.equal(clients, connectsBefore);
    other.remove();
  });
});

describe('bambu sessions against a misbehaving printer', () => {
  const cases = [
    ['connack-1', 'The printer refused the connection (code 1).'],
    ['connack-2', 'The printer refused the connection (code 2).'],
    ['connack-3', 'The printer refused the connection (code 3).'],
    ['connack-4', codeRefused],
    ['connack-5', codeRefused],
    ['fifth-length-byte', malformed],
    ['topic-past-end', malformed],
    ['type-f0', malformed],
    ['close-mid-packet', 'The connection to the printer was lost: the printer closed the connection.'],
  ];
  for (const [fault, sentence] of cases) {
    it(`${fault}: tells it within a second`, async () => {
      const peer = await startBambuPeer(fault);
      opened.push(peer);
      const h = await harness();
      await h.saveCode(peer.host);
      await h.report(peer.host);
      const started = Date.now();
      const answer = await h.reportUntil(peer.host, failed, 5000);
      assert.deepEqual(answer, { err: sentence });
      assert.ok(Date.now() - started < 1000, `${Date.now() - started} ms`);
    });
  }

  it('a publish announcing 268,435,455 bytes is refused at its header, the program growing under 2 MiB', async () => {
    const peer = await startBambuPeer('huge');
    opened.push(peer);
    const h = await harness();
    await h.saveCode(peer.host);
    const before = highWater(h.h.pid);
    await h.report(peer.host);
    const answer = await h.reportUntil(peer.host, failed, 5000);
    assert.deepEqual(answer, { err: tooLarge });
    assert.ok(highWater(h.h.pid) - before < 2 * 1024 * 1024, `${highWater(h.h.pid) - before} bytes`);
  });

  it('silence after the CONNACK is "waiting", and a late CONNACK makes the printer unreachable at 10 s', async () => {
    const silent = await startBambuPeer('silent');
    opened.push(silent);
    const h = await harness();
    await h.saveCode(silent.host);
    await h.report(silent.host);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await h.report(silent.host), { err: 'waiting' });

    const late = await startBambuPeer('late-connack');
    opened.push(late);
    await h.saveCode(late.host, code, 'pr-2');
    const started = Date.now();
    await h.report(late.host, serial + '2', 'pr-2');
    let answer;
    for (;;) {
      answer = await h.report(late.host, serial + '2', 'pr-2');
      if (failed(answer) || Date.now() - started > 15000) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(answer, { err: `The printer at ${late.host} could not be reached: it did not answer within 10 seconds.` });
    assert.ok(Date.now() - started >= 9500 && Date.now() - started < 12000, `${Date.now() - started} ms`);
  });
});
