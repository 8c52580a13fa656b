// Temporary files that a crashed run left in the library folder are removed when a library opens.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';

const dayAndAnHourAgo = new Date(Date.now() - 25 * 3600 * 1000);

function plant(library, path, old) {
  mkdirSync(dirname(join(library, path)), { recursive: true });
  writeFileSync(join(library, path), 'left over');
  if (old) utimesSync(join(library, path), dayAndAnHourAgo, dayAndAnHourAgo);
}

const removed = ['items/~a.json.4312-17.tmp', 'blobs/~incoming.4312-3.tmp', 'changes/win1/~00000002.json.9-0.tmp'];
const kept = [
  ['items/~fresh.json.4312-18.tmp', false],
  ['items/~notes.txt', true],
  ['blobs/~incoming.tmp', true],
];

describe('leftovers of a crashed run', () => {
  for (const [when, open] of [
    ['at start-up', async (env) => startHarness({ env })],
    [
      'when a library folder is chosen',
      async (env) => {
        const harness = startHarness({ env });
        await harness.call('library_use_default');
        return harness;
      },
    ],
  ])
    it(`old ones are removed ${when}, fresh ones and other names kept`, async () => {
      const env = freshHome();
      const library = join(env.HOME, 'Documents', 'Corvantile Library');
      if (when === 'at start-up') {
        mkdirSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop'), { recursive: true });
        writeFileSync(join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop', 'settings.json'), JSON.stringify({ libraryFolder: library }));
      }
      for (const path of removed) plant(library, path, true);
      for (const [path, old] of kept) plant(library, path, old);
      const harness = await open(env);
      assert.deepEqual((await harness.call('library_info')).ok.folder, library);
      for (const path of removed) assert.equal(existsSync(join(library, path)), false, path);
      for (const [path] of kept) assert.equal(existsSync(join(library, path)), true, path);
      await harness.close();
    });
});
