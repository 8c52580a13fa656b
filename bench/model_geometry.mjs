// Three figures of the page's geometry pipeline on 1,000,000 triangles, each beside its peer:
// - model-load: a binary STL's bytes to drawable arrays through the model worker (node
//   worker_threads, and chromium's real worker), beside the scene library's STL loader alone;
// - measure-triangles: measureTriangles beside a plain sum of the same 9,000,000 floats;
// - write-stl: writeBinaryStl (50,000,084 bytes) beside cat of such a file into another;
// - model-view: the 3D view in the real window from the bytes its load answers to the first frame
//   drawn, beside the model worker in node and the STL loader alone, and the frame time while the
//   view turns (needs Xvfb and a session bus, as bench/run gives it).
// Run with bench/run model-load measure-triangles write-stl model-view, or:  node bench/model_geometry.mjs NAME
// (bench/run --smoke: 1,000 triangles and one run, to check that it runs).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { Worker } from 'node:worker_threads';

import { buildChecksPage as buildTestPage, importPage } from '../tests/e2e/harness/page.mjs';
import { median, sized } from './timing.mjs';

const TRIANGLES = sized(1_000_000, 1000);
const RUNS = sized(7, 1);
const root = process.env.CORVANTILE_ROOT ?? new URL('..', import.meta.url).pathname;

const ms = (value) => `${value.toFixed(1)} ms`;

function timed(work, runs = RUNS) {
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    work();
    times.push(performance.now() - started);
  }
  return median(times);
}

function report(name, figure, peerName, peer, aim) {
  const ratio = figure / peer;
  console.log(`${name}: ${ms(figure)} beside ${peerName} ${ms(peer)}: ${ratio.toFixed(2)}× (aim ≤ ${aim}×) ${ratio <= aim ? 'met' : 'MISSED'}`);
}

async function stlBytes() {
  const { triangleRows, writeBinaryStl } = await importPage('viewer/testing/shapes.ts', 'viewer/stl.ts');
  return writeBinaryStl(triangleRows(TRIANGLES));
}

/** Builds the test page of the geometry pipeline, whose assets hold the model worker as the page ships it. */
async function buildChecksPage(folder) {
  await buildTestPage(folder);
  // The built chunks are ES modules; node reads .js files as such only under this.
  writeFileSync(join(folder, 'package.json'), '{"type":"module"}');
}

/**
 * The built model worker in a node worker thread, its `self` standing on the thread's port. With
 * `peer`, each run of the worker follows a run of the peer on this thread, so that both meet the
 * same load of a busy machine: answers both medians.
 */
async function inWorkerThread(folder, bytes, peer = () => undefined) {
  const script = readdirSync(join(folder, 'assets')).find((name) => name.startsWith('modelWorker-'));
  const bootstrap = `import { parentPort } from 'node:worker_threads';
globalThis.self = { postMessage: (message, transfer) => parentPort.postMessage(message, transfer),
  set onmessage(handler) { parentPort.on('message', (data) => handler({ data })); } };
await import('./assets/${script}');
parentPort.postMessage('ready');`;
  writeFileSync(join(folder, 'bootstrap.mjs'), bootstrap);
  const worker = new Worker(join(folder, 'bootstrap.mjs'));
  const next = () => new Promise((resolve) => worker.once('message', resolve));
  await next();
  const times = [];
  const peerTimes = [];
  for (let run = 0; run < RUNS; run += 1) {
    const peerStarted = performance.now();
    peer();
    peerTimes.push(performance.now() - peerStarted);
    const copy = bytes.slice();
    const started = performance.now();
    worker.postMessage({ id: run + 1, kind: 'draw', bytes: copy, ext: 'stl' }, [copy.buffer]);
    const answer = await next();
    times.push(performance.now() - started);
    if (!answer.ok) throw new Error(answer.failure.message);
  }
  await worker.terminate();
  return { worker: median(times), peer: median(peerTimes) };
}

async function inChromium(folder) {
  const { startBrowser } = await import('../tests/e2e/browser/driver.mjs');
  const browser = await startBrowser({ mounts: { '/': folder }, path: '/geometry-checks.html' });
  try {
    await browser.page.waitForFunction(() => window.geometryChecks);
    return median(await browser.page.evaluate(([count, runs]) => window.geometryChecks.timeLoads(count, runs), [TRIANGLES, RUNS]));
  } finally {
    await browser.close();
  }
}

async function modelLoad() {
  const bytes = await stlBytes();
  const { STLLoader } = await import(join(root, 'desktop', 'node_modules', 'three', 'examples', 'jsm', 'loaders', 'STLLoader.js'));
  const loader = new STLLoader();
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-bench-'));
  try {
    await buildChecksPage(folder);
    const { worker, peer: parse } = await inWorkerThread(folder, bytes, () => loader.parse(bytes.buffer));
    report('model-load (node worker_threads)', worker, "the STL loader's parse alone, run by turns", parse, 1.5);
    report('model-load (chromium worker)', await inChromium(folder), "the STL loader's parse alone in node", parse, 1.5);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

const VIEW_RUNS = sized(5, 1);
const TURNING_MS = sized(3000, 300);
const VIEW_AIM_MS = 1000;

/** The view on the test page in the program's own window: first-frame times and frame times while turning. */
async function inRealWindow(folder) {
  const { pageOrigin, startDesktop } = await import('../tests/e2e/desktop/driver.mjs');
  const desktop = await startDesktop({ extraEnv: { CORVANTILE_TEST_PAGES: folder } });
  try {
    await desktop.navigate(`${pageOrigin}/test/geometry-checks.html`);
    await desktop.waitForPage(() => window.viewerChecks, { message: 'the geometry test page' });
    const firstFrames = [];
    for (let run = 0; run < VIEW_RUNS; run += 1) {
      await desktop.executeScript((count, key) => window.viewerChecks.mount({ load: 'rows', count, modelKey: key }), TRIANGLES, `rows-${run}.stl`);
      if ((await desktop.executeAsyncScript(() => window.viewerChecks.settled())) !== 'ready') throw new Error('the view did not draw');
      const timing = await desktop.waitForPage(() => {
        const { answeredAt, firstFrameAt } = window.viewerChecks.timing();
        return firstFrameAt > 0 && { answeredAt, firstFrameAt };
      });
      firstFrames.push(timing.firstFrameAt - timing.answeredAt);
    }
    const frames = await desktop.executeAsyncScript((span) => window.viewerChecks.frameTimes(span), TURNING_MS);
    return { firstFrame: median(firstFrames), frames };
  } finally {
    await desktop.close();
  }
}

async function modelView() {
  const bytes = await stlBytes();
  const { STLLoader } = await import(join(root, 'desktop', 'node_modules', 'three', 'examples', 'jsm', 'loaders', 'STLLoader.js'));
  const parse = timed(() => new STLLoader().parse(bytes.buffer));
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-bench-'));
  try {
    await buildChecksPage(folder);
    const { worker } = await inWorkerThread(folder, bytes);
    const { firstFrame, frames } = await inRealWindow(folder);
    const sorted = [...frames].sort((a, b) => a - b);
    console.log(`model-view (real window, ${TRIANGLES.toLocaleString('en')} triangles, median of ${VIEW_RUNS}): bytes answered to the first frame ${ms(firstFrame)} (aim < ${VIEW_AIM_MS} ms) ${firstFrame < VIEW_AIM_MS ? 'met' : 'MISSED'}`);
    console.log(`  beside: the model worker in node ${ms(worker)}, the STL loader's parse alone in node ${ms(parse)}`);
    console.log(`  while turning: ${frames.length} frames in ${TURNING_MS / 1000} s, median ${ms(median(frames))}, 95th percentile ${ms(sorted[Math.floor(sorted.length * 0.95)])}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function measure() {
  const { triangleRows, measureTriangles } = await importPage('viewer/testing/shapes.ts', 'viewer/measurements.ts');
  const list = triangleRows(TRIANGLES);
  let sink = 0;
  const sum = timed(() => {
    let total = 0;
    for (let i = 0; i < list.length; i += 1) total += list[i];
    sink += total;
  });
  report('measure-triangles', timed(() => (sink += measureTriangles(list).volume)), `a plain sum of the ${(TRIANGLES * 9).toLocaleString('en')} floats`, sum, 2);
  if (Number.isNaN(sink)) console.log('');
}

async function writeStl() {
  const { triangleRows, writeBinaryStl } = await importPage('viewer/testing/shapes.ts', 'viewer/stl.ts');
  const list = triangleRows(TRIANGLES);
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-bench-'));
  try {
    const source = join(folder, 'source.stl');
    const bytes = writeBinaryStl(list);
    if (bytes.length !== 84 + 50 * TRIANGLES) throw new Error(`wrote ${bytes.length} bytes`);
    writeFileSync(source, bytes);
    const cat = timed(() => execFileSync('sh', ['-c', `cat "${source}" > "${join(folder, 'copy.stl')}"`]));
    report('write-stl', timed(() => writeBinaryStl(list)), `cat of the ${bytes.length.toLocaleString('en')}-byte file into another`, cat, 2);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

{
  const benchmarks = { 'model-load': modelLoad, 'measure-triangles': measure, 'write-stl': writeStl, 'model-view': modelView };
  const name = process.argv[2];
  if (!benchmarks[name]) {
    console.error(`model_geometry: name one of ${Object.keys(benchmarks).join(', ')}`);
    process.exit(2);
  }
  await benchmarks[name]();
}
