// A scripted race through the real native layer (build/command-harness): another computer's copy of
// each record lands, as its cloud drive would put it there, while a store batch writes the records,
// after the batch's last read of the file and before its write. Run in today's program and in the
// one before record writes replaced only the file read (bench/run builds it), beside the window
// between that read and that write as measured before: about 1.2 ms for one record, 33 ms for a
// batch of 200. The other computer's change log is not in the folder, so only the record files
// can keep its edits.
// Run with bench/run store-race, or after scripts/build:  node bench/store_race.mjs [records]
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { beforeRoot, fromTree, measureIn, measurement, nowRoot, pageModuleIn, printTable } from './before_and_now.mjs';
import { median, sized } from './timing.mjs';

const script = new URL(import.meta.url).pathname;
const DEVICE = 'winBENCH1';
const OTHER_EDIT = { v: 'red', t: '001740000000000-0000-winOTHER1' };
const WINDOW_RUNS = sized(5, 1);

async function openPage() {
  const { importPage } = await fromTree('tests/e2e/harness/page.mjs');
  return importPage('store/store.ts', pageModuleIn('platform/nativeFiles.ts', 'store/files.ts'), 'store/canonical.ts', 'store/testing/watchedFiles.ts');
}

/**
 * A library of `count` records made by another computer, and a store of this computer over it
 * through the harness: what `work` answers, with the harness closed and the folder removed after.
 */
async function withLibrary(count, work) {
  const { freshHome, startHarness } = await fromTree('tests/e2e/harness/harness.mjs');
  const { bridgeToHarness, writeSettings } = await fromTree('tests/e2e/harness/page.mjs');
  const page = await openPage();
  const env = freshHome('corvantile-bench-');
  const library = join(env.HOME, 'Corvantile Library');
  const items = join(library, 'items');
  mkdirSync(items, { recursive: true });
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
  const ids = Array.from({ length: count }, (_, at) => `r${at}`);
  for (const id of ids) {
    const record = { format: 1, id, kind: 'item', fields: { name: { v: id, t: '001739000000000-0000-winOTHER1' } } };
    writeFileSync(join(items, `${id}.json`), page.canonicalJson(record));
  }
  const harness = startHarness({ env });
  bridgeToHarness(harness);
  try {
    const watched = new page.WatchedFiles(new page.NativeFiles());
    const store = await page.LibraryStore.open(watched, DEVICE);
    return await work({ page, store, watched, items, ids });
  } finally {
    await harness.close();
    rmSync(env.HOME, { recursive: true, force: true });
  }
}

const batchOf = (ids) => ids.map((id) => ({ kind: 'item', id, changes: { n: id } }));

/** The longest time from a record's last read to the end of the one write of the batch, in ms. */
function windowOf(count) {
  return withLibrary(count, async ({ store, watched, ids }) => {
    const lastRead = new Map();
    let written = 0;
    watched.after = (operation, path) => {
      if (operation === 'readText') lastRead.set(path, performance.now());
      if (operation === 'writeTexts') written = performance.now();
    };
    await store.apply(batchOf(ids));
    return Math.max(...ids.map((id) => written - lastRead.get(`items/${id}.json`)));
  });
}

/** The race: how many of the other computer's edits and of the batch's are missing after this computer's next load. */
function race(count) {
  return withLibrary(count, async ({ page, store, watched, items, ids }) => {
    watched.beforeChange = (change) => {
      if (!change.path.startsWith('items/')) return;
      const file = join(items, change.path.slice('items/'.length));
      const record = JSON.parse(readFileSync(file, 'utf8'));
      writeFileSync(file, page.canonicalJson({ ...record, fields: { ...record.fields, color: OTHER_EDIT } }));
    };
    await store.apply(batchOf(ids));
    watched.beforeChange = undefined;
    const kept = readdirSync(items).filter((name) => name.includes('(conflicted copy')).length;
    await store.load();
    const lostTheirs = ids.filter((id) => store.get('item', id)?.fields.color?.v !== OTHER_EDIT.v).length;
    const lostOurs = ids.filter((id) => store.get('item', id)?.fields.n?.v !== id).length;
    return { lostTheirs, lostOurs, kept };
  });
}

/** The median of `WINDOW_RUNS` windows, each in a library of its own. */
async function medianWindow(count) {
  const windows = [];
  for (let run = 0; run < WINDOW_RUNS; run += 1) windows.push(await windowOf(count));
  return median(windows);
}

async function figures(count) {
  return { one: await race(1), batch: await race(count), windowOne: await medianWindow(1), windowBatch: await medianWindow(count) };
}

const asked = measurement();
if (asked) {
  console.log(JSON.stringify(await figures(Number(asked.args[0]))));
} else {
  const count = Number(process.argv[2] ?? sized(200, 20));
  const [before, now] = [beforeRoot ? measureIn(beforeRoot, script, 'figures', [count]) : null, measureIn(nowRoot, script, 'figures', [count])];
  const lost = (result, of) =>
    result ? `lost ${result.lostTheirs}/${of} of the other's edits, ${result.lostOurs}/${of} of its own (${result.kept} kept as copies)` : '—';
  const ms = (value) => (value === undefined ? '—' : `${value.toFixed(1)} ms`);
  printTable([
    [`a batch of ${count}, another computer's copy of each record landing in its window`, lost(before?.batch, count), lost(now.batch, count), 'window measured before: ≈33 ms for 200', 'loses nothing'],
    ['one record, met the same way', lost(before?.one, 1), lost(now.one, 1), 'window measured before: ≈1.2 ms', 'loses nothing'],
    [`longest window from a record's last read to its write, batch of ${count} (median of ${WINDOW_RUNS})`, ms(before?.windowBatch), ms(now.windowBatch), '≈33 ms for 200', '—'],
    ['the same for one record', ms(before?.windowOne), ms(now.windowOne), '≈1.2 ms', '—'],
  ]);
  const lostNow = now.batch.lostTheirs + now.batch.lostOurs + now.one.lostTheirs + now.one.lostOurs;
  process.exitCode = lostNow === 0 ? 0 : 1;
}
