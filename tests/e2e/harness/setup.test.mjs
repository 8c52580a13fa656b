// What the set-up step does to the program's own folders at start.
import assert from 'node:assert/strict';
import { existsSync, lstatSync, mkdirSync, readFileSync, statSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';

const day = 24 * 60 * 60;

function seed(path, { ageSeconds = 0, text = 'x' } = {}) {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, text);
  const when = Date.now() / 1000 - ageSeconds;
  utimesSync(path, when, when);
  return path;
}

test('start-up tidies the temporary folders by their rules and leaves links\' targets alone', async () => {
  const env = freshHome();
  const cache = join(env.XDG_CACHE_HOME, 'app.corvantile.desktop');
  const outside = seed(join(env.HOME, 'outside', 'keep.stl'));
  seed(join(cache, 'Opened', 'aaaaaaaaaaaa', 'old.stl'), { ageSeconds: 15 * day });
  seed(join(cache, 'Opened', 'bbbbbbbbbbbb', 'recent.stl'), { ageSeconds: 13 * day });
  seed(join(cache, 'Opened', 'cccccccccccc', 'one.stl'), { ageSeconds: 30 * day });
  seed(join(cache, 'Opened', 'cccccccccccc', 'two.stl'), { ageSeconds: 30 * day });
  seed(join(cache, 'Unpacked', '4242-0', '.unpack', 'Models', 'a.stl'));
  seed(join(cache, 'Unpacked', '4242-0', '.unpack', 'Models', 'sub', 'b.obj'));
  symlinkSync(outside, join(cache, 'Unpacked', '4242-0', '.unpack', 'link.stl'));
  symlinkSync(join(env.HOME, 'outside'), join(cache, 'Unpacked', '4242-0', 'folder-link'));
  seed(join(cache, 'Slicing', 'job.gcode'));
  seed(join(cache, 'Slicing', 'sub', 'kept.ini'));
  seed(join(cache, 'Slicing', 'ended', 'old.ini'));
  seed(join(cache, 'Sending', 'upload.gcode'));
  symlinkSync(outside, join(cache, 'Sending', 'link.gcode'));
  // Folders no running copy holds (no lock file, untouched for two minutes), as an earlier run left them.
  for (const folder of [join(cache, 'Unpacked', '4242-0'), join(cache, 'Slicing', 'ended')]) {
    const when = Date.now() / 1000 - 120;
    utimesSync(folder, when, when);
  }

  const harness = startHarness({ env });
  assert.deepEqual(await harness.call('updates_enabled'), { ok: true });
  await harness.close();

  const gone = (path) => !existsSync(path) && !lstatSync(path, { throwIfNoEntry: false });
  assert.ok(gone(join(cache, 'Opened', 'aaaaaaaaaaaa')), 'a 15-day-old lone copy goes with its folder');
  assert.ok(existsSync(join(cache, 'Opened', 'bbbbbbbbbbbb', 'recent.stl')), 'a 13-day-old copy stays');
  assert.ok(existsSync(join(cache, 'Opened', 'cccccccccccc', 'two.stl')), 'a folder of two files stays');
  assert.ok(gone(join(cache, 'Unpacked', '4242-0', '.unpack', 'Models', 'a.stl')));
  assert.ok(gone(join(cache, 'Unpacked', '4242-0', '.unpack', 'Models', 'sub', 'b.obj')));
  assert.ok(gone(join(cache, 'Unpacked', '4242-0', '.unpack', 'link.stl')), 'a link is removed as a link');
  assert.ok(gone(join(cache, 'Unpacked', '4242-0', 'folder-link')));
  assert.ok(gone(join(cache, 'Unpacked', '4242-0')), 'the folder of a run that has ended goes whole');
  assert.equal(readFileSync(outside, 'utf8'), 'x', "the link's target survives");
  assert.ok(gone(join(cache, 'Slicing', 'job.gcode')));
  assert.ok(gone(join(cache, 'Slicing', 'ended')));
  assert.ok(existsSync(join(cache, 'Slicing', 'sub', 'kept.ini')), 'a folder just made may be about to be locked');
  assert.ok(gone(join(cache, 'Sending', 'upload.gcode')));
  assert.ok(gone(join(cache, 'Sending', 'link.gcode')));
  assert.equal(statSync(cache).mode & 0o777, 0o700);
});

test('an invalid settings.json is left byte for byte as it was', async () => {
  const env = freshHome();
  const folder = join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop');
  mkdirSync(folder, { recursive: true });
  const bytes = Buffer.from('{"libraryFolder": "/tmp/x", \xff oops', 'latin1');
  writeFileSync(join(folder, 'settings.json'), bytes);
  const harness = startHarness({ env });
  assert.deepEqual(await harness.call('updates_enabled'), { ok: true });
  await harness.close();
  assert.deepEqual(readFileSync(join(folder, 'settings.json')), bytes);
});
