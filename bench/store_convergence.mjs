// Random schedules of computers sharing one cloud folder (desktop/src/store/testing/schedules.ts):
// runs 1,000 of them, or the count given, from a random first seed or CORVANTILE_SEED, and prints
// how many converged with every edit kept, and the seeds of those that did not.
// Run:  node bench/store_convergence.mjs [count]
import { importPage } from '../tests/e2e/harness/page.mjs';
import { sized } from './timing.mjs';

const COUNT = Number(process.argv[2] ?? sized(1000, 2));
const first = Number(process.env.CORVANTILE_SEED ?? Math.floor(Math.random() * 1_000_000_000));

const { runSchedule, SCHEDULE_SHAPES } = await importPage('store/testing/schedules.ts');
const failed = [];
const start = performance.now();
for (let run = 0; run < COUNT; run += 1) {
  const seed = first + run;
  const [name, shape] = SCHEDULE_SHAPES[run % SCHEDULE_SHAPES.length];
  const { problems } = await runSchedule(seed, shape);
  if (problems.length > 0) {
    failed.push(seed);
    console.log(`seed ${seed} (${name}): ${problems.slice(0, 3).join('; ')}`);
  }
}
const seconds = ((performance.now() - start) / 1000).toFixed(1);
console.log(`store convergence: ${COUNT - failed.length} of ${COUNT} random schedules passed (seeds ${first} to ${first + COUNT - 1}, ${seconds} s)`);
if (failed.length > 0) {
  console.log(`replay one with: cd desktop && CORVANTILE_SEED=${failed[0]} npx vitest run src/store/convergence.test.ts`);
  process.exitCode = 1;
}
