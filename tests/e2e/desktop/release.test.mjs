// The release program carries none of the test build's seams.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { programPath } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;

describe('the release program', () => {
  const release = readFileSync(join(root, 'build', 'corvantile'));
  const testBuild = readFileSync(programPath);
  for (const seam of ['CORVANTILE_AUTOMATION', 'CORVANTILE_CONSOLE', 'CORVANTILE_TEST_DIALOGS', 'CORVANTILE_TEST_PAGES',
    'CORVANTILE_TEST_FOREIGN_ORIGIN', 'test_read_file', 'corvantileTestDrop']) {
    it(`has no ${seam}, which the test build has`, () => {
      assert.ok(testBuild.includes(seam), `the test build names ${seam}`);
      assert.ok(!release.includes(seam));
    });
  }
});
