// Bringing a linked folder's models in line with its scan: the page's reconcileLink over the real
// native layer (build/command-harness) for 10,000 and 50,000 files in folders of 100, the first pass
// (every file a new model) and a pass over the unchanged folder, each beside link_scan of that
// folder. Aim: 50,000 files within 6x of 10,000; the unchanged pass writes nothing, in under 0.5 s.
// Run with bench/run reconcile-link, or after scripts/build:  node bench/reconcile_link.mjs [counts…]
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { sized, timed } from './timing.mjs';

const COUNTS = process.argv.length > 2 ? process.argv.slice(2).map(Number) : sized([10_000, 50_000], [20, 40]);
const PER_FOLDER = 100;
const DEVICE = 'winBENCH1';
const LINK = 'ln-bench-0001';
const UNCHANGED_AIM_MS = 500;
const GROWTH_AIM = 6;

const page = await importPage('store/store.ts', 'platform/nativeFiles.ts', 'store/testing/watchedFiles.ts', 'records/links.ts', 'linkedFolders/reconcileLink.ts');

function makeFolder(folder, count) {
  for (let at = 0; at < count; at += PER_FOLDER) {
    const sub = join(folder, `group ${Math.floor(at / 1000)}`, `folder ${at / PER_FOLDER}`);
    mkdirSync(sub, { recursive: true });
    for (let file = at; file < Math.min(at + PER_FOLDER, count); file += 1) writeFileSync(join(sub, `part-${file}.stl`), `solid ${file}\n`);
  }
}

async function measure(count) {
  const env = freshHome('corvantile-bench-');
  const library = join(env.HOME, 'Corvantile Library');
  const models = join(env.HOME, 'Models');
  mkdirSync(library);
  makeFolder(models, count);
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE, links: { [LINK]: models } });
  const harness = startHarness({ env });
  bridgeToHarness(harness);
  try {
    const files = new page.WatchedFiles(new page.NativeFiles());
    const store = await page.LibraryStore.open(files, DEVICE);
    const link = await page.createLink(store, LINK, 'Models');
    const pass = async () => {
      const scan = await timed(async () => {
        const answer = await harness.call('link_scan', { id: LINK });
        if (answer.err) throw new Error(answer.err);
        return answer.ok;
      });
      files.changes.length = 0;
      const reconcile = await timed(() => page.reconcileLink(store, link, scan.value));
      return { scanMs: scan.ms, ms: reconcile.ms, result: reconcile.value, writes: files.changes.length };
    };
    const first = await pass();
    if (first.result.added !== count) throw new Error(`expected ${count} new models, the pass found ${first.result.added}`);
    const unchanged = await pass();
    return { first, unchanged };
  } finally {
    await harness.close();
    rmSync(env.HOME, { recursive: true, force: true });
  }
}

const probe = startHarness();
const answer = await probe.call('links_places');
await probe.close();
if (!Array.isArray(answer.ok)) {
  console.error(`The native link commands do not answer (${answer.err}). Build them, then run this again.`);
  process.exit(1);
}

const figures = new Map();
for (const count of COUNTS) {
  const { first, unchanged } = await measure(count);
  figures.set(count, { first, unchanged });
  console.log(`${count} files, first pass:     reconcileLink ${first.ms.toFixed(0)} ms (${first.writes} writes) beside link_scan ${first.scanMs.toFixed(0)} ms`);
  console.log(
    `${count} files, unchanged pass: reconcileLink ${unchanged.ms.toFixed(0)} ms (${unchanged.writes} writes) beside link_scan ${unchanged.scanMs.toFixed(0)} ms` +
      ` (aim: no writes, under ${UNCHANGED_AIM_MS} ms)`,
  );
}
const [small, large] = [Math.min(...COUNTS), Math.max(...COUNTS)];
if (small !== large) {
  const growth = figures.get(large).first.ms / figures.get(small).first.ms;
  console.log(`first pass of ${large} against ${small}: ${growth.toFixed(2)}x (aim: within ${GROWTH_AIM}x)`);
}
