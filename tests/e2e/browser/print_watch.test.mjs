// The print watch's pictures in chromium, on the checks page (`vite build --mode checks`): a camera
// picture shrunk to 32 × 24 grey levels keeps where its light and dark parts are.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { buildChecksPage } from '../harness/page.mjs';
import { startBrowser } from './driver.mjs';

describe('the print watch’s pictures in a browser', () => {
  let browser;
  let checksFolder;
  before(async () => {
    checksFolder = mkdtempSync(join(tmpdir(), 'corvantile-watch-checks-'));
    await buildChecksPage(checksFolder);
    browser = await startBrowser({ mounts: { '/': checksFolder }, path: '/geometry-checks.html' });
    await browser.page.waitForFunction(() => window.watchChecks);
  });
  after(async () => {
    await browser?.close();
    rmSync(checksFolder, { recursive: true, force: true });
  });

  it('shrinks a JPEG black on its left and white on its right to 32 × 24 greys, black then white on each row', async () => {
    const grey = await browser.page.evaluate(() => window.watchChecks.halvesGrey());
    assert.equal(grey.length, 32 * 24);
    for (let row = 0; row < 24; row++) {
      const line = grey.slice(row * 32, row * 32 + 32);
      assert.ok(line.slice(0, 15).every((level) => level <= 8), `row ${row} begins ${line.slice(0, 15)}`);
      assert.ok(line.slice(17).every((level) => level >= 247), `row ${row} ends ${line.slice(17)}`);
    }
  });
});
