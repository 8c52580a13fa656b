// Opening a library of 10,000 item records through the real native layer (build/command-harness),
// and a second open of the unchanged library, which must write nothing.
// Run after scripts/build:  node bench/store_open.mjs [record count]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { sized } from './timing.mjs';

const DEVICE = 'winBENCH1';
const COUNT = Number(process.argv[2] ?? sized(10_000, 20));
const AIM_MS = 1000;

function itemRecord(canonicalJson, index) {
  const t = `${String(1_740_000_000_000 + index).padStart(15, '0')}-0000-winOTHER`;
  const fields = {
    name: { v: `Model ${index}`, t },
    sha256: { v: index.toString(16).padStart(64, '0'), t },
    ext: { v: 'stl', t },
    size: { v: 1000 + index, t },
    category: { v: 'Functional', t },
    tags: { v: ['bench', `tag${index % 50}`], t },
    folderPaths: { v: [`Folder ${index % 100}`], t },
    addedAt: { v: new Date(1_740_000_000_000 + index).toISOString(), t },
  };
  return canonicalJson({ format: 1, id: `item-${index}`, kind: 'item', fields });
}

function makeLibrary(folder, canonicalJson) {
  const marker = { libraryID: '00000000-0000-4000-8000-000000000000', formatVersion: 1, minReaderVersion: 1, createdAt: new Date().toISOString() };
  writeFileSync(join(folder, 'corvantile.json'), `${JSON.stringify(marker, null, 2)}\n`);
  mkdirSync(join(folder, 'items'));
  for (let index = 0; index < COUNT; index += 1) {
    writeFileSync(join(folder, 'items', `item-${index}.json`), itemRecord(canonicalJson, index));
  }
}

async function timedOpen(LibraryStore, files) {
  const start = performance.now();
  const store = await LibraryStore.open(files, DEVICE);
  return { store, ms: performance.now() - start };
}

const env = freshHome('corvantile-bench-');
const library = join(env.HOME, 'Corvantile Library');
mkdirSync(library);
writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
const page = await importPage('store/store.ts', 'platform/nativeFiles.ts', 'store/canonical.ts', 'store/testing/watchedFiles.ts');
makeLibrary(library, page.canonicalJson);

const harness = startHarness({ env });
bridgeToHarness(harness);
const probe = await harness.call('library_list', { dir: 'items' });
if (probe.err) {
  console.error(`The native library commands do not answer (${probe.err}). Build them, then run this again.`);
  await harness.close();
  process.exit(1);
}

const first = await timedOpen(page.LibraryStore, new page.WatchedFiles(new page.NativeFiles()));
const second = await timedOpen(page.LibraryStore, new page.WatchedFiles(new page.NativeFiles()));
await harness.close();

const loaded = first.store.records('item').length;
console.log(`records loaded:            ${loaded}   expected ${COUNT}`);
console.log(`first open:                ${first.ms.toFixed(0)} ms   aim < ${AIM_MS} ms`);
console.log(`second open:               ${second.ms.toFixed(0)} ms   aim < ${AIM_MS} ms`);
console.log(`writes of the second open: ${second.store.fs.changes.length}   aim 0`);
process.exit(loaded === COUNT && second.store.fs.changes.length === 0 ? 0 : 1);
