// Importing a folder of small STL files end to end, in today's program and in the one before
// (bench/run builds it), beside cp -r + sync + sha256sum of the same folder, in one run:
// - picked through the real native commands (build/command-harness) and filed by the page's import,
//   in models per second;
// - dropped on the real window (build/corvantile-test), while a requestAnimationFrame probe in the
//   page notes the longest gap between frames and app_facts is asked every 100 ms.
// Run with bench/run import-folder, or after scripts/build:  node bench/import_folder.mjs [file count]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { pathToFileURL } from 'node:url';

import {
  beforeRoot,
  fromTree,
  measureIn,
  measurement,
  nowRoot,
  pageModuleIn,
  printTable,
  probedInWindow,
  removeWindowHome,
} from './before_and_now.mjs';
import { sized } from './timing.mjs';

const script = new URL(import.meta.url).pathname;

/** A 12-triangle binary STL whose header makes each file unique. */
function smallStl(index) {
  const bytes = Buffer.alloc(84 + 12 * 50);
  bytes.write(`bench model ${index}`, 0);
  bytes.writeUInt32LE(12, 80);
  for (let t = 0; t < 12; t += 1) for (let f = 0; f < 12; f += 1) bytes.writeFloatLE((t * 12 + f + index) % 7, 84 + t * 50 + f * 4);
  return bytes;
}

/** A fresh HOME with a folder of `count` models and an empty library set as the library folder. */
async function freshLibrary(count) {
  const { freshHome } = await fromTree('tests/e2e/harness/harness.mjs');
  const { writeSettings } = await fromTree('tests/e2e/harness/page.mjs');
  const env = freshHome('corvantile-bench-');
  const models = join(env.HOME, 'Models');
  mkdirSync(models);
  for (let index = 0; index < count; index += 1) writeFileSync(join(models, `part-${index}.stl`), smallStl(index));
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  writeSettings(env, { libraryFolder: library, deviceId: 'winBENCH1' });
  return { env, models };
}

/** The folder picked and imported through the harness: seconds. */
async function harnessImport(count) {
  const { startHarness } = await fromTree('tests/e2e/harness/harness.mjs');
  const { bridgeToHarness, importPage } = await fromTree('tests/e2e/harness/page.mjs');
  const { env, models } = await freshLibrary(count);
  const harness = startHarness({ env, dialogs: [models] });
  try {
    bridgeToHarness(harness);
    const { DesktopAdapter, LibraryStore, NativeFiles, importChosen, importSummary } = await importPage(
      'platform/DesktopAdapter.ts',
      'store/store.ts',
      pageModuleIn('platform/nativeFiles.ts', 'store/files.ts'),
      pageModuleIn('intake/importChosen.ts', 'library/importChosen.ts'),
    );
    const adapter = new DesktopAdapter();
    const store = await LibraryStore.open(new NativeFiles(), 'winBENCH1');
    const start = performance.now();
    const result = await importChosen(adapter, store, await adapter.pickFolder());
    const seconds = (performance.now() - start) / 1000;
    if (result.added !== count) throw new Error(`expected ${count} models: ${importSummary(result)}`);
    return { seconds };
  } finally {
    await harness.close();
    rmSync(env.HOME, { recursive: true, force: true });
  }
}

/** The folder dropped on the real window while the frame probe runs: its figures. */
async function windowImport(count) {
  const { env, models } = await freshLibrary(count);
  try {
    const figures = await probedInWindow(env, async (desktop, waitFor, view) => {
      // A drop nobody listens to yet is lost: the native side learns of a listener first.
      await desktop.executeAsyncScript(async () => {
        await window.__CORVANTILE_INTERNALS__.listen('models-dropped', () => {});
        return true;
      });
      await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), pathToFileURL(models).href);
      const summary = `Added ${count} models.`;
      await waitFor(async () => (await view.statusText()) === summary, { message: `"${summary}"`, timeoutMs: 600000, intervalMs: 100 });
    });
    return { ...figures, seconds: figures.ms / 1000 };
  } finally {
    await removeWindowHome(env.HOME);
  }
}

const asked = measurement();
if (asked) {
  const count = Number(asked.args[0]);
  const figures = asked.name === 'harness' ? await harnessImport(count) : await windowImport(count);
  console.log(JSON.stringify(figures));
} else {
  const count = Number(process.argv[2] ?? sized(1000, 20));
  process.env.CORVANTILE_ROOT ??= nowRoot;
  const { env, models } = await freshLibrary(count);
  const copy = join(env.HOME, 'copy');
  const peerStart = performance.now();
  execFileSync('cp', ['-r', models, copy]);
  execFileSync('sync');
  execFileSync('sh', ['-c', 'sha256sum "$0"/* > /dev/null', copy]);
  const peerSeconds = (performance.now() - peerStart) / 1000;
  rmSync(env.HOME, { recursive: true, force: true });

  // Without a program from before, only today's figures are shown.
  const both = (name) => [beforeRoot ? measureIn(beforeRoot, script, name, [count]) : null, measureIn(nowRoot, script, name, [count])];
  const [harnessBefore, harnessNow] = both('harness');
  const [windowBefore, windowNow] = both('window');

  const rate = (figure) => (figure ? `${(count / figure.seconds).toFixed(0)} models/s (${figure.seconds.toFixed(2)} s)` : '—');
  const gap = (figure) => (figure ? `${figure.longest.toFixed(0)} ms longest gap, ${figure.over50} over 50 ms in ${figure.frames} frames` : '—');
  // The window drawing nothing, just before the drop: gaps there are the machine's, not the import's.
  const facts = (figure) => (figure ? `${figure.factsLongest.toFixed(0)} ms at most (${figure.facts} asked)` : '—');
  const times = harnessBefore ? harnessBefore.seconds / harnessNow.seconds : null;
  const met = (ok) => (ok ? 'met' : 'NOT met');
  printTable([
    [
      `folder of ${count} small STL files, picked, end to end (harness)`,
      rate(harnessBefore),
      rate(harnessNow),
      `cp -r + sync + sha256sum: ${(count / peerSeconds).toFixed(0)} files/s`,
      `≥ 1,000 models/s and ≥ 6× before: ${times ? `${times.toFixed(1)}×, ` : ''}${met(count / harnessNow.seconds >= 1000 && (!times || times >= 6))}`,
    ],
    [`the same folder dropped on the real window`, rate(windowBefore), rate(windowNow), '—', '—'],
    [
      `frames while it is imported`,
      gap(windowBefore),
      gap(windowNow),
      `the idle window: ${gap(windowNow.idle)}`,
      `no gap over 50 ms: ${met(windowNow.longest <= 50)}`,
    ],
    [`app_facts while it is imported`, facts(windowBefore), facts(windowNow), '—', `within 50 ms: ${met(windowNow.factsLongest <= 50)}`],
  ]);
}
