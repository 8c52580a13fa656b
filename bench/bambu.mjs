// Printers in LAN mode through the real router, against Debian's mosquitto and vsftpd on a loopback
// address of their own (vsftpd needs root for its mount namespace):
// - 10,000 reports of 8 KiB published at once: the time until the program's session has merged the
//   last one (bambu_report answers it), beside mosquitto_sub -C 10000 receiving them all;
// - a 100 MiB upload by bambu_upload, beside curl sending the same file to the same ftps:// address
//   at the same TLS 1.2. The harness passes the bytes to the program as base64 text; the time it takes for a call that is
//   refused before connecting is shown and taken off.
// Aims: the reports within 1.5× of mosquitto_sub, the upload within 1.2× of curl.
// Run: bench/run bambu   (or node bench/bambu.mjs)
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { mqttPort, startBroker } from '../tests/e2e/support/bambu_broker.mjs';
import { ftpsPort, startFtpPrinter } from '../tests/e2e/support/bambu_ftp.mjs';
import { startKeyring } from '../tests/e2e/support/keyring.mjs';
import { sized } from './timing.mjs';

const REPORTS = sized(10000, 50);
const REPORT_BYTES = 8 * 1024;
const UPLOAD_BYTES = sized(100, 1) * 1024 * 1024;
const CODE = '24681357';
const SERIAL = '01S00C000000777';
const REPORTS_AIM = 1.5;
const UPLOAD_AIM = 1.2;
const line = (name, text) => console.log(`  ${name.padEnd(46)} ${text}`);
const ms = (value) => `${value.toFixed(0)} ms`;

const home = freshHome();
const keyring = await startKeyring(home);
const broker = await startBroker({ code: CODE });
const ftp = await startFtpPrinter({ code: CODE, host: broker.host });
const harness = startHarness({ env: home, extraEnv: keyring.env });
const printer = { id: 'pr-bench', url: broker.host, serial: SERIAL };
const clientArgs = ['-h', broker.host, '-p', String(mqttPort), '--cafile', broker.certFile, '-u', 'bblp', '-P', CODE];
const topic = `device/${SERIAL}/report`;

/** One report of exactly REPORT_BYTES, numbered. */
function reportLine(sequence) {
  const bare = JSON.stringify({ print: { sequence, mc_percent: sequence % 100, pad: '' } });
  return JSON.stringify({ print: { sequence, mc_percent: sequence % 100, pad: 'x'.repeat(REPORT_BYTES - bare.length) } });
}
const lines = `${Array.from({ length: REPORTS }, (_, sequence) => reportLine(sequence)).join('\n')}\n`;

/** Publishes every report from one mosquitto_pub, a message a line; resolves once it has ended. */
function publishAll() {
  const child = spawn('mosquitto_pub', [...clientArgs, '-t', topic, '-l'], { stdio: ['pipe', 'ignore', 'inherit'] });
  child.stdin.end(lines);
  return new Promise((resolve, reject) => child.on('exit', (status) => (status === 0 ? resolve() : reject(new Error(`mosquitto_pub ended with ${status}`)))));
}

async function mosquittoSubTime() {
  const subscribed = (broker.log().match(/Received SUBSCRIBE/g) ?? []).length;
  const child = spawn('mosquitto_sub', [...clientArgs, '-t', topic, '-C', String(REPORTS)], { stdio: ['ignore', 'ignore', 'inherit'] });
  const ended = new Promise((resolve) => child.on('exit', resolve));
  while ((broker.log().match(/Received SUBSCRIBE/g) ?? []).length === subscribed) await new Promise((resolve) => setTimeout(resolve, 10));
  const started = performance.now();
  await publishAll();
  await ended;
  return performance.now() - started;
}

async function sessionTime() {
  const sequenceNow = async () => {
    const answer = await harness.call('bambu_report', printer);
    return answer.ok === undefined ? null : JSON.parse(answer.ok).print?.sequence;
  };
  // Connected once a first report comes back.
  for (let deadline = Date.now() + 15000; (await sequenceNow()) !== -1; ) {
    if (Date.now() > deadline) throw new Error('the session did not connect within 15 s');
    broker.publish(topic, JSON.stringify({ print: { sequence: -1 } }));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const started = performance.now();
  await publishAll();
  while ((await sequenceNow()) !== REPORTS - 1) {
    if (performance.now() - started > 120000) throw new Error('the last report was not merged within 120 s');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return performance.now() - started;
}

async function uploadTimes() {
  const bytes = randomBytes(UPLOAD_BYTES);
  const headers = (name) => ({ 'x-printer-id': printer.id, 'x-printer-url': encodeURIComponent(printer.url), 'x-file-name': name });
  const passing = performance.now();
  const refused = await harness.callBytes('bambu_upload', bytes, headers(''));
  const passed = performance.now() - passing;
  if (refused.ok !== undefined) throw new Error('an upload with no name was taken');
  const uploading = performance.now();
  const sent = await harness.callBytes('bambu_upload', bytes, headers('bench.gcode.3mf'));
  const program = performance.now() - uploading;
  if (sent.err) throw new Error(`bambu_upload failed: ${sent.err}`);
  rmSync(join(ftp.files, 'bench.gcode.3mf'));

  const file = join(home.HOME, 'curl.gcode.3mf');
  writeFileSync(file, bytes);
  const curling = performance.now();
  execFileSync('curl', ['--silent', '--show-error', '--tls-max', '1.2', '--noproxy', '*', '--cacert', ftp.certFile, '--user', `bblp:${CODE}`, '-T', file, `ftps://${ftp.host}:${ftpsPort}/curl.gcode.3mf`]);
  const curl = performance.now() - curling;
  rmSync(join(ftp.files, 'curl.gcode.3mf'));
  rmSync(file);
  return { program, passed, curl };
}

try {
  const saved = await harness.call('printer_key_save', { id: printer.id, url: printer.url, apiType: 'bambu', key: CODE });
  if (saved.err) throw new Error(`the access code was not saved: ${saved.err}`);
  console.log(`printers in LAN mode at ${broker.host}`);
  const sub = await mosquittoSubTime();
  const session = await sessionTime();
  const rate = (time) => `${((REPORTS / time) * 1000).toFixed(0)} reports/s`;
  line(`${REPORTS} reports of 8 KiB, mosquitto_sub -C ${REPORTS}`, `${ms(sub)} (${rate(sub)})`);
  line(`the same, merged by the program's session`, `${ms(session)} (${rate(session)}), ${(session / sub).toFixed(2)}× (aim ≤ ${REPORTS_AIM}×)`);

  const { program, passed, curl } = await uploadTimes();
  const mib = UPLOAD_BYTES / 1024 / 1024;
  line(`${mib} MiB to ftps://, curl`, ms(curl));
  line(`the same by bambu_upload`, `${ms(program)}, the harness passing the bytes ${ms(passed)} of it`);
  line(`bambu_upload less the harness's passing`, `${ms(program - passed)}, ${((program - passed) / curl).toFixed(2)}× curl (aim ≤ ${UPLOAD_AIM}×)`);
} finally {
  await harness.close();
  await ftp.close();
  await broker.close();
  keyring.close();
}
