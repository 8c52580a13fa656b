// Stats & Journal over 10,000 generated models with 30,000 prints: the CSV table of the library
// (`buildCsv`), the page's figures (`statsFigures`) and its first drawing (rendered to markup, the
// journal's first hundred entries and the achievements). The figures also over a list they have not
// seen, as after the journal changes, when every print's time is read again. Beside them:
// `JSON.stringify` of the same rows (the floor), the aims of 150 ms, 16 ms and 200 ms, and the
// machine's load average.
// Run: bench/run journal   (or node bench/journal.mjs)
import { loadavg } from 'node:os';

import { desktopModule, importPage } from '../tests/e2e/harness/page.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(20, 1);
const WARM_UP = sized(3, 0);
const AIMS = { csv: 150, figures: 16, drawing: 200 };

const page = await importPage(
  'journal/csv.ts',
  'journal/statsFigures.ts',
  'journal/achievements.ts',
  'journal/StatisticsPage.tsx',
  'records/itemView.ts',
  'records/categories.ts',
  'printRecords/journal.ts',
);
const { createElement } = await desktopModule('react');
const { renderToStaticMarkup } = await desktopModule('react-dom/server');

const library = generateModelLibrary({ categories: page.modelCategories });
const items = library.items.map(page.itemView);
const journal = page.journalEntries({ records: (kind) => (kind === 'journal' ? library.journal : []) });
const prints = page.printsByModel(journal);
const goals = { weeklyGoal: 3, monthlyBudget: 40 };
const spend = page.monthSpend(journal, { materialCostPerKg: 25 });
const snapshot = page.achievementSnapshot({ live: items, journal, collections: [], spools: [] }, new Set());
const nothing = () => undefined;

const measure = (run) => timeRuns(run, { runs: RUNS, warmUp: WARM_UP });
const csv = measure(() => page.buildCsv(items, prints, []));
const figures = measure(() => page.statsFigures(journal, goals, spend));
// A list of entries the figures have not seen, as after the journal changes.
const changedFigures = timeRuns((entries) => page.statsFigures(entries, goals, spend), { runs: RUNS, warmUp: WARM_UP, prepare: () => [...journal] });
const drawing = measure(() =>
  renderToStaticMarkup(
    createElement(page.StatisticsPage, { models: items, journal, goals, spend, achievements: snapshot, onOpenActivity: nothing, onOpenPoster: nothing, onOpen: nothing, onClose: nothing }),
  ),
);
const rows = items.map((item) => [item.displayName, item.category, item.material, item.tags, item.folderPaths, item.originalFilename, item.byteCount, item.importedAt]);
const floor = measure(() => JSON.stringify(rows));

const ms = (value) => value.toFixed(3).padStart(8);
const line = (label, timed, aim) => console.log(`${label.padEnd(44)} ${ms(timed.median)} ${ms(timed.p95)}  ${aim === undefined ? '' : `${aim} ms`}`);
console.log(`${items.length} models, ${journal.length} prints; ${RUNS} runs after ${WARM_UP} to warm up; milliseconds; load average ${loadavg()[0].toFixed(1)}`);
console.log(`${''.padEnd(44)} ${'median'.padStart(8)} ${'p95'.padStart(8)}  aim`);
line(`buildCsv (${csv.answer.text.length} characters)`, csv, AIMS.csv);
line('statsFigures', figures, AIMS.figures);
line('statsFigures, a changed journal', changedFigures);
line('StatisticsPage, first drawing', drawing, AIMS.drawing);
line('floor: JSON.stringify of the rows', floor);
console.log('');
const verdict = (name, timed, aim) => `${name}: 95th percentile ${timed.p95 < aim ? 'under' : 'at or over'} ${aim} ms`;
console.log(verdict('CSV', csv, AIMS.csv));
console.log(verdict('figures', figures, AIMS.figures));
console.log(verdict('first drawing', drawing, AIMS.drawing));
