// Printers in LAN mode through the real router, against Debian's mosquitto and vsftpd on a loopback
// address of their own (vsftpd needs root for its mount namespace):
// - 10,000 reports of 8 KiB published at once: the time until the program's session has merged the
//   last one (bambu_report answers it), beside mosquitto_sub -C 10000 receiving them all;
// - a 100 MiB upload by bambu_upload, beside curl sending the same file to the same ftps:// address
//   at the same TLS 1.2, each as vsftpd's log times it (the harness passes the program its bytes as
//   base64 text, which the whole call's time also holds). On a busy machine the server's time for
//   one upload differs by up to 40 % between two curl runs back to back, so one pair decides
//   nothing: the two go in turns, seven pairs with each side first in every other one, and the
//   median of the pairs' ratios is the figure.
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
import { median, sized } from './timing.mjs';

const REPORTS = sized(10000, 50);
const REPORT_BYTES = 8 * 1024;
const UPLOAD_BYTES = sized(100, 1) * 1024 * 1024;
const UPLOAD_PAIRS = sized(7, 1);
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

/** How long vsftpd took to take the file `name`, by its own log ("OK UPLOAD: …, N bytes, R Kbyte/sec"). */
function serverTime(name) {
  const line = ftp.log().split('\n').findLast((each) => each.includes('OK UPLOAD') && each.includes(`/${name}"`));
  const [, bytes, rate] = line?.match(/(\d+) bytes, ([\d.]+)Kbyte\/sec/) ?? [];
  if (!rate) throw new Error(`vsftpd logged no upload of ${name}`);
  return (Number(bytes) / 1024 / Number(rate)) * 1000;
}

/** One upload by the program and one by curl, in the order asked; each as vsftpd timed it. */
async function uploadPair(bytes, file, curlFirst) {
  const headers = { 'x-printer-id': printer.id, 'x-printer-url': encodeURIComponent(printer.url), 'x-file-name': 'bench.gcode.3mf' };
  const byProgram = async () => {
    const uploading = performance.now();
    const sent = await harness.callBytes('bambu_upload', bytes, headers);
    const whole = performance.now() - uploading;
    if (sent.err) throw new Error(`bambu_upload failed: ${sent.err}`);
    const server = serverTime('bench.gcode.3mf');
    rmSync(join(ftp.files, 'bench.gcode.3mf'));
    return { whole, server };
  };
  const byCurl = () => {
    const curling = performance.now();
    execFileSync('curl', ['--silent', '--show-error', '--tls-max', '1.2', '--noproxy', '*', '--cacert', ftp.certFile, '--user', `bblp:${CODE}`, '-T', file, `ftps://${ftp.host}:${ftpsPort}/curl.gcode.3mf`]);
    const whole = performance.now() - curling;
    const server = serverTime('curl.gcode.3mf');
    rmSync(join(ftp.files, 'curl.gcode.3mf'));
    return { whole, server };
  };
  if (curlFirst) {
    const curl = byCurl();
    return { curl, program: await byProgram() };
  }
  const program = await byProgram();
  return { program, curl: byCurl() };
}

async function uploadTimes() {
  const bytes = randomBytes(UPLOAD_BYTES);
  const file = join(home.HOME, 'curl.gcode.3mf');
  writeFileSync(file, bytes);
  const pairs = [];
  for (let pair = 0; pair < UPLOAD_PAIRS; pair += 1) pairs.push(await uploadPair(bytes, file, pair % 2 === 1));
  rmSync(file);
  return pairs;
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

  const pairs = await uploadTimes();
  const mib = UPLOAD_BYTES / 1024 / 1024;
  const spread = (side) => {
    const times = pairs.map((each) => each[side].server);
    return `${ms(median(times))} median (${ms(Math.min(...times))}–${ms(Math.max(...times))})`;
  };
  const ratios = pairs.map(({ program, curl }) => program.server / curl.server);
  line(`${mib} MiB to ftps://, curl, as vsftpd timed it`, `${spread('curl')} (${ms(median(pairs.map((each) => each.curl.whole)))} the whole run)`);
  line(`the same by bambu_upload`, spread('program'));
  line(`bambu_upload against curl, pair by pair`, `${ratios.map((ratio) => `${ratio.toFixed(2)}×`).join(' ')}`);
  line(`the median pair`, `${median(ratios).toFixed(2)}× curl (aim ≤ ${UPLOAD_AIM}×)`);
  line(`bambu_upload's whole call through the harness`, `${ms(median(pairs.map((each) => each.program.whole)))} median (its bytes go in as base64 text)`);
} finally {
  await harness.close();
  await ftp.close();
  await broker.close();
  keyring.close();
}
