// Two figures of the native file layer through the real router (build/command-harness), each beside
// its peer measured in the same run:
// - model_import of one 1 GiB file (copy and SHA-256 in one pass, flushed to disk) against
//   cp + sync + sha256sum of the same file;
// - library_read_texts of a folder of 10,000 small records against cat of the same files.
// Run after scripts/build:  node bench/library_files.mjs [MiB] [record count]
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, writeSync } from 'node:fs';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';

const MIB = Number(process.argv[2] ?? 1024);
const RECORDS = Number(process.argv[3] ?? 10_000);

function bigFile(path) {
  const piece = Buffer.alloc(1 << 20);
  const file = openSync(path, 'w');
  for (let i = 0; i < MIB; i += 1) {
    piece.fill(i & 255);
    piece.writeUInt32LE(i, 0);
    writeSync(file, piece);
  }
  closeSync(file);
}

async function timed(work) {
  const start = performance.now();
  const value = await work();
  return { ms: performance.now() - start, value };
}

const env = freshHome('corvantile-bench-');
const library = join(env.HOME, 'Corvantile Library');
mkdirSync(join(library, 'items'), { recursive: true });
mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
writeFileSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json'), JSON.stringify({ libraryFolder: library }));

const model = join(env.HOME, 'big.stl');
bigFile(model);
for (let index = 0; index < RECORDS; index += 1)
  writeFileSync(join(library, 'items', `item-${index}.json`), `{"format":1,"id":"item-${index}","kind":"item","fields":{}}\n`);

execFileSync('sync');
const harness = startHarness({ env, dialogs: [[model]] });
const [{ source }] = (await harness.call('models_pick')).ok;

const copy = join(env.HOME, 'copy.stl');
const peer = await timed(() => {
  execFileSync('cp', [model, copy]);
  execFileSync('sync');
  return execFileSync('sha256sum', [copy]).toString().split(' ')[0];
});
const imported = await timed(() => harness.call('model_import', { source }));
if (imported.value.err) throw new Error(imported.value.err);
if (imported.value.ok.sha256 !== peer.value) throw new Error('the digests differ');
const rate = (ms) => `${((MIB / 1024) / (ms / 1000)).toFixed(2)} GiB/s`;
console.log(`model_import of ${MIB} MiB: ${imported.ms.toFixed(0)} ms (${rate(imported.ms)})`);
console.log(`  cp + sync + sha256sum:  ${peer.ms.toFixed(0)} ms (${rate(peer.ms)})  (aim: model_import faster)`);

const cat = await timed(() => execFileSync('sh', ['-c', 'cat -- *.json > /dev/null'], { cwd: join(library, 'items') }));
const read = await timed(() => harness.call('library_read_texts', { dir: 'items' }));
if (read.value.ok?.length !== RECORDS) throw new Error(`read ${read.value.ok?.length} records`);
console.log(`library_read_texts of ${RECORDS} records: ${read.ms.toFixed(0)} ms (answer as JSON included)`);
console.log(`  cat of the same files:  ${cat.ms.toFixed(0)} ms`);

await harness.close();
rmSync(env.HOME, { recursive: true, force: true });
