// Importing a folder of small STL files end to end: the folder picked through the real native
// commands (build/command-harness), each file copied into the blob store and filed as an item by
// the page's import, in models per second; beside it, cp -r + sync + sha256sum of the same folder.
// Run with bench/run import-folder, or after scripts/build:  node bench/import_folder.mjs [file count]
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from '../tests/e2e/harness/page.mjs';

const COUNT = Number(process.argv[2] ?? 1000);

/** A 12-triangle binary STL whose header makes each file unique. */
function smallStl(index) {
  const bytes = Buffer.alloc(84 + 12 * 50);
  bytes.write(`bench model ${index}`, 0);
  bytes.writeUInt32LE(12, 80);
  for (let t = 0; t < 12; t += 1) for (let f = 0; f < 12; f += 1) bytes.writeFloatLE((t * 12 + f + index) % 7, 84 + t * 50 + f * 4);
  return bytes;
}

const env = freshHome('corvantile-bench-');
const models = join(env.HOME, 'Models');
mkdirSync(models);
for (let index = 0; index < COUNT; index += 1) writeFileSync(join(models, `part-${index}.stl`), smallStl(index));
const library = join(env.HOME, 'Corvantile Library');
mkdirSync(library);
writeSettings(env, { libraryFolder: library, deviceId: 'winBENCH1' });

const harness = startHarness({ env, dialogs: [models] });
try {
  bridgeToHarness(harness);
  const { DesktopAdapter, LibraryStore, NativeFiles, importChosen, importSummary } = await importPage(
    'platform/DesktopAdapter.ts',
    'store/store.ts',
    'store/files.ts',
    'library/importChosen.ts',
  );
  const adapter = new DesktopAdapter();
  const store = await LibraryStore.open(new NativeFiles(), 'winBENCH1');

  const start = performance.now();
  const result = await importChosen(adapter, store, await adapter.pickFolder());
  const seconds = (performance.now() - start) / 1000;
  if (result.added !== COUNT) throw new Error(`expected ${COUNT} models: ${importSummary(result)}`);

  const copy = join(env.HOME, 'copy');
  const peerStart = performance.now();
  execFileSync('cp', ['-r', models, copy]);
  execFileSync('sync');
  execFileSync('sh', ['-c', 'sha256sum "$0"/* > /dev/null', copy]);
  const peerSeconds = (performance.now() - peerStart) / 1000;

  console.log(`import of ${COUNT} small STL files: ${(COUNT / seconds).toFixed(0)} models/s (${seconds.toFixed(2)} s)`);
  console.log(`cp -r + sync + sha256sum:        ${(COUNT / peerSeconds).toFixed(0)} files/s (${peerSeconds.toFixed(2)} s)`);
} finally {
  await harness.close();
  rmSync(env.HOME, { recursive: true, force: true });
}
