import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from './page.mjs';

const DEVICE = 'winE2E01';

async function libraryHarness() {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
  const harness = startHarness({ env });
  bridgeToHarness(harness);
  return { harness, library };
}

/** Null when the native library commands are there, else why the test cannot run yet. */
async function missingCommands(harness) {
  const answer = await harness.call('library_write_text', { path: 'probe.json', text: '' });
  if (answer.err?.startsWith('Command library_write_text not found')) return 'the native library commands are not built yet';
  assert.deepEqual(answer, { ok: null });
  await harness.call('library_remove', { path: 'probe.json' });
  return null;
}

test('the store writes its files through the native library commands', async (t) => {
  const { harness, library } = await libraryHarness();
  try {
    const missing = await missingCommands(harness);
    if (missing) return t.skip(missing);
    const { LibraryStore, NativeFiles, WatchedFiles, canonicalJson } = await importPage(
      'store/store.ts',
      'store/files.ts',
      'store/canonical.ts',
      'store/testing/watchedFiles.ts',
    );
    const store = await LibraryStore.open(new NativeFiles(), DEVICE);
    const record = await store.put('item', 'cube-1', { name: 'Cube', size: 12, tags: ['test'] });

    const marker = readFileSync(join(library, 'corvantile.json'), 'utf8');
    assert.deepEqual(Object.keys(JSON.parse(marker)), ['libraryID', 'formatVersion', 'minReaderVersion', 'createdAt']);
    assert.equal(marker, `${JSON.stringify(JSON.parse(marker), null, 2)}\n`);

    const itemText = readFileSync(join(library, 'items', 'cube-1.json'), 'utf8');
    assert.equal(itemText, canonicalJson(record));
    assert.match(itemText, /^\{\n {2}"fields": \{\n {4}"name": \{\n {6}"t": "\d{15}-0000-winE2E01",\n {6}"v": "Cube"\n/);
    assert.ok(itemText.endsWith('}\n'));

    assert.deepEqual(readdirSync(join(library, 'changes', DEVICE)), ['00000001.json']);
    const log = readFileSync(join(library, 'changes', DEVICE, '00000001.json'), 'utf8');
    const stamp = record.fields.name.t;
    assert.equal(
      log,
      `[{"id":"cube-1","kind":"item","field":"name","v":"Cube","t":"${stamp}"},` +
        `{"id":"cube-1","kind":"item","field":"size","v":12,"t":"${stamp}"},` +
        `{"id":"cube-1","kind":"item","field":"tags","v":["test"],"t":"${stamp}"}]\n`,
    );

    const blob = await store.addBlob(new TextEncoder().encode('solid cube\nendsolid\n'), 'Cube.STL');
    assert.ok(existsSync(join(library, 'blobs', `${blob.sha256}.stl`)));
    assert.deepEqual(await store.readBlob(blob.sha256, 'stl'), new TextEncoder().encode('solid cube\nendsolid\n'));
    assert.equal(await store.readBlob(blob.sha256, 'obj'), null);

    writeFileSync(
      join(library, 'items', 'cube-1 (conflicted copy).json'),
      canonicalJson({ ...record, fields: { color: { v: 'red', t: '000000000000001-0000-winOTHER' } } }),
    );
    const watched = new WatchedFiles(new NativeFiles());
    const reopened = await LibraryStore.open(watched, DEVICE);
    assert.deepEqual(Object.keys(reopened.get('item', 'cube-1').fields).sort(), ['color', 'name', 'size', 'tags']);
    assert.deepEqual(readdirSync(join(library, 'items')), ['cube-1.json']);
    assert.ok(reopened.hasBlob(blob.sha256, 'stl'));

    watched.changes.length = 0;
    await reopened.load();
    assert.deepEqual(watched.changes, []);
  } finally {
    await harness.close();
  }
});
