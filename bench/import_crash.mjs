// The crash test of the folder import at many more seeded moments than scripts/test runs: a copy of
// the program imports 300 models and is killed (its harness with SIGKILL) after a seeded number of
// answers; the library must open whole and take the folder again with every model exactly once.
// Run with bench/run import-crash, or after scripts/build:  node bench/import_crash.mjs [runs] [first seed]
import { performance } from 'node:perf_hooks';

import { crashRuns } from '../tests/e2e/harness/import_crash.mjs';
import { sized } from './timing.mjs';

const runs = Number(process.argv[2] ?? sized(500, 1));
const models = sized(300, 20);
const firstSeed = Number(process.argv[3] ?? 1001);
const crashes = await crashRuns({ count: models });
const start = performance.now();
const problems = [];
try {
  for (let seed = firstSeed; seed < firstSeed + runs; seed += 1) problems.push(...(await crashes.run(seed)));
} finally {
  crashes.close();
}
for (const problem of problems) console.log(problem);
console.log(`${runs} killed imports of ${models} models (seeds ${firstSeed} to ${firstSeed + runs - 1}) in ${((performance.now() - start) / 1000).toFixed(0)} s: ${problems.length} problems`);
process.exitCode = problems.length === 0 ? 0 : 1;
