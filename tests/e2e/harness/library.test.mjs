// The library folder, its files, blob import and folder watching through the real router.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { importPage, libraryHarness } from './page.mjs';

const settingsFile = (env) => join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json');

function writeSettings(env, settings) {
  mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
  writeFileSync(settingsFile(env), typeof settings === 'string' ? settings : JSON.stringify(settings));
}

describe('the library folder', () => {
  it('library_use_default makes the default folder and writes settings.json byte for byte', async () => {
    const harness = startHarness();
    const folder = join(harness.env.HOME, 'Documents', 'Corvantile Library');
    assert.deepEqual(await harness.call('library_use_default'), {
      ok: { folder, deviceId: null, folderExists: true, offer: null },
    });
    assert.equal((await harness.call('library_set_device', { deviceId: 'winabc12345' })).ok.deviceId, 'winabc12345');
    assert.equal((await harness.call('library_set_device', { deviceId: 'winzzzzzzzz' })).ok.deviceId, 'winabc12345');
    assert.deepEqual(await harness.call('library_set_device', { deviceId: 'ab-c' }), {
      err: 'a device id is 4 to 40 letters or digits',
    });
    assert.equal(
      readFileSync(settingsFile(harness.env), 'utf8'),
      `{\n  "libraryFolder": "${folder}",\n  "deviceId": "winabc12345",\n  "links": {}\n}`,
    );
    await harness.close();
  });

  it('two copies started on a new computer settle on the device id the first one stored', async () => {
    // The second copy's library_use_default comes before the first's id, or after it: then its save
    // must keep the id the first stored.
    for (const secondChoosesFirst of [true, false]) {
      const env = freshHome();
      const first = startHarness({ env });
      const second = startHarness({ env });
      try {
        await Promise.all([first.call('library_info'), second.call('library_info')]);
        await first.call('library_use_default');
        if (secondChoosesFirst) await second.call('library_use_default');
        assert.equal((await first.call('library_set_device', { deviceId: 'winfirst1234' })).ok.deviceId, 'winfirst1234');
        if (!secondChoosesFirst) assert.equal((await second.call('library_use_default')).ok.deviceId, 'winfirst1234');
        assert.equal((await second.call('library_set_device', { deviceId: 'winsecond123' })).ok.deviceId, 'winfirst1234');
        assert.equal((await second.call('library_info')).ok.deviceId, 'winfirst1234');
        assert.match(readFileSync(settingsFile(env), 'utf8'), /"deviceId": "winfirst1234"/);
      } finally {
        await Promise.all([first.close(), second.close()]);
      }
    }
  });

  it('library_write_text with exclusive writes a new file once and answers "exists" after', async () => {
    const harness = startHarness();
    try {
      const { folder } = (await harness.call('library_use_default')).ok;
      const path = 'changes/winabc12345/00000001.json';
      assert.deepEqual(await harness.call('library_write_text', { path, text: '[1]\n', exclusive: true }), { ok: null });
      assert.deepEqual(await harness.call('library_write_text', { path, text: '[2]\n', exclusive: true }), { err: 'exists' });
      assert.deepEqual(await harness.call('library_write_text', { path, text: '[3]\n', exclusive: false }), { ok: null });
      assert.equal(readFileSync(join(folder, path), 'utf8'), '[3]\n');
      assert.deepEqual(readdirSync(join(folder, 'changes', 'winabc12345')), ['00000001.json']);
    } finally {
      await harness.close();
    }
  });

  it('a write that expects the file it read keeps a file landed since as a copy the next load merges', async () => {
    const { harness, library } = libraryHarness('winE2E01');
    try {
      const { LibraryStore, NativeFiles, canonicalJson } = await importPage('store/store.ts', 'platform/nativeFiles.ts', 'store/canonical.ts');
      const record = (id, fields) => canonicalJson({ format: 1, id, kind: 'item', fields });
      const sha256 = (text) => createHash('sha256').update(text).digest('hex');
      const name = (v, n) => ({ name: { v, t: `00000000000000${n}-0000-winE2E01` } });
      const color = { color: { v: 'red', t: '000000000000001-0000-winOTHER' } };
      const [a, b] = [record('a', name('a read', 1)), record('b', name('b read', 1))];
      const write = (files) => harness.call('library_write_texts', { files });
      assert.deepEqual(await write([{ path: 'items/a.json', text: a, expect: null }, { path: 'items/b.json', text: b, expect: null }]), { ok: null });
      const read = (await harness.call('library_read_text', { path: 'items/b.json' })).ok;

      // Another computer's copy of "b" lands between the read and the write; "a" is as it was read.
      const landed = record('b', { ...name('b read', 1), ...color });
      writeFileSync(join(library, 'items', 'b.json'), landed);
      const written = { a: record('a', name('a written', 2)), b: record('b', name('b written', 2)) };
      assert.deepEqual(
        await write([
          { path: 'items/a.json', text: written.a, expect: sha256(a) },
          { path: 'items/b.json', text: written.b, expect: sha256(read) },
        ]),
        { ok: null },
      );
      assert.deepEqual(readdirSync(join(library, 'items')), ['a.json', 'b (conflicted copy).json', 'b.json']);
      assert.equal(readFileSync(join(library, 'items', 'b.json'), 'utf8'), written.b);
      assert.equal(readFileSync(join(library, 'items', 'b (conflicted copy).json'), 'utf8'), landed);

      // A new record whose name another computer took meanwhile.
      writeFileSync(join(library, 'items', 'c.json'), record('c', color));
      const c = record('c', name('c new', 2));
      assert.deepEqual(await harness.call('library_write_text', { path: 'items/c.json', text: c, expect: null }), { ok: null });
      assert.equal(readFileSync(join(library, 'items', 'c.json'), 'utf8'), c);

      const store = await LibraryStore.open(new NativeFiles(), 'winE2E01');
      for (const [id, value] of [['b', 'b written'], ['c', 'c new']]) {
        assert.equal(store.get('item', id).fields.name.v, value);
        assert.deepEqual(store.get('item', id).fields.color, color.color);
      }
      assert.deepEqual(readdirSync(join(library, 'items')), ['a.json', 'b.json', 'c.json']);
    } finally {
      await harness.close();
    }
  });

  it('library_write_texts writes a batch of 2,000 records whole under a limit of 1,024 open files', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, links: {} });
    const harness = startHarness({ env, wrapper: ['prlimit', '--nofile=1024', '--'] });
    try {
      const files = Array.from({ length: 2000 }, (_, i) => ({ path: `items/r${i}.json`, text: `{"n":${i}}\n` }));
      assert.deepEqual(await harness.call('library_write_texts', { files }), { ok: null });
      const names = readdirSync(join(library, 'items'));
      assert.equal(names.length, 2000);
      assert.ok(names.every((name) => /^r\d+\.json$/.test(name)));
      assert.equal(readFileSync(join(library, 'items', 'r1999.json'), 'utf8'), '{"n":1999}\n');
    } finally {
      await harness.close();
    }
  });

  it('library_choose offers a folder of models, and library_use_picked makes a library inside it', async () => {
    const env = freshHome();
    const picked = join(env.HOME, 'Prints');
    mkdirSync(join(picked, '.cache'), { recursive: true });
    for (const name of ['a.stl', 'b.STL', 'c.stl', '.part.stl', '.cache/d.stl', 'notes.txt']) writeFileSync(join(picked, name), 'x');
    const marked = join(env.HOME, 'Shared');
    mkdirSync(marked);
    for (const name of ['corvantile.json', 'e.stl']) writeFileSync(join(marked, name), '{}');
    const harness = startHarness({ env, dialogs: [picked, null, marked] });
    const offered = await harness.call('library_choose');
    assert.deepEqual(offered.ok.offer, {
      path: picked,
      models: 3,
      more: false,
      defaultLibrary: join(env.HOME, 'Documents', 'Corvantile Library'),
    });
    assert.equal(offered.ok.folder, null);
    assert.equal((await harness.call('library_use_picked')).ok.folder, join(picked, 'Corvantile Library'));
    assert.deepEqual(await harness.call('library_use_picked'), {
      err: 'No folder is waiting to be used. Choose the folder again.',
    });
    assert.equal((await harness.call('library_choose')).ok.folder, join(picked, 'Corvantile Library'));
    assert.deepEqual((await harness.call('library_choose')).ok, { folder: marked, deviceId: null, folderExists: true, offer: null });
    await harness.close();
  });

  it('keeps a settings.json it could not read as settings.json.unreadable before replacing it', async () => {
    const env = freshHome();
    const broken = '{"libraryFolder": "/x", "deviceId": "winkeepme123", "links": {"ln-1": "/y"},}';
    writeSettings(env, broken);
    const harness = startHarness({ env });
    assert.deepEqual((await harness.call('library_info')).ok, { folder: null, deviceId: null, folderExists: false, offer: null });
    assert.equal(readFileSync(settingsFile(env), 'utf8'), broken);
    await harness.call('library_use_default');
    await harness.call('library_set_device', { deviceId: 'winnew12345' });
    assert.equal(readFileSync(settingsFile(env) + '.unreadable', 'utf8'), broken);
    assert.match(readFileSync(settingsFile(env), 'utf8'), /"deviceId": "winnew12345"/);
    await harness.close();
  });

  it('library_read_bytes of an absent file fails with "missing" and writes come back as written', async () => {
    const harness = startHarness();
    await harness.call('library_use_default');
    assert.deepEqual(await harness.call('library_read_bytes', { path: 'blobs/none.stl' }), { err: 'missing' });
    assert.deepEqual(await harness.callBytes('library_write_bytes', [1, 2, 3], { 'x-path': 'thumbs/a%20b.png' }), { ok: null });
    assert.deepEqual(await harness.call('library_read_bytes', { path: 'thumbs/a%20b.png' }), { bytes_base64: 'AQID' });
    assert.deepEqual(await harness.callBytes('library_write_bytes', [1], { 'x-path': 'thumbs/é.png' }), { err: 'missing path' });
    assert.deepEqual(await harness.callBytes('library_write_bytes', [1], {}), { err: 'missing path' });
    assert.deepEqual(await harness.call('library_write_text', { path: 'items/../x', text: '' }), {
      err: 'not a path inside the library: items/../x',
    });
    await harness.close();
  });
});

describe('blob import', () => {
  it('model_import of a granted file writes blobs/<sha256>.<ext>, once, leaving no temporary file', async () => {
    const env = freshHome();
    const model = join(env.HOME, 'Gear.STL');
    writeFileSync(model, Buffer.alloc(3 * 1024 * 1024 + 5, 7));
    const link = join(env.HOME, 'linked');
    mkdirSync(link);
    writeSettings(env, { links: { 'ln-1': link } });
    const harness = startHarness({ env, dialogs: [[model, join(env.HOME, 'notes.txt')]] });
    const library = (await harness.call('library_use_default')).ok.folder;
    assert.deepEqual(await harness.call('folders_watch'), { ok: null });
    const picked = (await harness.call('models_pick')).ok;
    assert.deepEqual(picked.map((file) => file.name), ['Gear.STL', 'notes.txt']);
    const sha256 = execFileSync('sha256sum', [model]).toString().split(' ')[0];
    const first = await harness.call('model_import', { source: picked[0].source });
    assert.deepEqual(first.ok, { sha256, ext: 'stl', size: 3 * 1024 * 1024 + 5, originalName: 'Gear.STL', added: true });
    const second = await harness.call('model_import', { source: picked[0].source, entry: null });
    assert.equal(second.ok.added, false);
    assert.deepEqual(await harness.call('model_import', { source: picked[1].source }), {
      err: 'This file type is not one Corvantile keeps.',
    });
    // A member index names a member of a pack; the file itself is never imported for it.
    assert.deepEqual(await harness.call('model_import', { source: picked[0].source, entry: 0 }), {
      err: 'That is not a ZIP file.',
    });
    assert.deepEqual(await harness.call('model_import', { source: 'file-99' }), {
      err: 'Corvantile no longer knows that file. Add it again.',
    });
    assert.deepEqual(readdirSync(join(library, 'blobs')), [`${sha256}.stl`]);
    // The next change the watcher reports is the linked folder's, not the import.
    writeFileSync(join(link, 'after.stl'), 'x');
    assert.deepEqual((await harness.nextEvent('folder-changed')).payload, { library: false, links: ['ln-1'] });
    await harness.close();
  });
});

describe('the folder watch', () => {
  it('reports a change from outside once, and two linked folders in one event in link-id order', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Library');
    const [first, second] = [join(env.HOME, 'First'), join(env.HOME, 'Second')];
    for (const folder of [library, first, second]) mkdirSync(folder);
    writeSettings(env, { libraryFolder: library, links: { 'ln-b': first, 'ln-a': second } });
    const harness = startHarness({ env });
    assert.deepEqual(await harness.call('folders_watch'), { ok: null });

    mkdirSync(join(library, 'printing', 'x'), { recursive: true });
    writeFileSync(join(library, 'printing', 'x', 'y.json'), '{}');
    assert.deepEqual((await harness.nextEvent('folder-changed')).payload, { library: true, links: [] });

    // Names the watcher leaves out and the program's own write: the next event is the sentinel's alone.
    writeFileSync(join(first, 'THUMBS.DB'), 'x');
    writeFileSync(join(first, 'model.stl.crdownload'), 'x');
    await harness.call('library_write_text', { path: 'items/own.json', text: '{}' });
    writeFileSync(join(second, 'sentinel.stl'), 'x');
    assert.deepEqual((await harness.nextEvent('folder-changed')).payload, { library: false, links: ['ln-a'] });

    writeFileSync(join(first, 'model.stl'), 'x');
    await new Promise((resolve) => setTimeout(resolve, 100));
    writeFileSync(join(second, 'model.stl'), 'x');
    assert.deepEqual((await harness.nextEvent('folder-changed')).payload, { library: false, links: ['ln-a', 'ln-b'] });
    assert.equal(harness.events.filter((event) => event.event === 'folder-changed').length, 3);
    await harness.close();
  });
});
