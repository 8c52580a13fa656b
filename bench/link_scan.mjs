// Scanning a linked folder: link_scan of 100,000 model files in 1,000 folders through the real
// router (build/command-harness), the cache warm, best of 5; beside it, find listing the same
// files with their sizes and times. Aim: within 2x of find.
// Run with bench/run link-scan, or after scripts/build:  node bench/link_scan.mjs [files per folder]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { sized } from './timing.mjs';

const PER_FOLDER = Number(process.argv[2] ?? sized(100, 5));
const GROUPS = sized(10, 2);
const FOLDERS_PER_GROUP = sized(100, 2);
const COUNT = GROUPS * FOLDERS_PER_GROUP * PER_FOLDER;
const RUNS = sized(5, 1);

const env = freshHome('corvantile-bench-');
const linked = join(env.HOME, 'Models');
for (let group = 0; group < GROUPS; group += 1)
  for (let folder = 0; folder < FOLDERS_PER_GROUP; folder += 1) {
    const at = join(linked, `group ${group}`, `folder ${folder}`);
    mkdirSync(at, { recursive: true });
    for (let file = 0; file < PER_FOLDER; file += 1) writeFileSync(join(at, `part-${file}.stl`), 'solid part\n');
  }
mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
writeFileSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json'), JSON.stringify({ links: { 'ln-bench': linked } }));

function best(run) {
  let fastest = Infinity;
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    run();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
}

const harness = startHarness({ env });
try {
  const find = () => execFileSync('find', [linked, '-type', 'f', '-printf', '%s %T@ %p\n'], { maxBuffer: 1 << 28 });
  find();
  let scanned = 0;
  let fastestScan = Infinity;
  for (let i = 0; i <= RUNS; i += 1) {
    const start = performance.now();
    const answer = await harness.call('link_scan', { id: 'ln-bench' });
    const elapsed = performance.now() - start;
    if (!answer.ok) throw new Error(answer.err);
    scanned = answer.ok.length;
    if (i > 0) fastestScan = Math.min(fastestScan, elapsed);  // the first run warms the cache
  }
  if (scanned !== COUNT) throw new Error(`expected ${COUNT} entries, the scan answered ${scanned}`);
  const fastestFind = best(find);
  console.log(`link_scan of ${COUNT} files in ${GROUPS * FOLDERS_PER_GROUP} folders: ${fastestScan.toFixed(0)} ms`);
  console.log(`find -type f -printf '%s %T@ %p\\n':               ${fastestFind.toFixed(0)} ms`);
  console.log(`ratio: ${(fastestScan / fastestFind).toFixed(2)}x (aim: within 2x)`);
} finally {
  await harness.close();
  rmSync(env.HOME, { recursive: true, force: true });
}
