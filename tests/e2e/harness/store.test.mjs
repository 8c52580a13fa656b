import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { startHarness } from './harness.mjs';
import { harnessInvoke, importPage, libraryHarness as pageLibraryHarness } from './page.mjs';

const DEVICE = 'winE2E01';

const libraryHarness = () => pageLibraryHarness(DEVICE);

const storeModules = () =>
  importPage('store/store.ts', 'platform/nativeFiles.ts', 'store/canonical.ts', 'store/record.ts', 'store/testing/watchedFiles.ts');

/** A record of another computer's, written into the library folder as a cloud drive would. */
function writeRecordOfOther(library, canonicalJson, id, fields) {
  mkdirSync(join(library, 'items'), { recursive: true });
  writeFileSync(join(library, 'items', `${id}.json`), canonicalJson({ format: 1, id, kind: 'item', fields }));
}

test('the store writes its files through the native library commands', async () => {
  const { harness, library } = await libraryHarness();
  try {
    const { LibraryStore, NativeFiles, WatchedFiles, canonicalJson } = await storeModules();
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

test('a record file that cannot be read loses no field of another computer', async () => {
  const { harness, library } = await libraryHarness();
  try {
    const { LibraryStore, NativeFiles, canonicalJson } = await storeModules();
    const store = await LibraryStore.open(new NativeFiles(), DEVICE);
    const mine = await store.put('item', 'abc', { name: 'from this computer' });
    const both = { ...mine.fields, color: { v: 'red', t: '000000000000001-0000-winOTHER' } };
    writeRecordOfOther(library, canonicalJson, 'abc', both);
    const file = join(library, 'items', 'abc.json');
    await store.load();
    // A folder in the record's place reads as "" through library_read_texts, even for root.
    renameSync(file, `${file}.away`);
    mkdirSync(file);
    await store.load();
    assert.deepEqual(Object.keys(store.get('item', 'abc').fields).sort(), ['color', 'name']);
    rmdirSync(file);
    renameSync(`${file}.away`, file);
    const reopened = await LibraryStore.open(new NativeFiles(), DEVICE);
    assert.equal(reopened.get('item', 'abc').fields.color.v, 'red');
    assert.equal(readFileSync(file, 'utf8'), canonicalJson({ format: 1, id: 'abc', kind: 'item', fields: both }));
  } finally {
    await harness.close();
  }
});

/** A store over watched native files that wrote the record abc, and a field of another computer's. */
async function storeWithRecord() {
  const modules = await storeModules();
  const watched = new modules.WatchedFiles(new modules.NativeFiles());
  const store = await modules.LibraryStore.open(watched, DEVICE);
  const first = await store.put('item', 'abc', { name: 'first' });
  return { ...modules, watched, store, first, color: { v: 'red', t: '000000000000001-0000-winOTHER' } };
}

test("another computer's copy that lands during a batch is merged into what the batch writes", async () => {
  const { harness, library } = await libraryHarness();
  try {
    const { canonicalJson, watched, store, first, color } = await storeWithRecord();
    watched.beforeChange = (change) => {
      if (!change.path.startsWith('changes/')) return;
      watched.beforeChange = undefined;
      writeRecordOfOther(library, canonicalJson, 'abc', { ...first.fields, color });
    };
    const written = await store.put('item', 'abc', { name: 'second' });
    assert.deepEqual(written.fields.color, color);
    assert.equal(readFileSync(join(library, 'items', 'abc.json'), 'utf8'), canonicalJson(written));
  } finally {
    await harness.close();
  }
});

test("another computer's copy that lands after a batch's last read is kept beside its record and merged next", async () => {
  const { harness, library } = await libraryHarness();
  try {
    const { canonicalJson, watched, store, first, color } = await storeWithRecord();
    // Right before the one write of the batch, after its last read: a record it read and one it found no file of.
    const landing = { 'items/abc.json': { ...first.fields, color }, 'items/xyz.json': { color } };
    watched.beforeChange = (change) => {
      const fields = landing[change.path];
      if (fields) writeRecordOfOther(library, canonicalJson, change.path.slice('items/'.length, -'.json'.length), fields);
    };
    const written = await store.apply([
      { kind: 'item', id: 'abc', changes: { name: 'second' } },
      { kind: 'item', id: 'xyz', changes: { name: 'new' } },
    ]);
    watched.beforeChange = undefined;
    assert.deepEqual(written.map((record) => record.fields.color), [undefined, undefined]);
    const names = ['abc (conflicted copy).json', 'abc.json', 'xyz (conflicted copy).json', 'xyz.json'];
    assert.deepEqual(readdirSync(join(library, 'items')).sort(), names);
    await store.load();
    for (const [id, name] of [['abc', 'second'], ['xyz', 'new']]) {
      const record = store.get('item', id);
      assert.deepEqual([record.fields.name.v, record.fields.color], [name, color], id);
      assert.equal(readFileSync(join(library, 'items', `${id}.json`), 'utf8'), canonicalJson(record));
    }
    assert.deepEqual(readdirSync(join(library, 'items')).sort(), ['abc.json', 'xyz.json']);
  } finally {
    await harness.close();
  }
});

test('a stamp at the last valid time from another computer leaves every record valid', async () => {
  const { harness, library } = await libraryHarness();
  try {
    const { LibraryStore, NativeFiles, canonicalJson, validateRecord } = await storeModules();
    const far = { v: 'far', t: '999999999999999-0000-winOTHER' };
    writeRecordOfOther(library, canonicalJson, 'abc', { name: far });
    const store = await LibraryStore.open(new NativeFiles(), DEVICE);
    const record = await store.put('item', 'abc', { color: 'red' });
    const other = await store.put('item', 'xyz', { name: 'next' });
    for (const written of [record, other]) {
      const onDisk = JSON.parse(readFileSync(join(library, 'items', `${written.id}.json`), 'utf8'));
      assert.deepEqual(validateRecord(onDisk), written);
    }
    assert.deepEqual(record.fields.name, far);
    assert.match(other.fields.name.t, /^0\d{14}-[0-9a-f]{4}-winE2E01$/);
  } finally {
    await harness.close();
  }
});

test('two program copies on one device id lose no change-log file while one compacts', async () => {
  const { env, harness, library } = await libraryHarness();
  const second = startHarness({ env });
  try {
    const { LibraryStore, NativeFiles } = await storeModules();
    const log = join(library, 'changes', DEVICE);
    const copyOfSecond = await LibraryStore.open(new NativeFiles(harnessInvoke(second)), DEVICE);
    mkdirSync(log, { recursive: true });
    for (let number = 1; number <= 257; number += 1) {
      const t = `001740000000000-${number.toString(16).padStart(4, '0')}-${DEVICE}`;
      const entry = { id: `old${number % 5}`, kind: 'item', field: 'n', v: number, t };
      writeFileSync(join(log, `${String(number).padStart(8, '0')}.json`), `${JSON.stringify([entry])}\n`);
    }
    const batches = async () => {
      for (let at = 0; at < 40; at += 1) await copyOfSecond.put('item', `new${at}`, { n: at });
    };
    const [compacting] = await Promise.all([LibraryStore.open(new NativeFiles(), DEVICE), batches()]);
    const names = readdirSync(log);
    assert.ok(names.length <= 41, `compaction left ${names.length} files`);
    rmSync(join(library, 'items'), { recursive: true });
    await Promise.all([compacting.load(), copyOfSecond.load()]);
    for (const store of [compacting, copyOfSecond]) {
      for (let id = 0; id < 5; id += 1) assert.equal(store.get('item', `old${id}`).fields.n.v, 257 - ((257 - id) % 5));
      for (let at = 0; at < 40; at += 1) assert.equal(store.get('item', `new${at}`)?.fields.n.v, at, `new${at}`);
    }
  } finally {
    await Promise.all([harness.close(), second.close()]);
  }
});
