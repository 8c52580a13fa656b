// The Ready-to-print shelf and the library's command list over 10,000 generated models with 30,000
// prints: the shelf (its favourite tags included), rebuilt with every change while All Files shows,
// and the command list with 200 collections, 100 smart collections, 50 assemblies and 20 saved
// searches, rebuilt at every drawing of the library view. Beside them: a plain sort of the same
// 10,000 items by one number (the floor), and the aims of 4 ms and 1 ms.
// Run: bench/run suggestions   (or node bench/suggestions.mjs)
import { importPage } from '../tests/e2e/harness/page.mjs';
import { commandListState, noActions } from './command_list.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(300, 1);
const WARM_UP = sized(30, 0);
const SHELF_AIM_MS = 4;
const COMMANDS_AIM_MS = 1;

const page = await importPage(
  'suggestions/suggestions.ts',
  'libraryView/libraryCommands.ts',
  'records/itemView.ts',
  'records/categories.ts',
  'printRecords/journal.ts',
);
const library = generateModelLibrary({ categories: page.modelCategories });
const { now } = library;

// A default preset with a print time, and every fourth model with stored settings of its own (every
// other one of them with a print time).
const settings = (printTime) => ({ layerHeight: '0.2mm', infill: 15, supports: false, material: 'PLA', printTime });
const presets = [
  { id: 'ps-1', name: 'Standard', settings: settings('1h 30m'), createdAt: '2025-01-01T00:00:00.000Z', defaultAt: '2025-01-02T00:00:00.000Z' },
  { id: 'ps-2', name: 'Draft', settings: settings(null), createdAt: '2025-01-01T00:00:00.000Z', defaultAt: null },
];
library.items.forEach((record, index) => {
  if (index % 4 === 0) record.fields.printSettings = { v: settings(index % 8 === 0 ? '45 min' : null), t: record.fields.sha256.t };
});
const items = library.items.map(page.itemView);
const prints = page.printsByModel(page.journalEntries({ records: (kind) => (kind === 'journal' ? library.journal : []) }));
const timed = page.hasPrintTime(presets);

const state = commandListState();

const measure = (run) => timeRuns(run, { runs: RUNS, warmUp: WARM_UP });

const shelf = measure(() => page.readyToPrint(items, prints, timed, now));
const favourites = measure(() => page.favouriteTags(items, prints));
const commands = measure(() => page.libraryCommands(state, noActions));
const floor = measure(() => [...items].sort((a, b) => b.byteCount - a.byteCount));

const ms = (value) => value.toFixed(3).padStart(8);
const line = (label, figures, aim) => console.log(`${label.padEnd(44)} ${ms(figures.median)} ${ms(figures.p95)}  ${aim === undefined ? '' : `${aim} ms`}`);
console.log(`${items.length} models, ${library.journal.length} prints; ${RUNS} runs after ${WARM_UP} to warm up; milliseconds`);
console.log(`${''.padEnd(44)} ${'median'.padStart(8)} ${'p95'.padStart(8)}  aim`);
line(`shelf: readyToPrint (${shelf.answer.length} shown)`, shelf, SHELF_AIM_MS);
line(`favouriteTags alone (${favourites.answer.size} tags)`, favourites);
line(`command list: libraryCommands (${commands.answer.length} entries)`, commands, COMMANDS_AIM_MS);
line('floor: sort of the 10,000 items by one number', floor);
console.log('');
const verdict = (name, figures, aim) => `${name}: 95th percentile ${figures.p95 < aim ? 'under' : 'at or over'} ${aim} ms`;
console.log(verdict('shelf', shelf, SHELF_AIM_MS));
console.log(verdict('command list', commands, COMMANDS_AIM_MS));
