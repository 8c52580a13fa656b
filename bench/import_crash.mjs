// The crash test of the import at many more seeded moments than scripts/test runs: a copy of the
// program imports 300 models, from a folder and from a backup of them with a print each, and is
// killed (its harness with SIGKILL) after a seeded number of answers; the library must open whole
// and take the same folder or backup again with every model (and print) exactly once.
// Run with bench/run import-crash, or after scripts/build:
//   node bench/import_crash.mjs [folder runs] [first seed] [backup runs]
import { performance } from 'node:perf_hooks';

import { crashRuns } from '../tests/e2e/harness/import_crash.mjs';
import { sized } from './timing.mjs';

const runs = Number(process.argv[2] ?? sized(500, 1));
const models = sized(300, 20);
const firstSeed = Number(process.argv[3] ?? 1001);
// A backup's run takes about five times a folder's.
const backupRuns = Number(process.argv[4] ?? Math.ceil(runs / 5));
let failed = false;
for (const [from, count] of [['folder', runs], ['backup', backupRuns]]) {
  const crashes = await crashRuns({ count: models, from });
  const start = performance.now();
  const problems = [];
  try {
    for (let seed = firstSeed; seed < firstSeed + count; seed += 1) problems.push(...(await crashes.run(seed)));
  } finally {
    crashes.close();
  }
  for (const problem of problems) console.log(problem);
  const seconds = ((performance.now() - start) / 1000).toFixed(0);
  console.log(`${count} killed imports of ${models} models from a ${from} (seeds ${firstSeed} to ${firstSeed + count - 1}) in ${seconds} s: ${problems.length} problems`);
  failed ||= problems.length > 0;
}
process.exitCode = failed ? 1 : 0;
