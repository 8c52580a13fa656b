// Figures of the native file layer, in today's program and in the one before (bench/run builds
// it), each beside its peer measured in the same run:
// - model_import of one 1 GiB file (copy and SHA-256 in one pass, flushed to disk) through the real
//   router (build/command-harness), against cp + sync + sha256sum of the same file;
// - library_read_texts of a folder of 10,000 small records against cat of the same files;
// - a store batch of 200 records written in the real window (build/corvantile-test), with the
//   commands that program's store sends for it, while a requestAnimationFrame probe notes the
//   longest gap between frames and app_facts is asked every 100 ms.
// Run with bench/run library-files, or after scripts/build:  node bench/library_files.mjs [MiB] [record count]
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import {
  beforeRoot,
  fromTree,
  measureIn,
  measurement,
  nowRoot,
  printTable,
  probedInWindow,
  removeWindowHome,
} from './before_and_now.mjs';
import { sized, timed } from './timing.mjs';

const script = new URL(import.meta.url).pathname;
const DEVICE = 'winBENCH1';

function bigFile(path, mib) {
  const piece = Buffer.alloc(1 << 20);
  const file = openSync(path, 'w');
  for (let i = 0; i < mib; i += 1) {
    piece.fill(i & 255);
    piece.writeUInt32LE(i, 0);
    writeSync(file, piece);
  }
  closeSync(file);
}

async function freshLibrary() {
  const { freshHome } = await fromTree('tests/e2e/harness/harness.mjs');
  const env = freshHome('corvantile-bench-');
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(join(library, 'items'), { recursive: true });
  const config = join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'settings.json'), JSON.stringify({ libraryFolder: library, deviceId: DEVICE, links: {} }));
  return { env, library };
}

/** model_import of the file and library_read_texts of `records` records: milliseconds and the digest. */
async function harnessFigures(model, records) {
  const { startHarness } = await fromTree('tests/e2e/harness/harness.mjs');
  const { env, library } = await freshLibrary();
  for (let index = 0; index < records; index += 1)
    writeFileSync(join(library, 'items', `item-${index}.json`), `{"format":1,"id":"item-${index}","kind":"item","fields":{}}\n`);
  execFileSync('sync');
  const harness = startHarness({ env, dialogs: [[model]] });
  try {
    const [{ source }] = (await harness.call('models_pick')).ok;
    const imported = await timed(() => harness.call('model_import', { source }));
    if (imported.value.err) throw new Error(imported.value.err);
    const read = await timed(() => harness.call('library_read_texts', { dir: 'items' }));
    if (read.value.ok?.length !== records) throw new Error(`read ${read.value.ok?.length} records`);
    return { importMs: imported.ms, sha256: imported.value.ok.sha256, readMs: read.ms };
  } finally {
    await harness.close();
    rmSync(env.HOME, { recursive: true, force: true });
  }
}

/**
 * The commands a store batch of 200 new records sends, as the program's own store sends them: the
 * records read, the change log written, then each record read again and written on its own, or
 * (where the program has library_write_texts) all read again and written in one batch.
 */
async function writeBatchOf200(device) {
  const invoke = (name, args) => window.__CORVANTILE_INTERNALS__.invoke(name, args);
  const batched = await invoke('library_write_texts', { files: [] }).then(
    () => true,
    () => false,
  );
  const ids = Array.from({ length: 200 }, (_, i) => `bench-${i}`);
  const record = (id) => ({ path: `items/${id}.json`, text: `${JSON.stringify({ fields: {}, format: 1, id, kind: 'item' }, null, 2)}\n` });
  await Promise.all(ids.map((id) => invoke('library_read_text', { path: record(id).path })));
  await invoke('library_list', { dir: `changes/${device}` });
  await invoke('library_write_text', { path: `changes/${device}/00000900.json`, text: '[]\n', exclusive: true });
  if (batched) {
    await Promise.all(ids.map((id) => invoke('library_read_text', { path: record(id).path })));
    await invoke('library_write_texts', { files: ids.map(record) });
  } else {
    for (const id of ids) {
      await invoke('library_read_text', { path: record(id).path });
      await invoke('library_write_text', record(id));
    }
  }
  return batched;
}

/** The batch of 200 written in the real window while the frame probe runs: its figures. */
async function windowFigures() {
  const { env } = await freshLibrary();
  try {
    return await probedInWindow(env, (desktop) => desktop.executeAsyncScript(writeBatchOf200, DEVICE));
  } finally {
    await removeWindowHome(env.HOME);
  }
}

const asked = measurement();
if (asked) {
  const figures = asked.name === 'harness' ? await harnessFigures(asked.args[0], Number(asked.args[1])) : await windowFigures();
  console.log(JSON.stringify(figures));
} else {
  const mib = Number(process.argv[2] ?? sized(1024, 1));
  const records = Number(process.argv[3] ?? sized(10_000, 20));
  process.env.CORVANTILE_ROOT ??= nowRoot;
  const { freshHome } = await fromTree('tests/e2e/harness/harness.mjs');
  const scratch = freshHome('corvantile-bench-files-');
  try {
    const model = join(scratch.HOME, 'big.stl');
    bigFile(model, mib);
    const items = join(scratch.HOME, 'items');
    mkdirSync(items);
    for (let index = 0; index < records; index += 1)
      writeFileSync(join(items, `item-${index}.json`), `{"format":1,"id":"item-${index}","kind":"item","fields":{}}\n`);
    execFileSync('sync');
    const copy = join(scratch.HOME, 'copy.stl');
    const peer = await timed(() => {
      execFileSync('cp', [model, copy]);
      execFileSync('sync');
      return execFileSync('sha256sum', [copy]).toString().split(' ')[0];
    });
    rmSync(copy);
    const cat = await timed(() => execFileSync('sh', ['-c', 'cat -- *.json > /dev/null'], { cwd: items }));

    const both = (name, args = []) => [beforeRoot ? measureIn(beforeRoot, script, name, args) : null, measureIn(nowRoot, script, name, args)];
    const [filesBefore, filesNow] = both('harness', [model, records]);
    for (const figures of [filesBefore, filesNow]) if (figures && figures.sha256 !== peer.value) throw new Error('the digests differ');
    const [batchBefore, batchNow] = both('window');

    const rate = (ms) => `${ms.toFixed(0)} ms (${(mib / 1024 / (ms / 1000)).toFixed(2)} GiB/s)`;
    const met = (ok) => (ok ? 'met' : 'NOT met');
    const gap = (figure) => (figure ? `${figure.longest.toFixed(0)} ms longest gap, ${figure.over50} over 50 ms (${figure.ms.toFixed(0)} ms)` : '—');
    const facts = (figure) => (figure ? `${figure.factsLongest.toFixed(0)} ms at most (${figure.facts} asked)` : '—');
    printTable([
      [
        `model_import of one ${mib} MiB file`,
        filesBefore ? rate(filesBefore.importMs) : '—',
        rate(filesNow.importMs),
        `cp + sync + sha256sum: ${rate(peer.ms)}`,
        `never slower than the reference: ${(filesNow.importMs / peer.ms).toFixed(2)}× its time, ${met(filesNow.importMs <= peer.ms)}`,
      ],
      [
        `library_read_texts of ${records} records`,
        filesBefore ? `${filesBefore.readMs.toFixed(0)} ms` : '—',
        `${filesNow.readMs.toFixed(0)} ms`,
        `cat of the same files: ${cat.ms.toFixed(0)} ms`,
        '—',
      ],
      [
        'frames while a batch of 200 records is written',
        gap(batchBefore),
        gap(batchNow),
        `the idle window: ${batchNow.idle.longest.toFixed(0)} ms longest gap, ${batchNow.idle.over50} over 50 ms`,
        `no gap over 50 ms: ${met(batchNow.longest <= 50)}`,
      ],
      ['app_facts meanwhile', facts(batchBefore), facts(batchNow), '—', `within 50 ms: ${met(batchNow.factsLongest <= 50)}`],
    ]);
  } finally {
    rmSync(scratch.HOME, { recursive: true, force: true });
  }
}
