// The print watch's pictures in chromium, on the checks page (`vite build --mode checks`): a camera
// picture shrunk to 32 × 24 grey levels keeps where its light and dark parts are, on the page's
// thread and in the print watch's workers alike.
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

  for (const where of ['page', 'workers']) {
    it(`shrinks a JPEG black on its left and white on its right to 32 × 24 greys, black then white on each row (${where})`, async () => {
      const grey = await browser.page.evaluate((place) => window.watchChecks.halvesGrey(place), where);
      assert.equal(grey.length, 32 * 24);
      for (let row = 0; row < 24; row++) {
        const line = grey.slice(row * 32, row * 32 + 32);
        assert.ok(line.slice(0, 15).every((level) => level <= 8), `row ${row} begins ${line.slice(0, 15)}`);
        assert.ok(line.slice(17).every((level) => level >= 247), `row ${row} ends ${line.slice(17)}`);
      }
    });
  }

  it('gives the same greys in the workers as on the page, and fails bytes that are no picture there', async () => {
    const [page, workers] = await browser.page.evaluate(() => Promise.all([window.watchChecks.halvesGrey('page'), window.watchChecks.halvesGrey('workers')]));
    assert.deepEqual(workers, page);
    assert.ok(browser.requests.some((path) => /greyPictureWorker[^/]*\.js$/.test(path)), 'the worker was loaded');
    const failure = await browser.page.evaluate(() => window.watchChecks.unreadableInWorkers());
    assert.notEqual(failure, 'shrunk');
    assert.ok(failure.length > 0);
  });
});
