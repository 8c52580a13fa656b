// The suggestions and the failure risk a model's print settings form recomputes at every keystroke,
// over 10,000 generated models with 30,000 prints and 40 spools: `settingsSuggestions` and then
// `failureRisk` for one draft, and the first keystroke after a store change (the journal indexed
// again), beside one plain pass over the 30,000 journal entries (the floor) and the aim of 2 ms.
// Run: bench/run print-settings   (or node bench/print_settings.mjs)
import { importPage } from '../tests/e2e/harness/page.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(300, 4);
const WARM_UP = sized(30, 1);
const AIM_MS = 2;

const page = await importPage('printing/settingsSuggestions.ts', 'printing/failureRisk.ts', 'records/itemView.ts', 'records/categories.ts', 'printRecords/journal.ts');
const library = generateModelLibrary({ categories: page.modelCategories });
const { now } = library;

// Every fourth model has settings of its own, so that the journal's good prints count.
const materials = ['PLA', 'PETG', 'ABS', 'TPU'];
library.items.forEach((record, index) => {
  if (index % 4 === 0) {
    const settings = { layerHeight: `${0.1 + (index % 3) * 0.05}mm`, infill: 10 + (index % 5) * 10, supports: index % 8 === 0, material: materials[index % 4], printTime: null };
    record.fields.printSettings = { v: settings, t: record.fields.sha256.t };
  }
});
const live = library.items.map(page.itemView);
const journal = page.journalEntries({ records: (kind) => (kind === 'journal' ? library.journal : []) });
const prints = page.printsByModel(journal);
const spools = Array.from({ length: 40 }, (_, index) => ({
  id: `sp-${index}`,
  brand: 'Generic',
  material: materials[index % 4],
  colorName: index % 3 === 0 ? '' : `Colour ${index}`,
  isEmpty: index % 10 === 0,
  openedAt: new Date(now - index * 5 * 86_400_000).toISOString(),
  totalWeightG: 1000,
  usedWeightG: (index * 37) % 1000,
}));

// The model printed most often, edited with a draft that converts.
const model = live.reduce((best, item) => ((prints.get(item.id)?.length ?? 0) > (prints.get(best.id)?.length ?? 0) ? item : best));
const draft = { layerHeight: '0.1mm', infill: 60, supports: false, material: 'PETG', printTime: null };
const ownSettings = (item) => item.printSettings;

const keystroke = ([models, entries] = [live, journal]) => {
  const suggestions = page.settingsSuggestions({ model, live: models, ownSettings, journal: entries, spools, bedType: null, now }).filter((found) => !page.suggestionMet(found, draft));
  const risk = page.failureRisk(model, draft, prints.get(model.id) ?? [], page.sameCategoryPrints(model, models, entries), now);
  return { suggestions, risk };
};
const measure = (run) => timeRuns(run, { runs: RUNS, warmUp: WARM_UP });

const both = measure(() => keystroke());
// The first keystroke after a store change: new lists, so the indices of the journal are built again.
const afterChange = timeRuns(keystroke, { runs: 60, warmUp: 5, prepare: () => [[...live], [...journal]] });
const suggestionsAlone = measure(() => page.settingsSuggestions({ model, live, ownSettings, journal, spools, bedType: null, now }));
const riskAlone = measure(() => page.failureRisk(model, draft, prints.get(model.id) ?? [], page.sameCategoryPrints(model, live, journal), now));
const floor = measure(() => journal.reduce((count, entry) => (entry.success && entry.rating >= 4 ? count + 1 : count), 0));

const ms = (value) => value.toFixed(3).padStart(8);
const line = (label, figures, aim) => console.log(`${label.padEnd(52)} ${ms(figures.median)} ${ms(figures.p95)}  ${aim === undefined ? '' : `${aim} ms`}`);
console.log(`${live.length} models, ${journal.length} prints, ${spools.length} spools; ${RUNS} runs after ${WARM_UP} to warm up; milliseconds`);
console.log(`${''.padEnd(52)} ${'median'.padStart(8)} ${'p95'.padStart(8)}  aim`);
line(`keystroke: suggestions + risk (${both.answer.suggestions.length} shown, score ${both.answer.risk.score})`, both, AIM_MS);
line('the first keystroke after a store change', afterChange);
line('settingsSuggestions alone', suggestionsAlone);
line('failureRisk alone (with the same-category prints)', riskAlone);
line(`floor: one pass over the ${journal.length} entries`, floor);
console.log('');
console.log(`keystroke: 95th percentile ${both.p95 < AIM_MS ? 'under' : 'at or over'} ${AIM_MS} ms`);
