// Figures of the same-shape finder, each beside its peer:
// - shapeFingerprint of 1,000,000 triangles beside a plain sum of its 9,000,000 floats (aim ≤ 3×);
// - groupSameShapes over 10,000 fingerprints beside a sort of them by area (aim under 50 ms);
// - in chromium: a 50 MB binary STL from bytes to fingerprint through the model worker beside
//   readStlTriangles alone on the page; and 10,000 cached fingerprints, IndexedDB's bytes
//   (navigator.storage.estimate()) beside local storage's two bytes a unit and WebKit's 5 MB, with a
//   second search that reads no file (aim under 1 s).
// Run with bench/run shapes, or: node bench/shapes.mjs (bench/run --smoke: tiny sizes, one run).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { buildChecksPage, importPage } from '../tests/e2e/harness/page.mjs';
import { median, sized, timeRuns } from './timing.mjs';

const TRIANGLES = sized(1_000_000, 1000);
const FINGERPRINTS = sized(10_000, 100);
const RUNS = sized(7, 1);
const WEBKIT_LOCAL_STORAGE = 5 * 1024 * 1024;

const ms = (value) => `${value.toFixed(1)} ms`;
const mb = (bytes) => `${(bytes / 1024 / 1024).toFixed(2)} MB`;
const verdict = (met) => (met ? 'met' : 'MISSED');

const { box, shapeFingerprint, groupSameShapes, testItem, triangleRows } = await importPage(
  'viewer/shapeFingerprint.ts',
  'viewer/shapes.ts',
  'records/testing/testItems.ts',
  'viewer/testing/shapes.ts',
);

function fingerprintFigure() {
  const list = triangleRows(TRIANGLES);
  const fingerprint = timeRuns(() => shapeFingerprint(list), { runs: RUNS, warmUp: 1 });
  const sum = timeRuns(
    () => {
      let total = 0;
      for (let i = 0; i < list.length; i += 1) total += list[i];
      return total;
    },
    { runs: RUNS, warmUp: 1 },
  );
  const ratio = fingerprint.median / sum.median;
  console.log(
    `shapeFingerprint of ${TRIANGLES.toLocaleString('en')} triangles: ${ms(fingerprint.median)} beside a plain sum of its ${(TRIANGLES * 9).toLocaleString('en')} floats ${ms(sum.median)}: ${ratio.toFixed(2)}× (aim ≤ 3×) ${verdict(ratio <= 3)}`,
  );
}

function groupingFigure() {
  // Boxes of random proportions from 1 to 100 mm a side, as different as a library's models are;
  // one in a hundred is a copy of the one before it.
  let seed = 1;
  const random = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
  const prints = new Map();
  let sides = [];
  const items = Array.from({ length: FINGERPRINTS }, (_, at) => {
    const item = testItem({ displayName: `Model ${at}` });
    if (at % 100 !== 1) sides = [1 + 99 * random(), 1 + 99 * random(), 1 + 99 * random()];
    prints.set(item.sha256, shapeFingerprint(box([0, 0, 0], sides)));
    return item;
  });
  const grouping = timeRuns(() => groupSameShapes(items, prints), { runs: RUNS, warmUp: 1 });
  const values = [...prints.values()];
  const sorting = timeRuns(() => [...values].sort((a, b) => a.area - b.area), { runs: RUNS, warmUp: 1 });
  console.log(
    `groupSameShapes over ${FINGERPRINTS.toLocaleString('en')} fingerprints (${grouping.answer.length} groups): ${ms(grouping.median)} beside a sort by area ${ms(sorting.median)} (aim under 50 ms) ${verdict(grouping.median < 50)}`,
  );
}

async function chromiumFigures() {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-shapes-bench-'));
  await buildChecksPage(folder);
  const { startBrowser } = await import('../tests/e2e/browser/driver.mjs');
  const browser = await startBrowser({ mounts: { '/': folder }, path: '/geometry-checks.html' });
  try {
    await browser.page.waitForFunction(() => window.pictureChecks);
    const times = await browser.page.evaluate(([count, runs]) => window.pictureChecks.fingerprintTimes(count, runs), [TRIANGLES, RUNS]);
    const worker = median(times.worker);
    const reader = median(times.reader);
    console.log(
      `a ${mb(times.bytes)} binary STL to its fingerprint in the model worker (chromium): ${ms(worker)} beside readStlTriangles alone ${ms(reader)}: ${(worker / reader).toFixed(2)}×`,
    );
    const cache = await browser.page.evaluate((count) => window.pictureChecks.cacheFigures(count), FINGERPRINTS);
    if (cache.reads !== 0 || cache.found !== FINGERPRINTS) throw new Error(`the second search read ${cache.reads} files and found ${cache.found}`);
    console.log(
      `${FINGERPRINTS.toLocaleString('en')} cached fingerprints: IndexedDB ${mb(cache.indexedDbBytes)} beside ${mb(cache.localStorageBytes)} in local storage (WebKit keeps ${mb(WEBKIT_LOCAL_STORAGE)})`,
    );
    console.log(`a search over them reading no file: ${ms(cache.searchMs)} (aim under 1 s) ${verdict(cache.searchMs < 1000)}`);
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

fingerprintFigure();
groupingFigure();
await chromiumFigures();
