// Filtering a library of 10,000 generated models with 30,000 prints through the search box: for each
// query, parse it, match every model's search entry and sort the matches by display name with the
// collator of name lists, as the library view does on each keystroke. Beside it: the same over the
// library sorted once beforehand (matches keep its order, so nothing is sorted per keystroke), one
// lower-case `includes` over the same precomputed texts with the same sort (the floor), and the
// 16 ms of one frame at 60 Hz.
// Run: bench/run search-filter   (or node bench/search_filter.mjs)
import { performance } from 'node:perf_hooks';

import { importPage } from '../tests/e2e/harness/page.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(200, 1);
const WARM_UP = sized(20, 0);
const FRAME_MS = 16;

const queries = [
  'material:PLA',
  'printed:never',
  'size:>500',
  'rating:>=4',
  'failed prints this week',
  'starred',
  'tag:desk lamp',
  'big PETG prints last 14 days',
  'show me my favourite PLA models',
  'dragon',
  'zebra quartz',
  '',
];

const page = await importPage('search/search.ts', 'records/itemView.ts', 'records/categories.ts', 'records/recordNames.ts', 'printRecords/journal.ts');
const library = generateModelLibrary({ categories: page.modelCategories });
const { now } = library;
const items = library.items.map(page.itemView);
const prints = page.printsByModel(page.journalEntries({ records: (kind) => (kind === 'journal' ? library.journal : []) }));
const entries = items.map((item) => page.searchEntryOf(item, prints.get(item.id)));
const byName = (a, b) => page.compareNames(a.item.displayName, b.item.displayName);
const sortStart = performance.now();
const sortedOnce = [...entries].sort(byName);
const sortOnceMs = performance.now() - sortStart;

function filterBySearch(text) {
  const query = page.parseQuery(text);
  return entries.filter((entry) => page.queryMatches(query, entry, now)).sort(byName);
}

function filterSortedOnce(text) {
  const query = page.parseQuery(text);
  return sortedOnce.filter((entry) => page.queryMatches(query, entry, now));
}

function filterByIncludes(text) {
  const word = text.trim().toLowerCase();
  return entries.filter((entry) => entry.text.includes(word)).sort(byName);
}

const timed = (filter, text) => timeRuns(() => filter(text).length, { runs: RUNS, warmUp: WARM_UP });

const ms = (value) => value.toFixed(2).padStart(7);
const pair = (figures) => `${ms(figures.median)} ${ms(figures.p95)}`;
console.log(`${entries.length} models, ${library.journal.length} prints; ${RUNS} runs a query after ${WARM_UP} to warm up; milliseconds`);
console.log(`one sort of the whole library by display name: ${sortOnceMs.toFixed(1)} ms`);
console.log('');
console.log(`${''.padEnd(34)} ${''.padStart(7)}  ${'sorted each time'.padEnd(16)}  ${'list sorted once'.padEnd(16)}  ${'floor'.padEnd(16)}`);
console.log(`${'query'.padEnd(34)} ${'matches'.padStart(7)}  ${'median     p95'.padStart(16)}  ${'median     p95'.padStart(16)}  ${'median     p95'.padStart(16)}  frame`);
const missed = { each: 0, once: 0 };
for (const text of queries) {
  const search = timed(filterBySearch, text);
  const once = timed(filterSortedOnce, text);
  const floor = timed(filterByIncludes, text);
  if (once.answer !== search.answer) throw new Error(`the two ways disagree on ${JSON.stringify(text)}`);
  if (search.p95 >= FRAME_MS) missed.each += 1;
  if (once.p95 >= FRAME_MS) missed.once += 1;
  const label = text === '' ? '(empty)' : JSON.stringify(text);
  console.log(`${label.padEnd(34)} ${String(search.answer).padStart(7)}  ${pair(search)}  ${pair(once)}  ${pair(floor)}  ${FRAME_MS}`);
}
const verdict = (count) => (count === 0 ? `every 95th percentile under ${FRAME_MS} ms` : `${count} of ${queries.length} queries at or over ${FRAME_MS} ms at the 95th percentile`);
console.log('');
console.log(`sorted each time: ${verdict(missed.each)}`);
console.log(`list sorted once: ${verdict(missed.once)}`);
