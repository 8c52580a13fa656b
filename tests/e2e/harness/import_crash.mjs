// Imports killed at random moments: a copy of the program (import_crash_program.mjs) imports a
// folder, or a backup of the same models with a print each, and is killed, its harness with
// SIGKILL, once a seeded number of calls were answered; then the library is opened again and
// checked, and the same folder or backup imported again. Shared by the test (a few runs) and the
// benchmark (many).
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from './page.mjs';
import { randomSource } from './randomSource.mjs';

const DEVICE = 'winCRASH1';
const programPath = new URL('./import_crash_program.mjs', import.meta.url).pathname;

/** A small binary STL that its index makes unique. */
function smallStl(index) {
  const bytes = Buffer.alloc(84 + 2 * 50);
  bytes.write(`crash model ${index}`, 0);
  bytes.writeUInt32LE(2, 80);
  bytes.writeFloatLE(index, 84);
  return bytes;
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

/**
 * What is wrong with the library folder as a crash left it: a record file that is not a whole
 * record, a live model whose blob is missing or holds other bytes, or two live models of one file.
 */
function problemsOnDisk(library, validateRecord) {
  const problems = [];
  const seen = new Map();
  let folder = [];
  try {
    folder = readdirSync(join(library, 'items'));
  } catch {
    return problems;
  }
  for (const name of folder.filter((entry) => !entry.startsWith('~'))) {
    let record;
    try {
      record = validateRecord(JSON.parse(readFileSync(join(library, 'items', name), 'utf8')));
    } catch (error) {
      problems.push(`items/${name} is not a whole record: ${error.message}`);
      continue;
    }
    if (record.deleted?.v === true) continue;
    const { sha256: sha, ext } = Object.fromEntries(Object.entries(record.fields).map(([field, { v }]) => [field, v]));
    let bytes;
    try {
      bytes = readFileSync(join(library, 'blobs', `${sha}.${ext}`));
    } catch {
      problems.push(`items/${name} names blobs/${sha}.${ext}, which is not there`);
      continue;
    }
    if (sha256(bytes) !== sha) problems.push(`blobs/${sha}.${ext} holds other bytes`);
    if (seen.has(sha)) problems.push(`items/${name} and items/${seen.get(sha)} are one model`);
    seen.set(sha, name);
  }
  return problems;
}

/** A backup of the folder's `count` models, each with one print. */
function writeBackup(models, count, path) {
  const id = (index) => `${String(index).padStart(8, '0')}-0000-4000-8000-000000000000`;
  const files = Array.from({ length: count }, (_, index) => ({ id: id(index), originalFilename: `part-${index}.stl`, displayName: `Part ${index}` }));
  const journal = files.map((file, index) => ({ id: `pr-${index}`, fileID: file.id, timestamp: 1_740_000_000_000 + index * 60_000, success: true }));
  const manifest = JSON.stringify({ version: 2, exportedAt: 1_740_000_000_000, app: 'Corvantile for Mac', files, printing: { journal } });
  const script = [
    'import sys, zipfile',
    'models, count, path, manifest = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.stdin.read()',
    'with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:',
    '    z.writestr("manifest.json", manifest)',
    '    for n in range(count): z.write(f"{models}/part-{n}.stl", f"stls/{n:08d}-0000-4000-8000-000000000000.stl")',
  ].join('\n');
  execFileSync('python3', ['-c', script, models, String(count), path], { input: manifest });
}

/**
 * Prepares `count` model files once (`from` 'backup': and their backup); answers `run` (seed), which
 * runs one killed import and checks the library.
 */
export async function crashRuns({ count = 300, from = 'folder' } = {}) {
  const page = await importPage(
    'platform/DesktopAdapter.ts',
    'store/store.ts',
    'platform/nativeFiles.ts',
    'store/record.ts',
    'intake/importChosen.ts',
    'backups/backupMerge.ts',
    'records/itemView.ts',
    'printRecords/journal.ts',
  );
  const { DesktopAdapter, LibraryStore, NativeFiles, importChosen, importBackup, allItems, validateRecord, JOURNAL } = page;
  const sources = freshHome('corvantile-crash-models-');
  const models = join(sources.HOME, 'Models');
  mkdirSync(models);
  const expected = new Set();
  for (let index = 0; index < count; index += 1) {
    const bytes = smallStl(index);
    writeFileSync(join(models, `part-${index}.stl`), bytes);
    expected.add(sha256(bytes));
  }
  const backup = join(sources.HOME, 'crash.cvbackup');
  if (from === 'backup') writeBackup(models, count, backup);
  const source = from === 'backup' ? backup : models;
  // A whole import answers about 1.06 calls a file for a folder (its import; a batch reads no record
  // of a new item) and 5.0 for the backup (its import, and its model's and print's records read twice
  // in the one batch): the kill lands anywhere in it, or a little after it.
  const callsAFile = from === 'backup' ? 5.4 : 1.15;

  /** Answers the problems found after one seeded kill (none: all is well). */
  async function run(seed) {
    const random = randomSource(seed);
    const env = freshHome('corvantile-crash-');
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    const killAfter = 1 + Math.floor(random() * count * callsAFile);
    const problems = [];
    try {
      const program = spawn(process.execPath, [programPath, from, source, DEVICE, String(killAfter)], {
        env: { ...process.env, ...env },
        stdio: ['ignore', 'inherit', 'inherit'],
      });
      const exit = await new Promise((resolve) => program.on('exit', resolve));
      if (exit !== 0) problems.push(`the program ended with ${exit}`);
      problems.push(...problemsOnDisk(library, validateRecord));

      const harness = startHarness({ env, dialogs: [source] });
      bridgeToHarness(harness);
      const store = await LibraryStore.open(new NativeFiles(), DEVICE);
      const adapter = new DesktopAdapter();
      const shas = allItems(store).map((item) => item.sha256);
      if (new Set(shas).size !== shas.length) problems.push('the reopened library lists a model twice');
      problems.push(...problemsOnDisk(library, validateRecord));
      if (from === 'backup') await importBackup(adapter, store, await adapter.pickBackup());
      else await importChosen(adapter, store, await adapter.pickFolder());
      const after = allItems(store).map((item) => item.sha256);
      const missing = [...expected].filter((sha) => !after.includes(sha)).length;
      if (missing > 0) problems.push(`${missing} models are missing after importing the folder again`);
      if (new Set(after).size !== after.length || after.length !== expected.size) {
        problems.push(`importing again left ${after.length} models for ${expected.size} files`);
      }
      if (from === 'backup') {
        const live = new Set(allItems(store).map((item) => item.id));
        const prints = store.records(JOURNAL).filter((record) => live.has(record.fields.fileID?.v)).length;
        if (prints !== count) problems.push(`importing again left ${prints} prints of the models for ${count} in the backup`);
      }
      problems.push(...problemsOnDisk(library, validateRecord));
      store.close();
      await harness.close();
    } finally {
      rmSync(env.HOME, { recursive: true, force: true });
    }
    return problems.map((problem) => `seed ${seed} (killed after ${killAfter} answers): ${problem}`);
  }

  return {
    run,
    close: () => rmSync(sources.HOME, { recursive: true, force: true }),
  };
}
