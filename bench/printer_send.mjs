// A model's 200 MiB G-code sent from the real window's "Send to Printer" to a Moonraker test printer
// on a loopback address, from the click to the line that says it arrived, beside `curl
// --data-binary` of the same file to the same printer; and how far the program's memory high-water
// mark (VmHWM) rose with it, beside the file's size, for the program and for its web process.
// Aims: within 1.3× of curl; each process's growth under 2× the file.
// Run with bench/run printer-send (it needs Xvfb and a session bus), or:  node bench/printer_send.mjs
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { openModelCard, pressButton, waitText } from '../tests/e2e/desktop/controls.mjs';
import { freshHome, startDesktop, waitFor } from '../tests/e2e/desktop/driver.mjs';
import { writeSettings } from '../tests/e2e/harness/page.mjs';
import { startKeyring } from '../tests/e2e/support/keyring.mjs';
import { daysAgo, stampOf, writeBlob, writeMarker, writeRecord } from '../tests/e2e/support/libraryFolder.mjs';
import { startPrinterServer } from '../tests/e2e/support/printer_server.mjs';
import { memoryOf, webProcessOf } from './processes.mjs';
import { median, sized, timed } from './timing.mjs';

// The test printer answers from this process, so curl runs without blocking it.
const run = promisify(execFile);
const SIZE = (Number(process.env.CORVANTILE_BENCH_MIB) || sized(200, 1)) << 20;
const RUNS = sized(3, 1);
const TIME_AIM = 1.3;
const GROWTH_AIM = 2;
const STAMP = stampOf('benchPC1');
const PANEL = '[data-testid="send-to-printer"]';

/** G-code lines up to `size` bytes. */
function gcodeOf(size) {
  const line = Buffer.from('G1 X101.250 Y87.500 E0.04218 F1800 ; perimeter\n');
  const bytes = Buffer.alloc(size);
  for (let at = 0; at < size; at += line.length) line.copy(bytes, at, 0, Math.min(line.length, size - at));
  return bytes;
}

const highWater = (pid) => memoryOf(pid, 'VmHWM');

const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
const line = (name, text) => console.log(`  ${name.padEnd(44)} ${text}`);

const env = freshHome();
const keyring = await startKeyring(env);
const shelf = await startPrinterServer({ type: 'moonraker' });
const library = join(env.HOME, 'Corvantile Library');
const gcode = gcodeOf(SIZE);
const file = join(env.HOME, 'cube.gcode');
writeFileSync(file, gcode);
writeMarker(library, 'bench-printer-send');
writeRecord(library, 'item', 'cube', { ...writeBlob(library, 'cube.gcode', gcode), displayName: 'Cube', importedAt: daysAgo(1), category: 'Test Prints', tags: [] }, STAMP);
writeRecord(library, 'printer', 'pr-shelf', { name: 'Shelf', apiType: 'moonraker', url: shelf.origin, createdAt: daysAgo(2) }, STAMP);
writeSettings(env, { libraryFolder: library, deviceId: 'benchPC1' });

/** Forgets what the printer took, so that its log does not hold every run's file. */
function clearPrinter() {
  shelf.requests.length = 0;
  shelf.uploads.length = 0;
}

const desktop = await startDesktop({ env, extraEnv: keyring.env });
try {
  await openModelCard(desktop, 'Cube');
  await waitText(desktop, `${PANEL} button`, (text) => text === 'Send', 'Send to Printer');
  // The page reads the file's tool paths for its layer view first; the figures start after that.
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="layer-label"]')?.textContent.startsWith('Layer')), {
    timeoutMs: 120_000,
    message: 'the layer view',
  });
  const program = desktop.pid();
  const web = webProcessOf(program);
  const before = { program: highWater(program), web: highWater(web) };

  const windowTimes = [];
  for (let attempt = 0; attempt < RUNS; attempt += 1) {
    clearPrinter();
    const { ms } = await timed(async () => {
      await pressButton(desktop, 'Send', PANEL);
      await waitFor(() => desktop.executeScript((panel) => document.querySelector(`${panel} [role="status"], ${panel} [role="alert"]`)?.textContent ?? null, PANEL), {
        timeoutMs: 600_000,
        intervalMs: 20,
        message: 'the send to end',
      });
    });
    const [upload] = shelf.uploads;
    if (!upload || !upload.bytes.equals(gcode)) throw new Error('the printer did not get the same bytes');
    windowTimes.push(ms);
  }
  const growth = { program: highWater(program) - before.program, web: highWater(web) - before.web };

  const curlTimes = [];
  for (let attempt = 0; attempt < RUNS; attempt += 1) {
    clearPrinter();
    const { ms } = await timed(() => run('curl', ['-sS', '-o', '/dev/null', '--noproxy', '*', '--data-binary', `@${file}`, '-H', 'Content-Type: application/octet-stream', shelf.url('/server/files/upload')]));
    if (shelf.requests[0]?.body.length !== SIZE) throw new Error('curl did not send the whole file');
    curlTimes.push(ms);
  }

  const window = median(windowTimes);
  const curl = median(curlTimes);
  console.log(`printer-send: ${mib(SIZE)} of G-code to a Moonraker test printer, median of ${RUNS}`);
  line('Send to Printer in the real window', `${window.toFixed(0).padStart(6)} ms`);
  line('curl --data-binary', `${curl.toFixed(0).padStart(6)} ms`);
  line('ratio', `${(window / curl).toFixed(2)}× (aim: under ${TIME_AIM}×)`);
  line('program VmHWM growth', `${mib(growth.program)} = ${(growth.program / SIZE).toFixed(2)}× the file (aim: under ${GROWTH_AIM}×)`);
  line('web process VmHWM growth', `${mib(growth.web)} = ${(growth.web / SIZE).toFixed(2)}× the file (aim: under ${GROWTH_AIM}×)`);
} finally {
  await desktop.close();
  await shelf.close();
  keyring.close();
}
