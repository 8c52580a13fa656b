// Backups and exports of a library of 1,000 generated models (STL meshes of 100 KiB–2 MiB, 100 3MF
// files, 200 G-code files kept with their models, 2,000 prints), through the real native commands
// (build/command-harness) and the page's manifest builder and merge, each beside its reference:
//   backup_export                    vs zip -r -6 of the same files
//   backup_open, then member imports and merge into a fresh library
//                                    vs unzip + sha256sum + sync
//   models_export_zip of the models  vs zip -j -6
//   model_export of a 1 GiB model    vs cp + sync
// and a ZIP64 check: a ZIP of one 4 GiB + 1 byte (sparse) .3mf, stored, read back by Python's zipfile.
// Run with bench/run backup, or after scripts/build:  node bench/backup.mjs [model count]
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, openSync, rmSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

import { freshHome, startHarness } from '../tests/e2e/harness/harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { sized } from './timing.mjs';

const COUNT = Number(process.argv[2] ?? sized(1000, 20));
const THREE_MF = Math.round(COUNT / 10);
const GCODE = Math.round(COUNT / 5);
const PRINTS = COUNT * 2;
const KIB = 1024;

const page = await importPage(
  'platform/DesktopAdapter.ts',
  'store/store.ts',
  'platform/nativeFiles.ts',
  'intake/importChosen.ts',
  'backups/backupManifest.ts',
  'backups/backupMerge.ts',
  'printRecords/journal.ts',
);

/** A binary STL of about `size` bytes: a wavy grid surface, as compressible as a real mesh. */
function meshStl(index, size) {
  const triangles = Math.max(1, Math.floor((size - 84) / 50));
  const bytes = Buffer.alloc(84 + triangles * 50);
  bytes.write(`bench mesh ${index}`, 0);
  bytes.writeUInt32LE(triangles, 80);
  const side = Math.ceil(Math.sqrt(triangles / 2)) + 1;
  const height = (x, y) => Math.round((Math.sin(x * 0.3 + index) * 4 + Math.cos(y * 0.2) * 3) * 100) / 100;
  for (let t = 0; t < triangles; t += 1) {
    const cell = t >> 1;
    const x = cell % side;
    const y = Math.floor(cell / side);
    const corners = t & 1 ? [[x, y], [x + 1, y], [x + 1, y + 1]] : [[x, y], [x + 1, y + 1], [x, y + 1]];
    let at = 84 + t * 50 + 12;
    for (const [cx, cy] of corners) {
      bytes.writeFloatLE(cx * 0.5, at);
      bytes.writeFloatLE(cy * 0.5, at + 4);
      bytes.writeFloatLE(height(cx, cy), at + 8);
      at += 12;
    }
  }
  return bytes;
}

/** Bytes that do not compress, as a 3MF (a ZIP already) does not. */
function packedBytes(index, size) {
  const bytes = Buffer.alloc(size);
  let state = index * 2654435761 + 1;
  for (let at = 0; at < size; at += 4) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes.writeUInt32LE(state, at - (at + 4 > size ? at + 4 - size : 0));
  }
  return bytes;
}

function gcodeText(index) {
  const lines = [];
  for (let n = 0; n < 8000; n += 1) lines.push(`G1 X${(n % 200) / 2} Y${(n * 7) % 200} E${(n * 0.013 + index).toFixed(4)}`);
  return `${lines.join('\n')}\n`;
}

function sizeOf(index) {
  return sized(100 * KIB + Math.floor(((index * 7919) % 1000) / 1000 * 1948 * KIB), 4 * KIB);
}

function time(work) {
  const start = performance.now();
  const value = work();
  return { value, seconds: (performance.now() - start) / 1000 };
}

async function timeAsync(work) {
  const start = performance.now();
  const value = await work();
  return { value, seconds: (performance.now() - start) / 1000 };
}

const line = (label, seconds, extra = '') => console.log(`${label.padEnd(44)} ${seconds.toFixed(2).padStart(7)} s${extra}`);
const ratio = (ours, peer) => `  (${(ours / peer).toFixed(2)}× the reference)`;

const env = freshHome('corvantile-bench-');
const work = join(env.HOME, 'work');
const models = join(env.HOME, 'Models');
const library = join(env.HOME, 'Corvantile Library');
for (const folder of [work, models, library]) mkdirSync(folder);
writeSettings(env, { libraryFolder: library, deviceId: 'winBENCH1' });

let totalBytes = 0;
for (let index = 0; index < COUNT; index += 1) {
  const three = index < THREE_MF;
  const bytes = three ? packedBytes(index, sizeOf(index) >> 1) : meshStl(index, sizeOf(index));
  totalBytes += bytes.length;
  writeFileSync(join(models, `model-${index}.${three ? '3mf' : 'stl'}`), bytes);
  if (index >= THREE_MF && index < THREE_MF + GCODE) writeFileSync(join(models, `model-${index}.gcode`), gcodeText(index));
}
console.log(`${COUNT} models (${THREE_MF} 3MF, ${GCODE} with G-code), ${(totalBytes / 2 ** 20).toFixed(0)} MiB of models, ${PRINTS} prints`);

const backup = join(work, 'bench.cvbackup');
const harness = startHarness({ env, dialogs: [models, backup, join(work, 'models.zip'), join(work, 'big-copy.3mf'), join(work, 'huge.zip')] });
let second;
try {
  bridgeToHarness(harness);
  const adapter = new page.DesktopAdapter();
  const store = await page.LibraryStore.open(new page.NativeFiles(), 'winBENCH1');
  // The folder's models, and its G-code files kept with the models of the same name.
  await page.importChosen(adapter, store, await adapter.pickFolder());
  const ids = store.records('item').map((record) => record.id);
  const operations = [];
  for (let n = 0; n < PRINTS; n += 1) {
    operations.push({ kind: page.JOURNAL, id: `pr-${n}`, changes: { fileID: ids[n % ids.length], timestamp: new Date(1_740_000_000_000 + n * 60_000).toISOString(), rating: 4, success: true, note: '' } });
  }
  for (let at = 0; at < operations.length; at += 200) await store.apply(operations.slice(at, at + 200));
  if (ids.length !== COUNT) throw new Error(`expected ${COUNT} models, the library has ${ids.length}`);

  // Writing the backup.
  const built = page.buildBackupManifest(page.backupInputOf(store));
  const saved = await timeAsync(() => adapter.saveBackup(store, built.manifest, built.entries, 'bench'));
  if (saved.value.models !== COUNT) throw new Error(`the backup holds ${saved.value.models} models`);
  const blobs = join(library, 'blobs');
  const zipped = time(() => execFileSync('zip', ['-q', '-r', '-6', join(work, 'reference.zip'), '.'], { cwd: blobs }));
  line('backup_export', saved.seconds, ratio(saved.seconds, zipped.seconds));
  line('zip -r -6 of the same files', zipped.seconds);

  // Opening it and bringing it into a fresh library.
  const freshEnv = freshHome('corvantile-bench-');
  const freshLibrary = join(freshEnv.HOME, 'Corvantile Library');
  mkdirSync(freshLibrary);
  writeSettings(freshEnv, { libraryFolder: freshLibrary, deviceId: 'winBENCH2' });
  second = startHarness({ env: freshEnv, dialogs: [backup] });
  bridgeToHarness(second);
  const freshAdapter = new page.DesktopAdapter();
  const freshStore = await page.LibraryStore.open(new page.NativeFiles(), 'winBENCH2');
  const picked = await freshAdapter.pickBackup();
  const opened = await timeAsync(() => freshAdapter.openBackup(picked));
  line('backup_open (manifest and listing)', opened.seconds, opened.seconds < 0.5 ? '  (aim: under 0.5 s)' : '  (aim missed: under 0.5 s)');
  const merged = await timeAsync(() => page.importBackup(freshAdapter, freshStore, picked));
  if (merged.value.added !== COUNT) throw new Error(page.backupSummary(merged.value));
  const unpack = join(work, 'unpacked');
  const reference = time(() => {
    execFileSync('unzip', ['-q', backup, '-d', unpack]);
    execFileSync('sh', ['-c', 'find "$0" -type f -exec sha256sum {} + > /dev/null && sync', unpack]);
  });
  line('member imports and merge', merged.seconds, `  ${(COUNT / merged.seconds).toFixed(0)} models/s${ratio(merged.seconds, reference.seconds)}`);
  line('unzip + sha256sum + sync', reference.seconds, `  ${(COUNT / reference.seconds).toFixed(0)} models/s`);
  await second.close();
  second = undefined;
  bridgeToHarness(harness);

  // A ZIP of every model.
  const refs = store.records('item').map((record) => {
    const v = (name) => record.fields[name]?.v;
    return { sha256: v('sha256'), ext: v('ext'), name: v('displayName') };
  });
  const zip = await timeAsync(() => harness.call('models_export_zip', { entries: refs, suggested: 'models' }));
  if (zip.value.ok?.count !== COUNT) throw new Error(JSON.stringify(zip.value));
  const zipJ = time(() => execFileSync('sh', ['-c', 'zip -q -j -6 "$0" "$1"/*', join(work, 'reference-j.zip'), blobs]));
  line('models_export_zip', zip.seconds, ratio(zip.seconds, zipJ.seconds));
  line('zip -j -6 of the same files', zipJ.seconds);

  // A copy of a 1 GiB model.
  const big = join(work, 'big.3mf');
  const chunk = packedBytes(7, sized(16 << 20, 16 << 10));
  const fd = openSync(big, 'w');
  for (let n = 0; n < 64; n += 1) writeSync(fd, chunk);
  closeSync(fd);
  const { sha256: bigSha } = JSON.parse(execFileSync('sh', ['-c', 'printf \'{"sha256":"%s"}\' "$(sha256sum "$0" | cut -d" " -f1)"', big]).toString());
  execFileSync('cp', [big, join(blobs, `${bigSha}.3mf`)]);
  execFileSync('sync');
  const copy = await timeAsync(() => harness.call('model_export', { model: { sha256: bigSha, ext: '3mf', name: 'Big' } }));
  if (copy.value.err) throw new Error(copy.value.err);
  const cp = time(() => {
    execFileSync('cp', [big, join(work, 'cp-copy.3mf')]);
    execFileSync('sync');
  });
  line('model_export of a 1 GiB model', copy.seconds, ratio(copy.seconds, cp.seconds));
  line('cp + sync', cp.seconds);
  rmSync(big);

  // ZIP64: a stored entry of 4 GiB + 1 byte.
  const hugeSha = 'a'.repeat(64);
  const hugeBlob = join(blobs, `${hugeSha}.3mf`);
  const hugeFd = openSync(hugeBlob, 'w');
  ftruncateSync(hugeFd, sized(2 ** 32, 2 ** 20) + 1);
  closeSync(hugeFd);
  const huge = await timeAsync(() => harness.call('models_export_zip', { entries: [{ sha256: hugeSha, ext: '3mf', name: 'Huge' }], suggested: 'huge' }));
  if (huge.value.err) throw new Error(huge.value.err);
  const readBack = execFileSync('python3', ['-c', 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\ni = z.infolist()[0]\nprint(i.filename, i.file_size, i.compress_type, z.testzip())', join(work, 'huge.zip')]).toString().trim();
  line('ZIP64 of 4 GiB + 1 byte, stored', huge.seconds, `  zipfile reads: ${readBack}`);
  console.log(`(the ZIP64 archive is ${statSync(join(work, 'huge.zip')).size} bytes)`);
} finally {
  await second?.close();
  await harness.close();
  rmSync(env.HOME, { recursive: true, force: true });
}
