// Linked folders through the real router: places kept in settings.json, the scan, reads and
// imports of linked files. The linked tree itself is never changed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  symlinkSync,
  truncateSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { totalmem } from 'node:os';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, harnessPath, startHarness } from './harness.mjs';

const settingsFile = (env) => join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json');
const settingsText = (env) => readFileSync(settingsFile(env), 'utf8');

function writeSettings(env, settings) {
  mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
  writeFileSync(settingsFile(env), JSON.stringify(settings));
}

function writeFiles(folder, files) {
  for (const [name, bytes] of Object.entries(files)) {
    mkdirSync(join(folder, name, '..'), { recursive: true });
    writeFileSync(join(folder, name), bytes);
  }
}

/** Every entry below `folder` with what a change would alter: name, kind, size, time, inode. */
const treeFacts = (folder) => execFileSync('find', [folder, '-printf', '%P %y %s %T@ %i\n']).toString().split('\n').sort();

const notInsideLibrary = 'That folder is inside the Corvantile library. Choose the folder your own model files are in.';
const notThere = 'The linked folder is not there now. Reconnect the drive it is on, or locate it again in Settings.';

describe('link_scan', () => {
  it('lists the model files depth first in byte order, leaving out hidden names, other libraries and other files', async () => {
    const env = freshHome();
    const linked = join(env.HOME, 'Models');
    writeFiles(linked, {
      'a.stl': 'aa',
      '.x.stl': 'x',
      'Sub/b.stl': 'bbb',
      '.sub/c.stl': 'c',
      'Lib/corvantile.json': '{}',
      'Lib/d.stl': 'd',
      'notes.txt': 'n',
      'old.obj': 'o',
      'B.STL': 'B',
      'colon:.stl': 'c',
      'back\\slash.stl': 'b',
      'next\u0085line.stl': 'n',
    });
    writeFileSync(Buffer.concat([Buffer.from(linked + '/bad'), Buffer.from([0xff]), Buffer.from('.stl')]), 'x');
    writeFiles(env.HOME, { 'outside/far.stl': 'twelve bytes' });
    symlinkSync(join(env.HOME, 'outside', 'far.stl'), join(linked, 'far.stl'));
    symlinkSync(join(env.HOME, 'gone.stl'), join(linked, 'dangling.stl'));
    execFileSync('mkfifo', [join(linked, 'pipe.stl')]);
    execFileSync('touch', ['-d', '2024-01-02 03:04:05.678 UTC', join(linked, 'a.stl')]);
    utimesSync(join(linked, 'old.obj'), new Date('1969-07-20T20:17:00Z'), new Date('1969-07-20T20:17:00Z'));
    writeSettings(env, { links: { 'ln-1': linked } });
    const harness = startHarness({ env });
    const scanned = (await harness.call('link_scan', { id: 'ln-1' })).ok;
    const sizes = Object.fromEntries(scanned.map((entry) => [entry.path, entry.size]));
    assert.deepEqual(
      scanned.map((entry) => entry.path),
      ['B.STL', 'Sub/b.stl', 'a.stl', 'far.stl', 'old.obj'],
    );
    assert.deepEqual(sizes, { 'B.STL': 1, 'Sub/b.stl': 3, 'a.stl': 2, 'far.stl': 12, 'old.obj': 1 });
    assert.deepEqual(scanned[2], { path: 'a.stl', size: 2, modifiedMs: 1704164645678, onlineOnly: false });
    assert.equal(scanned[4].modifiedMs, 0, 'a time before 1970');

    symlinkSync('.', join(linked, 'loop'));
    assert.deepEqual((await harness.call('link_scan', { id: 'ln-1' })).ok, scanned);
    await harness.close();
  });

  it('answers exactly the first 200,000 model files in scan order', async () => {
    const env = freshHome();
    const linked = join(env.HOME, 'Many');
    for (let folder = 0; folder < 200; folder += 1) {
      const name = join(linked, `f${String(folder).padStart(3, '0')}`);
      mkdirSync(name, { recursive: true });
      for (let file = 0; file < 1000; file += 1) writeFileSync(join(name, `m${String(file).padStart(4, '0')}.stl`), '');
    }
    writeFileSync(join(linked, 'z.stl'), '');
    writeSettings(env, { links: { 'ln-many': linked } });
    const harness = startHarness({ env });
    const scanned = (await harness.call('link_scan', { id: 'ln-many' })).ok;
    assert.equal(scanned.length, 200000);
    assert.equal(scanned[0].path, 'f000/m0000.stl');
    assert.equal(scanned.at(-1).path, 'f199/m0999.stl');
    await harness.close();
    rmSync(env.HOME, { recursive: true, force: true });
  });

  it('answers a lattice of 22 levels, each holding two links to the next, with its one file once', { timeout: 30000 }, async () => {
    const env = freshHome();
    const linked = join(env.HOME, 'Lattice');
    for (let level = 0; level < 22; level += 1) {
      const folder = join(linked, `l${level}`);
      mkdirSync(folder, { recursive: true });
      if (level === 21) writeFileSync(join(folder, 'deep.stl'), 'x');
      else for (const name of ['p', 'q']) symlinkSync(`../l${level + 1}`, join(folder, name));
    }
    writeSettings(env, { links: { 'ln-lattice': join(linked, 'l0') } });
    const harness = startHarness({ env });
    try {
      const scanned = (await harness.call('link_scan', { id: 'ln-lattice' })).ok;
      assert.deepEqual(
        scanned.map((entry) => entry.path),
        [`${'p/'.repeat(21)}deep.stl`],
      );
    } finally {
      await harness.close();
    }
  });
});

describe('reading and importing a linked file', () => {
  it('answers "missing", "online-only" and the bytes as the file is, and leaves the linked tree as it was', async () => {
    const env = freshHome();
    const linked = join(env.HOME, 'Models');
    const model = Buffer.alloc(2 * 1024 * 1024 + 3, 5);
    writeFiles(linked, { 'part.stl': model, 'cloud.3mf': 'in the cloud', 'gone.stl': 'g', 'd.stl/inner.stl': 'i' });
    execFileSync('mkfifo', [join(linked, 'f.stl')]);
    const library = join(env.HOME, 'Library');
    mkdirSync(library);  // an import never makes a library folder that is not there
    writeSettings(env, { libraryFolder: library, links: { 'ln-1': linked } });
    const onlineOnly = join(env.HOME, 'online-only.json');
    writeFileSync(onlineOnly, JSON.stringify([join(linked, 'cloud.3mf')]));
    const harness = startHarness({ env, extraEnv: { CORVANTILE_TEST_ONLINE_ONLY: onlineOnly } });

    const scanned = (await harness.call('link_scan', { id: 'ln-1' })).ok;
    assert.deepEqual(
      scanned.map((entry) => [entry.path, entry.onlineOnly]),
      [['cloud.3mf', true], ['d.stl/inner.stl', false], ['gone.stl', false], ['part.stl', false]],
    );
    rmSync(join(linked, 'gone.stl'));
    const before = treeFacts(linked);

    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'gone.stl' }), { err: 'missing' });
    assert.deepEqual(await harness.call('link_import', { id: 'ln-1', path: 'gone.stl' }), { err: 'missing' });
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'cloud.3mf' }), { err: 'online-only' });
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'cloud.3mf', download: false }), {
      err: 'online-only',
    });
    assert.deepEqual(await harness.call('link_import', { id: 'ln-1', path: 'cloud.3mf' }), { err: 'online-only' });
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'cloud.3mf', download: true }), {
      bytes_base64: Buffer.from('in the cloud').toString('base64'),
    });
    assert.deepEqual(await harness.call('link_import', { id: 'ln-1', path: 'd.stl' }), { err: 'That is not a model file.' });
    // A pipe named like a model is refused at once rather than waited on.
    const notOrdinary = { err: 'This is not an ordinary file, so Corvantile does not read it.' };
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'f.stl' }), notOrdinary);
    assert.deepEqual(await harness.call('link_import', { id: 'ln-1', path: 'f.stl' }), notOrdinary);

    const read = await harness.call('link_read_bytes', { id: 'ln-1', path: 'part.stl' });
    assert.ok(Buffer.from(read.bytes_base64, 'base64').equals(model));
    const sha256 = execFileSync('sha256sum', [join(linked, 'part.stl')]).toString().split(' ')[0];
    const first = await harness.call('link_import', { id: 'ln-1', path: 'part.stl' });
    assert.deepEqual(first.ok, { sha256, ext: 'stl', size: model.length, originalName: 'part.stl', added: true });
    const second = await harness.call('link_import', { id: 'ln-1', path: 'part.stl' });
    assert.deepEqual(second.ok, { ...first.ok, added: false });
    assert.deepEqual(readdirSync(join(library, 'blobs')), [`${sha256}.stl`]);

    // The blob is written below the library root, where no link is followed.
    const outside = join(env.HOME, 'outside');
    mkdirSync(outside);
    rmSync(join(library, 'blobs'), { recursive: true });
    symlinkSync(outside, join(library, 'blobs'));
    assert.deepEqual(await harness.call('link_import', { id: 'ln-1', path: 'part.stl' }), {
      err: `Corvantile does not follow links inside its library folder: ${join(library, 'blobs')}.`,
    });
    assert.deepEqual(readdirSync(outside), []);

    assert.deepEqual(treeFacts(linked), before);
    await harness.close();
  });

  it('reads and imports a name written in another normal form by its NFC path', async () => {
    const env = freshHome();
    const linked = join(env.HOME, 'Models');
    const nfd = 'Cafe\u0301/te\u0302te.stl';
    writeFiles(linked, { [nfd]: 'decomposed', 'Both/re\u0301sume\u0301.stl': 'NFD file', 'Both/r\u00e9sum\u00e9.stl': 'NFC file' });
    mkdirSync(join(env.HOME, 'Library'));
    writeSettings(env, { libraryFolder: join(env.HOME, 'Library'), links: { 'ln-1': linked } });
    const harness = startHarness({ env });
    const bytes = (text) => ({ bytes_base64: Buffer.from(text).toString('base64') });
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'Caf\u00e9/t\u00eate.stl' }), bytes('decomposed'));
    assert.equal((await harness.call('link_import', { id: 'ln-1', path: 'Caf\u00e9/t\u00eate.stl' })).ok.originalName, 'te\u0302te.stl');
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'Both/re\u0301sume\u0301.stl' }), bytes('NFD file'));
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'Both/r\u00e9sum\u00e9.stl' }), bytes('NFC file'));
    await harness.close();
  });

  it('answers the too-big sentence for a file larger than memory, and goes on', async (t) => {
    const env = freshHome();
    const linked = join(env.HOME, 'Models');
    mkdirSync(linked);
    const tooBig = { err: 'This file is too big to read into memory. Close other programs and try again.' };
    writeFileSync(join(linked, 'huge.stl'), '');
    truncateSync(join(linked, 'huge.stl'), totalmem() + 1);
    writeFileSync(join(linked, 'small.stl'), 'ok');
    writeSettings(env, { links: { 'ln-1': linked } });
    const harness = startHarness({ env });
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'huge.stl' }), tooBig);
    assert.deepEqual(await harness.call('link_read_bytes', { id: 'ln-1', path: 'small.stl' }), { bytes_base64: 'b2s=' });
    await harness.close();

    // Under an address-space limit, a file below physical memory but above the limit.
    if (execFileSync('ldd', [harnessPath]).toString().includes('libasan')) return t.skip('not under the sanitizer');
    truncateSync(join(linked, 'huge.stl'), 3 * 1024 ** 3);
    const limited = startHarness({ env, wrapper: ['prlimit', `--as=${2 * 1024 ** 3}`, '--'] });
    assert.deepEqual(await limited.call('link_read_bytes', { id: 'ln-1', path: 'huge.stl' }), tooBig);
    assert.deepEqual(await limited.call('link_read_bytes', { id: 'ln-1', path: 'small.stl' }), { bytes_base64: 'b2s=' });
    assert.equal(await limited.close(), 0);
  });
});

describe('places', () => {
  it('stores places in settings.json in id order and refuses ids that break the link id rule', async () => {
    const env = freshHome();
    const one = join(env.HOME, 'One');
    const two = join(env.HOME, 'Two');
    mkdirSync(one);
    mkdirSync(two);
    const badIds = ['abc', 'a'.repeat(65), 'ln_1', 'ln 1'];
    const harness = startHarness({ env, dialogs: [two, one, null, ...badIds.map(() => one), two] });
    assert.deepEqual(await harness.call('link_choose', { id: 'ln-b' }), { ok: { path: two, name: 'Two' } });
    assert.deepEqual(await harness.call('link_choose', { id: 'ln-a' }), { ok: { path: one, name: 'One' } });
    assert.deepEqual(await harness.call('link_choose', { id: 'bad' }), { ok: null }, 'a cancelled dialog');
    for (const id of badIds) assert.deepEqual(await harness.call('link_choose', { id }), { err: 'not a link id' }, id);
    // Each bad id was checked after its dialog: the next call gets the next answer.
    assert.deepEqual(await harness.call('link_choose', { id: 'ln-b' }), { ok: { path: two, name: 'Two' } });
    assert.equal(
      settingsText(env),
      `{\n  "libraryFolder": null,\n  "deviceId": null,\n  "links": {\n    "ln-a": "${one}",\n    "ln-b": "${two}"\n  }\n}`,
    );
    const pairs = [['abc', 'ln-c'], ['ln-a', 'a'.repeat(65)], ['ln_a', 'ln-c'], ['ln-a', 'ln c'], ['ln-a', 'ln-a']];
    for (const [from, to] of pairs)
      assert.deepEqual(await harness.call('link_move_place', { from, to }), { err: 'not a link id' }, `${from} → ${to}`);
    assert.deepEqual(await harness.call('link_move_place', { from: 'ln-z', to: 'ln-c' }), {
      err: 'No folder is waiting for that link.',
    });
    assert.deepEqual(await harness.call('link_move_place', { from: 'ln-a', to: 'ln-c' }), { ok: null });
    const moved = settingsText(env);
    assert.match(moved, /"links": \{\n    "ln-b": ".*Two",\n    "ln-c": ".*One"\n/);
    assert.deepEqual(await harness.call('link_forget', { id: 'ln-unknown' }), { ok: null });
    assert.equal(settingsText(env), moved);
    assert.deepEqual(await harness.call('link_forget', { id: 'ln-b' }), { ok: null });
    assert.deepEqual((await harness.call('links_places')).ok, [{ id: 'ln-c', path: one, exists: true }]);

    rmSync(one, { recursive: true });
    assert.deepEqual((await harness.call('links_places')).ok, [{ id: 'ln-c', path: one, exists: false }]);
    assert.deepEqual(await harness.call('link_scan', { id: 'ln-c' }), { err: notThere });
    assert.deepEqual(await harness.call('link_scan', { id: 'ln-b' }), {
      err: 'This linked folder has not been located on this computer.',
    });
    await harness.close();
  });

  it('link_adopt_picked takes the folder library_choose left waiting, once, and checks the id', async () => {
    const env = freshHome();
    const prints = join(env.HOME, 'Prints');
    writeFiles(prints, { 'a.stl': 'a' });
    const badIds = ['abc', 'a'.repeat(65), 'ln_1', 'ln 1'];
    const harness = startHarness({ env, dialogs: [prints, ...badIds.map(() => prints)] });
    assert.deepEqual(await harness.call('link_adopt_picked', { id: 'ln-1' }), { ok: null });
    assert.equal((await harness.call('library_choose')).ok.offer.path, prints);
    assert.deepEqual(await harness.call('link_adopt_picked', { id: 'ln-1' }), { ok: { path: prints, name: 'Prints' } });
    assert.deepEqual(await harness.call('link_adopt_picked', { id: 'ln-1' }), { ok: null });
    for (const id of badIds) {
      assert.equal((await harness.call('library_choose')).ok.offer.path, prints);
      assert.deepEqual(await harness.call('link_adopt_picked', { id }), { err: 'not a link id' }, id);
      assert.deepEqual(await harness.call('library_use_picked'), {
        err: 'No folder is waiting to be used. Choose the folder again.',
      });
    }
    assert.deepEqual((await harness.call('links_places')).ok, [{ id: 'ln-1', path: prints, exists: true }]);
    await harness.close();
  });

  it('refuses the library folder, a folder in it and links to either; accepts the folder holding it and "/"', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Documents', 'Corvantile Library');
    const inside = join(library, 'items');
    mkdirSync(inside, { recursive: true });
    symlinkSync(library, join(env.HOME, 'to-library'));
    symlinkSync(inside, join(env.HOME, 'to-items'));
    mkdirSync(join(env.HOME, 'Documents', 'Corvantile Library2'));
    writeSettings(env, { libraryFolder: library });
    const candidates = [library, inside, join(env.HOME, 'to-library'), join(env.HOME, 'to-items'), `${library}/items/..`];
    const harness = startHarness({
      env,
      dialogs: [...candidates, join(env.HOME, 'Documents'), join(env.HOME, 'Documents', 'Corvantile Library2'), '/'],
    });
    for (const folder of candidates)
      assert.deepEqual(await harness.call('link_choose', { id: 'ln-1' }), { err: notInsideLibrary }, folder);
    assert.deepEqual((await harness.call('link_choose', { id: 'ln-1' })).ok.name, 'Documents');
    assert.deepEqual((await harness.call('link_choose', { id: 'ln-2' })).ok.name, 'Corvantile Library2');
    assert.deepEqual(await harness.call('link_choose', { id: 'ln-3' }), { ok: { path: '/', name: 'Linked folder' } });
    await harness.close();
  });
});
