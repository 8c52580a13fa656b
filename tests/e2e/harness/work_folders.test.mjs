// Each running copy unpacks into a locked folder of its own, which the start-up clean-up of a
// second copy leaves alone; a pack's unpacked folder goes as soon as its import has ended.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { writeSettings } from './page.mjs';

function put(root, files) {
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), data);
  }
}

/** A library, and 7z packs made by bsdtar from `packs` ({name: {path: text}}) in HOME/work. */
function setUp(packs) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  const work = join(env.HOME, 'work');
  for (const [name, files] of Object.entries(packs)) {
    put(join(work, name), files);
    execFileSync('bsdtar', ['--format', '7zip', '-cf', join(work, `${name}.7z`), '.'], { cwd: join(work, name) });
  }
  const unpacked = join(env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Unpacked');
  return { env, library, work, unpacked };
}

/** The pack folders in each run's folder of "Unpacked", as "run/pack". */
function packFolders(unpacked) {
  if (!existsSync(unpacked)) return [];
  return readdirSync(unpacked).flatMap((run) =>
    readdirSync(join(unpacked, run))
      .filter((name) => name !== '.lock')
      .map((name) => `${run}/${name}`),
  );
}

async function list(harness, pack) {
  const [file] = (await harness.call('models_pick')).ok;
  const answer = await harness.call('archive_list', { source: file.source });
  assert.ok(answer.ok, JSON.stringify(answer));
  return answer.ok.models;
}

test('a second copy that starts while the first has a 7z unpacked leaves the first one\'s import whole', async () => {
  const { env, library, work, unpacked } = setUp({ Models: { 'a.stl': 'solid a', 'b.stl': 'solid b' } });
  const first = startHarness({ env, dialogs: [[join(work, 'Models.7z')]] });
  let second;
  try {
    const members = await list(first, 'Models.7z');
    assert.equal(packFolders(unpacked).length, 1);

    second = startHarness({ env });
    assert.deepEqual(await second.call('updates_enabled'), { ok: true }, 'the second copy has run its set-up');
    for (const member of members) {
      const answer = await first.call('model_import', { source: member.source, entry: null });
      assert.equal(answer.ok?.originalName, member.name, JSON.stringify(answer));
    }
    assert.equal(readdirSync(join(library, 'blobs')).length, 2);
    assert.deepEqual(packFolders(unpacked), [], 'the pack folder went with its last import');

    assert.equal(await first.close(), 0);
    assert.equal(await second.close(), 0);
    assert.deepEqual(existsSync(unpacked) ? readdirSync(unpacked) : [], [], 'each copy took its own folder away at its close');
  } finally {
    await first.close();
    await second?.close();
  }
});

test('a pack\'s unpacked folder goes once its import has ended, whatever its outcome', async () => {
  const { env, library, work, unpacked } = setUp({
    Two: { 'a.stl': 'solid a', 'b.stl': 'solid b' },
    None: { 'notes.txt': 'no models here' },
  });
  const harness = startHarness({ env, dialogs: [[join(work, 'Two.7z')], [join(work, 'None.7z')]] });
  try {
    const [a, b] = await list(harness, 'Two.7z');
    assert.equal((await harness.call('model_import', { source: a.source, entry: null })).ok?.originalName, 'a.stl');
    assert.equal(packFolders(unpacked).length, 1, 'the other member still waits');
    // The last import fails: the library folder has gone.
    renameSync(library, `${library} moved`);
    assert.ok('err' in (await harness.call('model_import', { source: b.source, entry: null })));
    assert.deepEqual(packFolders(unpacked), []);
    assert.deepEqual(await harness.call('model_import', { source: b.source, entry: null }), {
      err: 'Corvantile no longer knows that file. Add it again.',
    });

    assert.deepEqual(await list(harness, 'None.7z'), []);
    assert.deepEqual(packFolders(unpacked), [], 'a pack without models leaves nothing');
  } finally {
    await harness.close();
  }
});
