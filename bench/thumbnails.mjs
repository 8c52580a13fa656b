// Model pictures in the real window (the test build) over a library of 1,000 generated STL models,
// mostly small and one in a hundred of 1,000,000 triangles, asked for as the grid scrolls through
// them from top to bottom:
//   rate: pictures per minute, beside the same drawings back to back (the sum of each drawing's
//     own span in the page's timeline, from reading the file to the picture stored): aim within
//     1.3× of that floor;
//   frames: requestAnimationFrame intervals while the pictures are drawn under a still view, p95,
//     longest and the count over 50 ms, beside the same view idle afterwards (what the window
//     itself gives on this display): aim p95 ≤ 16.7 ms, none over 50 ms;
//   memory: the web process's resident memory after 100 pictures and after all of them, beside the
//     JPEG bytes of those pictures, which the page keeps as picture addresses: aim growing by no
//     more than they do.
// The models come into the folder once the empty library is open, so that no drawing starts before
// the page notes them. Resident memory moves with the collection of the large models' buffers, so
// it is read once more after the idle view. Run: bench/run thumbnails (Xvfb and a session bus);
// bench/run --smoke: 12 small models.
import { mkdirSync, readdirSync, renameSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { libraryViewParts as parts, libraryWindow, windowSize } from '../tests/e2e/desktop/controls.mjs';
import { freshHome, startDesktop, waitFor } from '../tests/e2e/desktop/driver.mjs';
import { importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { daysAgo, stampOf, writeBlob, writeMarker, writeRecord } from '../tests/e2e/support/libraryFolder.mjs';
import { recordFrames, recordedFrames } from './frames.mjs';
import { memoryOf, webProcessOf } from './processes.mjs';
import { median, p95, sized } from './timing.mjs';

const MODELS = sized(1000, 12);
/** Every hundredth model, from the fiftieth, is a large one; the smoke run has none. */
const LARGE_EVERY = sized(100, 0);
const isLarge = (at) => LARGE_EVERY > 0 && at % LARGE_EVERY === 50;
const LARGE_TRIANGLES = 1_000_000;
const FIRST_MEMORY_AT = sized(100, 4);
const IDLE_MS = sized(5000, 1000);
const DRAWING_TIMEOUT_MS = 30 * 60_000;
const DEVICE = 'winBENCH1';
const RATE_AIM = 1.3;
const FRAME_AIM_MS = 16.7;
const LONGEST_AIM_MS = 50;

const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(1).padStart(7)} MiB`;
const verdict = (met) => (met ? 'met' : 'MISSED');

/** A torus of `around` × `across` quads (two triangles each), its radii and place set by `at`. */
function torus(around, across, at) {
  const big = 20 + (at % 37);
  const small = 4 + (at % 11);
  const point = (u, v) => {
    const a = (2 * Math.PI * u) / around;
    const b = (2 * Math.PI * v) / across;
    const ring = big + small * Math.cos(b);
    return [ring * Math.cos(a), ring * Math.sin(a) * (1 + (at % 5) / 10), small * Math.sin(b)];
  };
  const list = new Float32Array(around * across * 18);
  let i = 0;
  for (let u = 0; u < around; u += 1) {
    for (let v = 0; v < across; v += 1) {
      const [p, q, r, s] = [point(u, v), point(u + 1, v), point(u + 1, v + 1), point(u, v + 1)];
      for (const corner of [p, q, r, p, r, s]) {
        list.set(corner, i);
        i += 3;
      }
    }
  }
  return list;
}

/** The models' blobs and records, written into `staging` as they would lie in a library folder. */
function writeModels(staging, writeBinaryStl) {
  let seed = 11;
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  let largeBytes = 0;
  for (let at = 0; at < MODELS; at += 1) {
    // Small ones from 144 to about 14,400 triangles.
    const [around, across] = isLarge(at) ? [1000, LARGE_TRIANGLES / 2000] : [12 + Math.floor(108 * random()), 6 + Math.floor(54 * random())];
    const bytes = Buffer.from(writeBinaryStl(torus(around, across, at)));
    if (isLarge(at)) largeBytes += bytes.length;
    const name = `Ring ${String(at).padStart(4, '0')}`;
    const fields = { displayName: name, importedAt: daysAgo(1 + (at % 30)), category: 'Uncategorized', tags: [], ...writeBlob(staging, `${name}.stl`, bytes) };
    writeRecord(staging, 'item', `ring-${at}`, fields, stampOf(DEVICE));
  }
  return largeBytes;
}

/** The pictures in the library's thumbs/ folder, and their bytes. */
function pictures(folder) {
  try {
    const names = readdirSync(join(folder, 'thumbs'));
    return { count: names.length, bytes: names.reduce((sum, name) => sum + statSync(join(folder, 'thumbs', name)).size, 0) };
  } catch {
    return { count: 0, bytes: 0 };
  }
}

const { writeBinaryStl } = await importPage('viewer/stl.ts');
const env = freshHome();
const folder = join(env.HOME, 'Bench Library');
const staging = join(env.HOME, 'Staged models');
writeMarker(folder, 'bench-thumbnails');
const largeBytes = writeModels(staging, writeBinaryStl);
writeSettings(env, { libraryFolder: folder, deviceId: DEVICE });

const desktop = await startDesktop({ env });
const ui = libraryWindow(desktop);
try {
  await windowSize(desktop, 1280, 820);
  await ui.shown();
  const web = webProcessOf(desktop.pid());
  const before = memoryOf(web, 'VmRSS');

  // Every drawing's span as the page notes it.
  await desktop.executeScript(() => {
    window.__drawings = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.name === 'thumbnail: drawing') window.__drawings.push([entry.startTime, entry.duration]);
    }).observe({ type: 'measure' });
  });
  // The models arrive, and the view reads the folder again as when the window gets the focus.
  mkdirSync(join(folder, 'items'), { recursive: true });
  renameSync(join(staging, 'blobs'), join(folder, 'blobs'));
  for (const name of readdirSync(join(staging, 'items'))) renameSync(join(staging, 'items', name), join(folder, 'items', name));
  await desktop.executeScript(() => window.dispatchEvent(new Event('focus')));
  await waitFor(
    () => desktop.executeScript((count, total) => document.querySelector(count)?.textContent.replace(/\D/g, '') === String(total), parts.count, MODELS),
    { message: `${MODELS} models in the view`, timeoutMs: 120_000 },
  );

  // The grid scrolled through a screen at a time, more cards shown whenever it offers them.
  const scrollStart = Date.now();
  await waitFor(
    () =>
      desktop.executeScript(
        (models, more) => {
          document.querySelector(more)?.click();
          const area = document.querySelector(models);
          area.scrollBy(0, area.clientHeight);
          return document.querySelector(more) === null && area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
        },
        parts.models,
        parts.more,
      ),
    { message: 'the grid scrolled to its end', timeoutMs: 300_000, intervalMs: 100 },
  );
  const scrollSeconds = (Date.now() - scrollStart) / 1000;

  // The view stands still while the rest is drawn.
  await recordFrames(desktop);
  let first = null;
  const ended = Date.now() + DRAWING_TIMEOUT_MS;
  for (;;) {
    const shown = pictures(folder);
    if (first === null && shown.count >= FIRST_MEMORY_AT) first = { ...shown, memory: memoryOf(web, 'VmRSS') };
    if (shown.count >= MODELS) break;
    const drawings = await desktop.executeScript(() => window.__drawings.length);
    if (drawings >= MODELS) throw new Error(`${MODELS - shown.count} of the ${MODELS} drawings wrote no picture`);
    if (Date.now() > ended) throw new Error(`only ${shown.count} of ${MODELS} pictures after ${DRAWING_TIMEOUT_MS / 60_000} minutes`);
    await new Promise((wait) => setTimeout(wait, 200));
  }
  const all = { ...pictures(folder), memory: memoryOf(web, 'VmRSS') };
  const drawingFrames = await recordedFrames(desktop);
  await recordFrames(desktop);
  await new Promise((wait) => setTimeout(wait, IDLE_MS));
  const idleFrames = await recordedFrames(desktop);
  const settled = memoryOf(web, 'VmRSS');
  const drawings = await waitFor(() => desktop.executeScript((total) => (window.__drawings.length >= total ? window.__drawings : null), MODELS), {
    message: 'every drawing noted',
  });

  const spans = drawings.map(([, duration]) => duration);
  const wall = Math.max(...drawings.map(([start, duration]) => start + duration)) - Math.min(...drawings.map(([start]) => start));
  const backToBack = spans.reduce((sum, span) => sum + span, 0);
  const perMinute = (count, spent) => (count * 60_000) / spent;
  const large = Array.from({ length: MODELS }, (_, at) => at).filter(isLarge).length;
  console.log(`${MODELS} STL models (${large} of ${LARGE_TRIANGLES.toLocaleString('en')} triangles, ${mib(largeBytes).trim()}), the grid at 1280×820 scrolled through in ${scrollSeconds.toFixed(1)} s`);
  console.log('');
  console.log('rate');
  console.log(`  pictures per minute, first drawing to last     ${perMinute(MODELS, wall).toFixed(0).padStart(7)}   (${(wall / 1000).toFixed(1)} s)`);
  console.log(`  the same drawings back to back (the floor)     ${perMinute(MODELS, backToBack).toFixed(0).padStart(7)}   (${(backToBack / 1000).toFixed(1)} s)`);
  console.log(`  ${(wall / backToBack).toFixed(2)}× the floor (aim within ${RATE_AIM}×) ${verdict(wall / backToBack <= RATE_AIM)}`);
  console.log(`  one drawing: median ${ms(median(spans))}, longest ${ms(Math.max(...spans))}`);
  console.log('');
  console.log(`frames (requestAnimationFrame intervals)          p95   longest   frames   over ${LONGEST_AIM_MS} ms`);
  const over = (frames) => frames.filter((frame) => frame > LONGEST_AIM_MS).length;
  const frameLine = (name, frames) =>
    console.log(`  ${name.padEnd(44)} ${ms(p95(frames))} ${ms(Math.max(...frames))}   ${String(frames.length).padStart(6)}   ${String(over(frames)).padStart(6)}`);
  frameLine('while the pictures are drawn, the view still', drawingFrames);
  frameLine('the same view idle', idleFrames);
  const framesMet = p95(drawingFrames) <= FRAME_AIM_MS && Math.max(...drawingFrames) <= LONGEST_AIM_MS;
  console.log(`  aim p95 ≤ ${FRAME_AIM_MS} ms and none over ${LONGEST_AIM_MS} ms while drawing: ${verdict(framesMet)}`);
  console.log('');
  console.log(`memory of the web process (resident)            memory   grown by   JPEG bytes held`);
  console.log(`  the empty library, before any picture       ${mib(before)}`);
  console.log(`  after ${String(first.count).padEnd(4)} pictures                          ${mib(first.memory)} ${mib(first.memory - before)} ${mib(first.bytes)}`);
  console.log(`  after ${String(all.count).padEnd(4)} pictures                          ${mib(all.memory)} ${mib(all.memory - before)} ${mib(all.bytes)}`);
  console.log(`  after those and ${IDLE_MS / 1000} s idle                     ${mib(settled)} ${mib(settled - before)} ${mib(all.bytes)}`);
  const grown = all.memory - first.memory;
  const held = all.bytes - first.bytes;
  console.log(`  from ${first.count} to ${all.count} pictures it grew by ${mib(grown).trim()} while the pictures grew by ${mib(held).trim()}: ${verdict(grown <= held)}`);
  console.log(`  its high-water mark                         ${mib(memoryOf(web, 'VmHWM'))}`);
} finally {
  await desktop.close();
  rmSync(env.HOME, { recursive: true, force: true });
}
