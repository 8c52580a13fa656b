// Tool paths and sliced-file figures on G-code that prusa-slicer slices for the run (the cube scaled
// and duplicated), each figure beside its peer:
// - parsing: parseToolpath of a 50 MB and a 250 MB file in the real window's engine (the tool-path
//   worker of the geometry test page, and its page thread) and in node, beside a plain scan of the
//   same bytes in the same engine; aim: 100 MB/s in the window;
// - figures: readSlicerFigures of the 250 MB file beside a 1 MB one; aim: a few milliseconds each;
// - drawing: the 50 MB file's model page in the real window from the card's click to its first
//   drawn layer (aim: under 2 s), then each slider step to its next frame;
// - unpacking: unpackBinaryGcode of the 50 MB file's binary twin per codec, beside node's zlib
//   inflating the same deflated blocks.
// Run with bench/run toolpath (it needs Xvfb and a session bus), or:  node bench/toolpath.mjs
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { deflateSync, inflateSync } from 'node:zlib';

import { closeModelPage, libraryViewParts, modelPageParts } from '../tests/e2e/desktop/controls.mjs';
import { freshHome, pageOrigin, startDesktop } from '../tests/e2e/desktop/driver.mjs';
import { buildChecksPage, importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { stampOf, writeBlob, writeMarker, writeRecord } from '../tests/e2e/support/libraryFolder.mjs';
import { sliceCube } from '../tests/e2e/support/slicing.mjs';
import { median, p95, sized, smoke } from './timing.mjs';

const RUNS = sized(5, 1);
const FIGURE_RUNS = sized(21, 1);
const OPENINGS = sized(3, 1);
const STEPS = sized(60, 3);
const JUMPS = sized(5, 1);
const PARSE_AIM_MB_S = 100;
const FIRST_LAYER_AIM_MS = 2000;

const page = await importPage('printing/toolpath.ts', 'printing/slicerFigures.ts', 'printing/binaryGcode.ts', 'printing/testing/slicedFixtures.ts');
const work = mkdtempSync(join(tmpdir(), 'corvantile-bench-'));

const megabytes = (bytes) => bytes / 1e6;
const rate = (bytes, ms) => `${(megabytes(bytes) / (ms / 1000)).toFixed(0).padStart(5)} MB/s`;
const line = (name, text) => console.log(`  ${name.padEnd(58)} ${text}`);

function times(runs, work) {
  const measured = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    work();
    measured.push(performance.now() - started);
  }
  return measured;
}

function scan(bytes) {
  let sum = 0;
  for (let i = 0; i < bytes.length; i += 1) sum += bytes[i];
  return sum;
}

/** The cube sliced with `args` into a folder of its own. */
function slice(name, args) {
  const folder = join(work, name);
  return { path: join(folder, 'cube.gcode'), bytes: new Uint8Array(sliceCube(folder, { args })) };
}

/** The geometry test page in the real window: each file read in, parsed in the worker and on the page thread, and scanned. */
async function inWindow(files) {
  const folder = join(work, 'checks');
  await buildChecksPage(folder);
  const desktop = await startDesktop({ extraEnv: { CORVANTILE_TEST_PAGES: folder } });
  try {
    await desktop.navigate(`${pageOrigin}/test/geometry-checks.html`);
    await desktop.waitForPage(() => window.toolpathChecks, { message: 'the geometry test page' });
    const figures = [];
    for (const file of files) {
      await desktop.executeAsyncScript((path) => window.toolpathChecks.read(path), file.path);
      figures.push({
        file,
        worker: median(await desktop.executeAsyncScript((runs) => window.toolpathChecks.inWorker(runs), RUNS)),
        thread: median(await desktop.executeAsyncScript((runs) => window.toolpathChecks.onPage(runs), RUNS)),
        scan: median(await desktop.executeAsyncScript((runs) => window.toolpathChecks.scan(runs), RUNS)),
      });
    }
    return figures;
  } finally {
    await desktop.close();
  }
}

async function parsing(files) {
  console.log(`parsing: parseToolpath beside a plain scan of the same bytes, median of ${RUNS} (aim: ${PARSE_AIM_MB_S} MB/s in the window)`);
  for (const { file, worker, thread, scan: scanned } of await inWindow(files)) {
    const size = file.bytes.length;
    const met = megabytes(size) / (worker / 1000) >= PARSE_AIM_MB_S ? 'met' : 'MISSED';
    line(`${file.label}, window, tool-path worker (copy in, segments back)`, `${rate(size, worker)}  ${met}`);
    line(`${file.label}, window, page thread`, rate(size, thread));
    line(`${file.label}, window, plain scan`, rate(size, scanned));
  }
  for (const file of files) {
    const size = file.bytes.length;
    line(`${file.label}, node`, rate(size, median(times(RUNS, () => page.parseToolpath(file.bytes)))));
    line(`${file.label}, node, plain scan`, rate(size, median(times(RUNS, () => scan(file.bytes)))));
  }
}

async function figures(large, small) {
  console.log(`figures: readSlicerFigures, median of ${FIGURE_RUNS} (aim: a few milliseconds)`);
  for (const file of [large, small]) {
    const measured = [];
    for (let run = 0; run < FIGURE_RUNS; run += 1) {
      const started = performance.now();
      await page.readSlicerFigures(file.bytes);
      measured.push(performance.now() - started);
    }
    line(file.label, `${median(measured).toFixed(2)} ms`);
  }
}

/** Sets the layer slider as a user's drag does, and answers the milliseconds to the next frame. */
const STEP_SCRIPT = async (value, layerSlider) => {
  const slider = document.querySelector(layerSlider);
  const started = performance.now();
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, String(value));
  slider.dispatchEvent(new Event('input', { bubbles: true }));
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return performance.now() - started;
};

async function drawing(file) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  writeMarker(library, 'bench-toolpath');
  writeRecord(library, 'item', 'large', { displayName: 'Large print', ...writeBlob(library, 'large.gcode', Buffer.from(file.bytes)), importedAt: new Date().toISOString(), category: 'Functional', tags: [] }, stampOf('winBENCH1', 1));
  writeSettings(env, { libraryFolder: library, deviceId: 'winBENCH1' });
  const desktop = await startDesktop({ env });
  try {
    const opened = [];
    for (let run = 0; run < OPENINGS; run += 1) {
      opened.push(
        await desktop.executeAsyncScript(
          async (card, layerCanvas) => {
            const frame = () => new Promise((done) => requestAnimationFrame(done));
            let button;
            while (!(button = document.querySelector(`${card} button`))) await frame();
            const started = performance.now();
            button.click();
            let canvas;
            while (!((canvas = document.querySelector(layerCanvas)) && canvas.width > 0)) await frame();
            await frame();
            return performance.now() - started;
          },
          libraryViewParts.card,
          modelPageParts.layerCanvas,
        ),
      );
      if (run < OPENINGS - 1) await closeModelPage(desktop);
    }
    const layers = await desktop.executeScript((slider) => Number(document.querySelector(slider).max) + 1, modelPageParts.layerSlider);
    const step = (layer) => desktop.executeAsyncScript(STEP_SCRIPT, layer, modelPageParts.layerSlider);
    const up = [];
    await step(0);
    for (let layer = 1; layer < Math.min(layers, STEPS); layer += 1) up.push(await step(layer));
    const jumps = [];
    for (let run = 0; run < JUMPS; run += 1) {
      jumps.push(await step(layers - 1));
      jumps.push(await step(0));
    }
    console.log(`drawing: the ${file.label} page in the real window, ${layers} layers`);
    const firstLayer = median(opened);
    line(`click on the card to the first drawn layer, median of ${OPENINGS}`, `${firstLayer.toFixed(0)} ms  (aim < ${FIRST_LAYER_AIM_MS} ms) ${firstLayer < FIRST_LAYER_AIM_MS ? 'met' : 'MISSED'}`);
    line('a step one layer up to the next frame, median / p95', `${median(up).toFixed(1)} / ${p95(up).toFixed(1)} ms`);
    line('a jump between the top and the bottom layer, median / p95', `${median(jumps).toFixed(1)} / ${p95(jumps).toFixed(1)} ms`);
  } finally {
    await desktop.close();
  }
}

function unpacking(file) {
  const { binaryGcodeFile, gcodeBlocks } = page;
  const text = new TextDecoder().decode(file.bytes);
  const codecs = [
    ['stored', 0, 'plain'],
    ['deflate', 1, 'plain'],
    ['heatshrink 11/4', 2, 'plain'],
    ['heatshrink 12/4', 3, 'plain'],
    ['MeatPack', 0, 'meatpack'],
    ['heatshrink 12/4 + MeatPack with comments', 3, 'meatpackComments'],
  ];
  console.log(`unpacking: unpackBinaryGcode of the ${file.label} file's binary twin in node, median of ${RUNS}`);
  return (async () => {
    for (const [name, compression, codec] of codecs) {
      const twin = binaryGcodeFile(gcodeBlocks(text, compression, codec));
      const measured = [];
      for (let run = 0; run < RUNS; run += 1) {
        const started = performance.now();
        await page.unpackBinaryGcode(twin);
        measured.push(performance.now() - started);
      }
      line(name, rate(file.bytes.length, median(measured)));
    }
    const deflated = gcodeBlocks(text, 0, 'plain').map((block) => deflateSync(block.data));
    line("reference: node's zlib inflating the same deflated blocks", rate(file.bytes.length, median(times(RUNS, () => deflated.forEach((block) => inflateSync(block))))));
  })();
}

try {
  const small = { label: '1 MB', ...slice('small', ['--scale', '1.15']) };
  // A smoke run reads the small file in place of the two large ones.
  const medium = smoke ? { ...small } : { label: '50 MB', ...slice('medium', ['--scale', '3', '--duplicate', '3']) };
  const large = smoke ? { ...small } : { label: '250 MB', ...slice('large', ['--scale', '4.7', '--duplicate', '4']) };
  for (const file of [small, medium, large]) file.label = `${file.label} (${megabytes(file.bytes.length).toFixed(1)} MB)`;
  await parsing([medium, large]);
  await figures(large, small);
  await drawing(medium);
  await unpacking(medium);
} finally {
  rmSync(work, { recursive: true, force: true });
}
