// A 256 MiB raw answer through the real program (the test build's test_read_file command) into its
// page, timed in the page from invoke to the Uint8Array, beside `cat FILE | wc -c` of the same file.
// Run through bench/run (it needs Xvfb and a session bus).
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { startDesktop } from '../tests/e2e/desktop/driver.mjs';
import { sized } from './timing.mjs';

const SIZE = sized(256, 1) << 20;
const RUNS = sized(3, 1);
const AIM_MB_PER_S = 200;

const megabytesPerSecond = (seconds) => SIZE / seconds / 1e6;
const figure = (name, seconds) =>
  `  ${name.padEnd(48)} ${megabytesPerSecond(seconds).toFixed(1).padStart(7)} MB/s  (${seconds.toFixed(3)} s)`;

function catSeconds(file) {
  const start = performance.now();
  execFileSync('sh', ['-c', 'cat "$0" | wc -c >/dev/null', file]);
  return (performance.now() - start) / 1000;
}

const folder = mkdtempSync(join(tmpdir(), 'corvantile-bench-'));
const file = join(folder, 'answer.bin');
writeFileSync(file, randomBytes(SIZE));
const desktop = await startDesktop();
try {
  const seconds = [];
  for (let run = 0; run < RUNS; run += 1) {
    const arrived = await desktop.executeAsyncScript(async (path) => {
      const start = performance.now();
      const bytes = await window.__CORVANTILE_INTERNALS__.invoke('test_read_file', { path });
      return { seconds: (performance.now() - start) / 1000, length: bytes.length };
    }, file);
    if (arrived.length !== SIZE) throw new Error(`the answer had ${arrived.length} bytes instead of ${SIZE}`);
    seconds.push(arrived.seconds);
  }
  console.log(`raw answer of a command in the real window, ${SIZE >> 20} MiB read from a file, best of ${RUNS} (aim: ${AIM_MB_PER_S} MB/s)`);
  console.log(figure('reference: cat FILE | wc -c', catSeconds(file)));
  console.log(figure('invoke("test_read_file") to a Uint8Array', Math.min(...seconds)));
} finally {
  await desktop.close();
  rmSync(folder, { recursive: true, force: true });
}
