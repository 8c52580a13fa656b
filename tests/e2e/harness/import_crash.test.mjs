// A folder import killed at seeded random moments leaves a library that opens whole: every record
// complete, every model's blob there with its bytes, no model twice; importing the folder again
// leaves every model exactly once. bench/run import-crash runs 500 seeds.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { crashRuns } from './import_crash.mjs';

const RUNS = 20;
let runs;
before(async () => {
  runs = await crashRuns({ count: 300 });
});
after(() => runs?.close());

test(`an import of 300 models killed at ${RUNS} random moments leaves a whole library`, async () => {
  const problems = [];
  for (let seed = 1; seed <= RUNS; seed += 1) problems.push(...(await runs.run(seed)));
  assert.deepEqual(problems, []);
});
