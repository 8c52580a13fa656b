// Taking a slicer's export: handoff_take of a 1 GiB export through the real router
// (build/command-harness), from the watcher's offer to the blob in the library, beside cp + sync +
// sha256sum of the same file (median of the runs, in turns). Aim: within 1.3× the reference.
// Run with bench/run handoff, or after scripts/build:  node bench/handoff.mjs [runs]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { startHarness } from '../tests/e2e/harness/harness.mjs';
import { libraryHome } from '../tests/e2e/harness/page.mjs';
import { median, sized, timed } from './timing.mjs';

const RUNS = Number(process.argv[2] ?? sized(5, 1));
const SIZE = sized(1024 ** 3, 1 << 20);

const { env, library } = libraryHome('winBench1', 'corvantile-bench-');
const exports = join(env.HOME, 'exports');
mkdirSync(exports);
const exported = join(exports, 'Big.gcode');
execFileSync('sh', ['-c', `head -c ${SIZE} /dev/urandom > '${exported}'`]);
const handoffs = join(env.XDG_DATA_HOME, 'app.corvantile.desktop', 'Handoffs');
mkdirSync(handoffs, { recursive: true });
const record = { itemId: 'item-1', modelFileName: 'Big.stl', slicer: 'OrcaSlicer', startedMs: Date.now(), folder: exports, attached: {} };
writeFileSync(join(handoffs, 'item-1.json'), JSON.stringify(record, null, 2));

/** Dates the export `secondsAgo` back: later than when it was last taken, and settled, so the next pass offers it again. */
function rewritten(secondsAgo) {
  const when = new Date(Date.now() - secondsAgo * 1000);
  utimesSync(exported, when, when);
}

const harness = startHarness({ env });
const takes = [];
const references = [];
try {
  for (let run = 0; run < RUNS; run += 1) {
    rewritten(3);
    const { payload } = await harness.nextEvent('slicer-export', 15000);
    execFileSync('sync');
    const take = await timed(() => harness.call('handoff_take', { token: payload.token }));
    if (take.value.err) throw new Error(take.value.err);
    takes.push(take.ms);
    rmSync(join(library, 'blobs', `${take.value.ok.sha256}.gcode`));

    const copy = join(env.HOME, 'copy.gcode');
    execFileSync('sync');
    const reference = await timed(() => {
      execFileSync('cp', [exported, copy]);
      execFileSync('sync');
      return execFileSync('sha256sum', [copy]).toString().split(' ')[0];
    });
    if (reference.value !== take.value.ok.sha256) throw new Error('the digests differ');
    references.push(reference.ms);
    rmSync(copy);
  }
} finally {
  await harness.close();
  rmSync(env.HOME, { recursive: true, force: true });
}

const taken = median(takes);
const reference = median(references);
console.log(`handoff_take of a ${SIZE >> 20} MiB export (${RUNS} runs, medians)`);
console.log(`  handoff_take:              ${taken.toFixed(0)} ms (${(SIZE / 1e6 / (taken / 1000)).toFixed(0)} MB/s)`);
console.log(`  cp + sync + sha256sum:     ${reference.toFixed(0)} ms (${(SIZE / 1e6 / (reference / 1000)).toFixed(0)} MB/s)`);
console.log(`  ${(taken / reference).toFixed(2)}× the reference (aim: within 1.3×: ${taken <= 1.3 * reference ? 'met' : 'not met'})`);
