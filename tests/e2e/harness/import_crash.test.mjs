// An import killed at seeded random moments, of a folder and of a backup, leaves a library that
// opens whole: every record complete, every model's blob there with its bytes, no model twice;
// importing the same folder or backup again leaves every model (and each backup print) exactly
// once. bench/run import-crash runs many more seeds.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { crashRuns } from './import_crash.mjs';

for (const { from, count, runs } of [
  { from: 'folder', count: 300, runs: 20 },
  { from: 'backup', count: 100, runs: 10 },
]) {
  test(`an import of ${count} models from a ${from} killed at ${runs} random moments leaves a whole library`, async () => {
    const crashes = await crashRuns({ count, from });
    const problems = [];
    try {
      for (let seed = 1; seed <= runs; seed += 1) problems.push(...(await crashes.run(seed)));
    } finally {
      crashes.close();
    }
    assert.deepEqual(problems, []);
  });
}
