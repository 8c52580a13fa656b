// The release program carries none of the test build's seams, and says why it cannot start.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, programPath } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;

describe('the release program', () => {
  const release = readFileSync(join(root, 'build', 'corvantile'));
  const testBuild = readFileSync(programPath);
  for (const seam of ['CORVANTILE_AUTOMATION', 'CORVANTILE_CONSOLE', 'CORVANTILE_TEST_DIALOGS', 'CORVANTILE_TEST_PAGES',
    'CORVANTILE_TEST_FOREIGN_ORIGIN', 'test_read_file', 'test_wait_for_close', 'corvantileTestDrop', 'CORVANTILE_TEST_UPDATE_FEED',
    'CORVANTILE_TEST_UPDATE_PUBKEY', 'CORVANTILE_TEST_FEEDBACK_URL', 'CORVANTILE_TEST_CA', 'corvantile_test_client_1']) {
    it(`has no ${seam}, which the test build has`, () => {
      assert.ok(testBuild.includes(seam), `the test build names ${seam}`);
      assert.ok(!release.includes(seam));
    });
  }

  it('exits with 101 and says so when there is no display, whatever its arguments', () => {
    const env = { ...process.env, ...freshHome() };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const run = spawnSync(join(root, 'build', 'corvantile'), ['/tmp/model.stl', '--help'], { env, encoding: 'utf8', timeout: 30000 });
    assert.equal(run.status, 101);
    assert.match(run.stderr, /no display/);
  });
});
