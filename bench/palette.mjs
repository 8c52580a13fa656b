// The command palette's rows at each keystroke of "small shelf" over 10,000 generated models and
// the command list of a large library (200 collections, 100 smart collections, 50 assemblies, 20
// saved searches). "Kept" runs over the same model objects, as the open palette does; "first" over
// new ones, as after the library changed. Beside them: a plain `includes` scan of the names (the
// floor), and the aim of 4 ms.
// Run: bench/run palette   (or node bench/palette.mjs)
import { importPage } from '../tests/e2e/harness/page.mjs';
import { commandListState, noActions } from './command_list.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(200, 4);
const WARM_UP = sized(20, 1);
const AIM_MS = 4;
const TYPED = 'small shelf';

const page = await importPage('libraryView/paletteRows.ts', 'libraryView/libraryCommands.ts', 'records/itemView.ts', 'records/categories.ts');
const models = generateModelLibrary({ categories: page.modelCategories }).items.map(page.itemView);
const commands = page.libraryCommands(commandListState(), noActions);

const ms = (value) => value.toFixed(3).padStart(8);
console.log(`${models.length} models, ${commands.length} commands; ${RUNS} runs after ${WARM_UP} to warm up; milliseconds`);
console.log(`${'typed'.padEnd(14)} ${'rows'.padStart(4)}  ${'kept: median'.padStart(12)} ${'p95'.padStart(8)}  ${'first: median'.padStart(13)} ${'p95'.padStart(8)}  ${'floor: median'.padStart(13)} ${'p95'.padStart(8)}`);
let worst = 0;
for (let length = 1; length <= TYPED.length; length += 1) {
  const query = TYPED.slice(0, length);
  const kept = timeRuns(() => page.paletteRows(commands, models, query), { runs: RUNS, warmUp: WARM_UP });
  const first = timeRuns((fresh) => page.paletteRows(commands, fresh, query), { runs: RUNS / 4, warmUp: 2, prepare: () => models.map((model) => ({ ...model })) });
  const floor = timeRuns(() => models.filter((model) => model.displayName.toLowerCase().includes(query)), { runs: RUNS, warmUp: WARM_UP });
  worst = Math.max(worst, kept.p95);
  console.log(`${JSON.stringify(query).padEnd(14)} ${String(kept.answer.length).padStart(4)}  ${ms(kept.median).padStart(12)} ${ms(kept.p95)}  ${ms(first.median).padStart(13)} ${ms(first.p95)}  ${ms(floor.median).padStart(13)} ${ms(floor.p95)}`);
}
console.log('');
console.log(`rows per keystroke: worst 95th percentile ${ms(worst).trim()} ms, ${worst < AIM_MS ? 'under' : 'at or over'} the aim of ${AIM_MS} ms`);
