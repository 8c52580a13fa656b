// The lists of the open library rebuilt after a change of the store, for 10,000 models (500 pairs of
// them holding the same file), 5,000 prints and 200 collections: the whole derived data, the data
// after a batch of 200 changed models with the duplicate groups worked out again (a 10,000-file
// linked folder arrives as 50 such batches), after a change of one collection, and after an empty
// notice. Beside them: a plain map of the same records through their cached views, the prints and
// collections sorted (the floor of any rebuild), and the 16 ms of one frame at 60 Hz.
// Run: bench/run library-data   (or node bench/library_data.mjs)
import { importPage } from '../tests/e2e/harness/page.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { sized, timeRuns } from './timing.mjs';

const RUNS = sized(100, 1);
const WARM_UP = sized(10, 0);
const FRAME_MS = 16;
const BATCH = sized(200, 5);
const COLLECTIONS = sized(200, 2);
const MEMBERS = sized(25, 3);

const page = await importPage(
  'library/libraryData.ts',
  'library/duplicates.ts',
  'records/itemView.ts',
  'records/categories.ts',
  'records/collections.ts',
  'records/recordNames.ts',
  'printRecords/journal.ts',
);
const library = generateModelLibrary({ categories: page.modelCategories, prints: sized(5_000, 60) });

// Every twentieth model holds the file of the one before it.
for (let index = 19; index < library.items.length; index += 20) {
  library.items[index].fields.sha256 = { ...library.items[index - 1].fields.sha256 };
}
const stamp = library.items[0].fields.sha256.t;
const collections = Array.from({ length: COLLECTIONS }, (_, index) => {
  const fields = { name: { v: `Collection ${index}`, t: stamp }, createdAt: { v: new Date(library.now).toISOString(), t: stamp } };
  for (let member = 0; member < MEMBERS; member += 1) {
    fields[`in.${library.items[(index * 47 + member * 13) % library.items.length].id}`] = { v: true, t: stamp };
  }
  return { format: 1, id: `col-${index}`, kind: 'collection', fields };
});

/** The store's reading side over records in memory, each kind in its own map as the store keeps them. */
const index = new Map([
  ['item', new Map(library.items.map((record) => [record.id, record]))],
  ['journal', new Map(library.journal.map((record) => [record.id, record]))],
  ['collection', new Map(collections.map((record) => [record.id, record]))],
]);
const all = (kind) => [...(index.get(kind)?.values() ?? [])];
const store = {
  records: (kind) => all(kind).filter((record) => record.deleted?.v !== true),
  deletedRecords: (kind) => all(kind).filter((record) => record.deleted?.v === true),
  get: (kind, id) => index.get(kind)?.get(id),
};

/** A batch of changed models: new record objects for 200 of them, as a load or a batch leaves them. */
let batchNumber = 0;
function changeModels() {
  const items = index.get('item');
  const ids = [];
  for (let step = 0; step < BATCH; step += 1) {
    const id = library.items[(batchNumber * BATCH + step) % library.items.length].id;
    const record = items.get(id);
    items.set(id, { ...record, fields: { ...record.fields, isStarred: { v: batchNumber % 2 === 0, t: stamp } } });
    ids.push(id);
  }
  batchNumber += 1;
  return new Map([['item', new Set(ids)]]);
}

function changeCollection() {
  const held = index.get('collection');
  const record = held.get('col-1');
  held.set('col-1', { ...record, fields: { ...record.fields, name: { v: `Collection 1 ${batchNumber++}`, t: stamp } } });
  return new Map([['collection', new Set(['col-1'])]]);
}

const timed = (prepare, work) => timeRuns(work, { runs: RUNS, warmUp: WARM_UP, prepare });

let data = page.deriveLibraryData(store);
const derived = timed(() => undefined, () => page.deriveLibraryData(store));
const afterBatch = timed(changeModels, (changed) => {
  data = page.updateLibraryData(data, store, changed);
  return page.duplicateGroups(data.live);
});
const afterCollection = timed(changeCollection, (changed) => (data = page.updateLibraryData(data, store, changed)));
const afterNothing = timed(() => new Map(), (changed) => page.updateLibraryData(data, store, changed) === data);
const floor = timed(changeModels, () => ({
  live: store.records('item').map(page.itemView),
  journal: store.records('journal').map(page.journalEntry).sort((a, b) => (a.timestamp < b.timestamp ? 1 : -1)),
  collections: store.records('collection').map(page.collectionView).sort((a, b) => page.compareNames(a.name, b.name)),
}));

if (afterBatch.answer.length !== library.items.length / 20) throw new Error(`expected ${library.items.length / 20} duplicate groups, found ${afterBatch.answer.length}`);
if (!afterNothing.answer) throw new Error('an empty notice rebuilt the data');

const ms = (value) => value.toFixed(2).padStart(7);
const line = (label, figures) => console.log(`${label.padEnd(58)} ${ms(figures.median)} ${ms(figures.p95)}   ${FRAME_MS}`);
console.log(`${library.items.length} models (${afterBatch.answer.length} groups of the same file), ${library.journal.length} prints, ${COLLECTIONS} collections; ${RUNS} runs after ${WARM_UP}; milliseconds`);
console.log('');
console.log(`${''.padEnd(58)} ${'median'.padStart(7)} ${'p95'.padStart(7)}   frame`);
line('the whole derived data', derived);
line(`a batch of ${BATCH} models: the data and duplicateGroups again`, afterBatch);
line('one collection renamed: the data again', afterCollection);
line('an empty notice', afterNothing);
line('floor: models mapped, prints and collections mapped and sorted', floor);
console.log('');
const over = [afterBatch, afterCollection].filter((figures) => figures.p95 >= FRAME_MS).length;
console.log(over === 0 ? `every rebuild after a change under ${FRAME_MS} ms at the 95th percentile` : `${over} rebuilds at or over ${FRAME_MS} ms at the 95th percentile`);
