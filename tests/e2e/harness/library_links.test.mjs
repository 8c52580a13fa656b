// Links planted inside the library folder are never followed; a library folder that has gone is
// never made again by a write.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';

const linkSentence = (path) => `Corvantile does not follow links inside its library folder: ${path}.`;

/** Every file below `folder` with its bytes, and every folder, so any change shows. */
function snapshot(folder) {
  const found = {};
  for (const name of readdirSync(folder, { recursive: true })) {
    const path = join(folder, name);
    found[name] = statSync(path).isDirectory() ? 'folder' : readFileSync(path, 'base64');
  }
  return found;
}

/** A harness on a library folder next to an "outside" folder holding one file. */
async function libraryBesideOutside() {
  const env = freshHome();
  const harness = startHarness({ env });
  const library = (await harness.call('library_use_default')).ok.folder;
  const outside = join(env.HOME, 'outside');
  mkdirSync(outside);
  writeFileSync(join(outside, 'x.json'), '{"outside":true}');
  writeFileSync(join(outside, 'secret.stl'), 'solid secret');
  return { env, harness, library, outside };
}

describe('links inside the library folder', () => {
  it('a linked record folder is neither written, read, listed nor removed through', async () => {
    const { harness, library, outside } = await libraryBesideOutside();
    symlinkSync(outside, join(library, 'items'));
    const before = snapshot(outside);
    const refused = { err: linkSentence(join(library, 'items')) };
    for (const [cmd, args] of [
      ['library_write_text', { path: 'items/y.json', text: '{}' }],
      ['library_write_text', { path: 'items/sub/y.json', text: '{}' }],
      ['library_remove', { path: 'items/x.json' }],
      ['library_read_text', { path: 'items/x.json' }],
      ['library_list', { dir: 'items' }],
      ['library_read_texts', { dir: 'items' }],
    ])
      assert.deepEqual(await harness.call(cmd, args), refused, cmd);
    assert.deepEqual(await harness.callBytes('library_write_bytes', [1, 2], { 'x-path': 'items/z.bin' }), refused);
    assert.deepEqual(snapshot(outside), before);
    await harness.close();
  });

  it('a linked blob is not read, and listings pass links over', async () => {
    const { harness, library, outside } = await libraryBesideOutside();
    mkdirSync(join(library, 'blobs'));
    symlinkSync(join(outside, 'secret.stl'), join(library, 'blobs', 'aaaa.stl'));
    writeFileSync(join(library, 'blobs', 'real.stl'), 'solid real');
    mkdirSync(join(library, 'items'));
    writeFileSync(join(library, 'items', 'a.json'), '{"a":1}');
    symlinkSync(join(outside, 'x.json'), join(library, 'items', 'b.json'));
    symlinkSync(outside, join(library, 'items', 'c.json'));

    assert.deepEqual(await harness.call('library_read_bytes', { path: 'blobs/aaaa.stl' }), {
      err: linkSentence(join(library, 'blobs', 'aaaa.stl')),
    });
    assert.deepEqual(
      (await harness.call('library_list', { dir: 'blobs' })).ok.map((entry) => entry.name),
      ['real.stl'],
    );
    assert.deepEqual((await harness.call('library_read_texts', { dir: 'items' })).ok, [{ name: 'a.json', text: '{"a":1}' }]);
    await harness.close();
  });

  it('a link planted at the temporary name of a write is never written through', async () => {
    const { harness, library, outside } = await libraryBesideOutside();
    mkdirSync(join(library, 'items'));
    // The next temporary names of this process: "~y.json.<pid>-<counter>.tmp".
    for (let counter = 0; counter < 50; ++counter)
      symlinkSync(join(outside, 'x.json'), join(library, 'items', `~y.json.${harness.pid}-${counter}.tmp`));
    const before = snapshot(outside);
    const answer = await harness.call('library_write_text', { path: 'items/y.json', text: '{"new":true}' });
    assert.match(answer.err, new RegExp(`^Corvantile does not follow links inside its library folder: ${join(library, 'items')}/~y\\.json\\.${harness.pid}-\\d+\\.tmp\\.$`));
    assert.deepEqual(snapshot(outside), before);
    assert.equal(existsSync(join(library, 'items', 'y.json')), false);
    await harness.close();
  });

  it('a library folder that is itself a link works like any other', async () => {
    const env = freshHome();
    const real = join(env.HOME, 'drive', 'Library');
    mkdirSync(real, { recursive: true });
    const linked = join(env.HOME, 'Library');
    symlinkSync(real, linked);
    mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
    writeFileSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json'), JSON.stringify({ libraryFolder: linked }));
    const harness = startHarness({ env });
    assert.deepEqual(await harness.call('library_write_text', { path: 'items/a.json', text: '{"a":1}' }), { ok: null });
    assert.deepEqual(await harness.call('library_read_text', { path: 'items/a.json' }), { ok: '{"a":1}' });
    assert.deepEqual((await harness.call('library_list', { dir: 'items' })).ok.map((entry) => entry.name), ['a.json']);
    assert.deepEqual(await harness.call('library_remove', { path: 'items/a.json' }), { ok: null });
    assert.deepEqual(readdirSync(join(real, 'items')), []);
    await harness.close();
  });
});

describe('a library folder that has gone', () => {
  it('a write answers that the folder is not there and makes nothing', async () => {
    const env = freshHome();
    const harness = startHarness({ env, dialogs: [[join(env.HOME, 'a.stl')]] });
    writeFileSync(join(env.HOME, 'a.stl'), 'solid a');
    const library = (await harness.call('library_use_default')).ok.folder;
    const [picked] = (await harness.call('models_pick')).ok;
    rmSync(library, { recursive: true });
    const gone = {
      err: `The library folder used last time is not there now: ${library}. Reconnect the drive it is on, or choose a folder.`,
    };
    assert.deepEqual(await harness.call('library_write_text', { path: 'items/a.json', text: '{}' }), gone);
    assert.deepEqual(await harness.callBytes('library_write_bytes', [1], { 'x-path': 'thumbs/a.jpg' }), gone);
    assert.deepEqual(await harness.call('model_import', { source: picked.source }), gone);
    assert.equal(existsSync(library), false);
    // Reads of a folder that has gone find nothing, as before.
    assert.deepEqual(await harness.call('library_read_text', { path: 'items/a.json' }), { ok: null });
    assert.deepEqual(await harness.call('library_list', { dir: 'items' }), { ok: [] });
    await harness.close();
  });
});
