// The 3D view in chromium on the geometry test page, with a load the test chooses: its states, the
// camera keys, the window shortcuts, the transform preview, a drag and the reset, and opening
// model after model.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, beforeEach, describe, it } from 'node:test';

import { buildChecksPage } from '../harness/page.mjs';
import { bedEdge, cropPixels, difference, litModel, share } from '../support/pixels.mjs';
import { startBrowser } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const bracket = { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 };
const LIBRARY_TEXT = "This model's file is not in the library folder. It may still be syncing from another computer.";

describe('the 3D view in a browser', () => {
  let checksFolder;
  let browser;
  let page;

  const mount = (options) => page.evaluate((given) => window.viewerChecks.mount(given), options);
  const update = (change) => page.evaluate((given) => window.viewerChecks.update(given), change);
  const settledState = () => page.evaluate(() => window.viewerChecks.settled());
  const view = () => page.evaluate(() => window.viewerChecks.view());
  const canvasPicture = async () => {
    const rect = await page.evaluate(() => window.viewerChecks.canvasRect());
    return cropPixels(await page.screenshot(), rect);
  };
  /** Waits until the camera stops gliding. */
  const settledCamera = async () => {
    let last = null;
    for (;;) {
      const now = (await view()).position;
      if (last && now.every((value, i) => Math.abs(value - last[i]) < 1e-4)) return now;
      last = now;
      await page.waitForTimeout(150);
    }
  };

  before(async () => {
    checksFolder = mkdtempSync(join(tmpdir(), 'corvantile-checks-'));
    await buildChecksPage(checksFolder);
    browser = await startBrowser({ mounts: { '/': checksFolder, '/occt/': join(root, 'build', 'occt') }, path: '/geometry-checks.html' });
    page = browser.page;
    await page.waitForFunction(() => window.viewerChecks);
  });
  after(async () => {
    await browser?.close();
    rmSync(checksFolder, { recursive: true, force: true });
  });
  beforeEach(() => page.evaluate(() => window.viewerChecks.unmount()));

  it('draws the bracket, measured once, and shows its controls', async () => {
    await mount({ load: 'bracket' });
    assert.equal(await settledState(), 'ready');
    assert.deepEqual(await page.evaluate(() => window.viewerChecks.measured()), [bracket]);
    assert.deepEqual(await page.getByRole('group', { name: 'How the model is drawn' }).getByRole('button').allTextContents(), ['Solid', 'Wireframe', 'X-Ray']);
    assert.equal(await page.getByRole('button', { name: 'Solid' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByLabel('Printer bed to show under the model').locator('option').count(), 32);
    assert.ok(share(await canvasPicture(), litModel) >= 0.02, 'the lit model covers at least 2 % of the canvas');
    assert.deepEqual(browser.errors, []);
  });

  for (const [name, options, text, retry] of [
    ['a G-code file', { load: 'bracket', ext: 'gcode' }, 'Corvantile keeps GCODE files but cannot draw them yet.', false],
    ['a file that is not there', { load: 'nothing' }, LIBRARY_TEXT, false],
  ]) {
    it(`shows ${name} as a message without the controls`, async () => {
      await mount(options);
      assert.equal(await settledState(), 'message');
      assert.equal(await page.getByRole('status').textContent(), text);
      assert.equal(await page.getByRole('button', { name: 'Try Again' }).count(), retry ? 1 : 0);
      assert.equal(await page.getByRole('group', { name: 'How the model is drawn' }).count(), 0);
    });
  }

  it('shows "No printer bed" for a stored bed that names no printer', async () => {
    await page.evaluate(() => localStorage.setItem('cn_bed', 'ender-9'));
    await mount({ load: 'bracket' });
    await settledState();
    const menu = page.getByLabel('Printer bed to show under the model');
    assert.equal(await menu.inputValue(), 'none');
    assert.equal(await menu.locator('option:checked').textContent(), 'No printer bed');
    assert.equal(await page.getByTestId('bed-fit').count(), 0);
  });

  it('stops the arrow keys short of straight down and zooms only as far as the framing allows', async () => {
    await mount({ load: 'bracket' });
    await settledState();
    await page.locator('canvas').focus();
    for (let i = 0; i < 40; i += 1) await page.keyboard.press('ArrowUp');
    assert.ok(Math.abs((await view()).polar - 0.05) < 1e-6, `polar angle ${(await view()).polar}`);
    for (let i = 0; i < 40; i += 1) await page.keyboard.press('+');
    const near = await view();
    assert.ok(Math.abs(near.radius - near.minDistance) < 1e-6, `${near.radius} against ${near.minDistance}`);
    for (let i = 0; i < 40; i += 1) await page.keyboard.press('-');
    const far = await view();
    assert.ok(Math.abs(far.radius - far.maxDistance) < 1e-6, `${far.radius} against ${far.maxDistance}`);
    await page.keyboard.press('0');
    assert.ok((await view()).polar > 1, 'the view is reset');
  });

  it('takes the window keys only outside text boxes', async () => {
    await mount({ load: 'bracket', shortcuts: true });
    await settledState();
    await page.evaluate(() => {
      const box = document.createElement('input');
      box.id = 'typing';
      document.body.append(box);
    });
    await page.locator('#typing').focus();
    await page.keyboard.press('r');
    await page.keyboard.press('2');
    assert.deepEqual([(await view()).autoRotate, (await view()).wireframe], [false, false]);
    assert.equal(await page.locator('#typing').inputValue(), 'r2');
    await page.locator('#typing').blur();
    await page.keyboard.press('r');
    await page.keyboard.press('2');
    assert.deepEqual([(await view()).autoRotate, (await view()).wireframe], [true, true]);
    assert.equal(await page.getByRole('button', { name: 'Wireframe' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('button', { name: '❚❚ Rotate' }).getAttribute('aria-pressed'), 'true');
    await page.keyboard.press('3');
    assert.equal((await view()).opacity, 0.32);
    await page.evaluate(() => document.getElementById('typing').remove());
  });

  it('changes the fit note for a 200 % preview without building the geometry again', async () => {
    await mount({ load: 'rows', count: 100 });
    await settledState();
    await page.getByLabel('Printer bed to show under the model').selectOption('prusa-mini');
    const fitNote = page.getByTestId('bed-fit');
    assert.equal(await fitNote.textContent(), 'Fits the Prusa MINI+.');
    const geometry = (await view()).geometry;
    await update({ preview: [2, 0, 0, 0, 2, 0, 0, 0, 2] });
    await page.waitForFunction(() => document.querySelector('[data-testid="bed-fit"]')?.textContent !== 'Fits the Prusa MINI+.');
    assert.equal(await fitNote.textContent(), 'Too big for the Prusa MINI+: 20 mm too wide.');
    assert.equal((await view()).geometry, geometry);
    await update({ preview: null });
    await page.waitForFunction(() => document.querySelector('[data-testid="bed-fit"]')?.textContent === 'Fits the Prusa MINI+.');
    await page.getByLabel('Printer bed to show under the model').selectOption('none');
  });

  it('draws the bed edge, turns with a drag, and comes back on "↺ Reset view"', async () => {
    await mount({ load: 'bracket' });
    await settledState();
    await settledCamera();
    const first = await canvasPicture();
    assert.equal(share(first, bedEdge), 0, 'no bed before one is chosen');
    await page.getByLabel('Printer bed to show under the model').selectOption('prusa-mk4');
    await settledCamera();
    const withBed = await canvasPicture();
    assert.ok(share(withBed, bedEdge) > 0.0005, 'the bed edge is drawn in the accent colour');

    const rect = await page.evaluate(() => window.viewerChecks.canvasRect());
    await page.mouse.move(rect.x + rect.width * 0.3, rect.y + rect.height * 0.5);
    await page.mouse.down();
    await page.mouse.move(rect.x + rect.width * 0.7, rect.y + rect.height * 0.4, { steps: 12 });
    await page.mouse.up();
    await settledCamera();
    const dragged = difference(await canvasPicture(), withBed);
    assert.ok(dragged > 1, `the drag turned the view (${dragged})`);

    await page.getByRole('button', { name: '↺ Reset view' }).click();
    await settledCamera();
    const reset = difference(await canvasPicture(), withBed);
    assert.ok(reset < 0.5, `the reset brought the first view back (${reset})`);
    await page.getByLabel('Printer bed to show under the model').selectOption('none');
  });

  it('gives back the WebGL context of every model left, and keeps drawing when thirty are opened one after another', async () => {
    const before = await page.evaluate(() => window.viewerChecks.contexts());
    for (let i = 0; i < 30; i += 1) {
      await mount({ load: 'bracket', modelKey: `model-${i}.stl` });
      assert.equal(await settledState(), 'ready', `model ${i}`);
    }
    assert.equal((await view()).live, true);
    const after = await page.evaluate(() => window.viewerChecks.contexts());
    assert.deepEqual({ lost: after.lost - before.lost, live: after.live }, { lost: 29, live: 1 });
    assert.ok(share(await canvasPicture(), litModel) >= 0.02, 'the last model is drawn');
    assert.ok(!browser.console.some((line) => /too many active webgl contexts/i.test(line)), 'no context was taken away');
  });
});

describe('a load that hangs, under a fake clock', () => {
  let checksFolder;
  let browser;
  before(async () => {
    checksFolder = mkdtempSync(join(tmpdir(), 'corvantile-checks-'));
    await buildChecksPage(checksFolder);
    browser = await startBrowser({ mounts: { '/': checksFolder }, path: '/geometry-checks.html' });
    await browser.page.clock.install();
    await browser.page.reload();
    await browser.page.waitForFunction(() => window.viewerChecks);
  });
  after(async () => {
    await browser?.close();
    rmSync(checksFolder, { recursive: true, force: true });
  });

  it('shows the slow text with "Try Again" after 60 seconds', async () => {
    const { page } = browser;
    const slowText = 'The file has not arrived from your cloud drive yet.';
    await page.evaluate((text) => window.viewerChecks.mount({ load: 'hang', slowText: text }), slowText);
    await page.getByText('Opening model…').waitFor();
    await page.clock.fastForward(59_000);
    assert.equal(await page.getByRole('status').textContent(), 'Opening model…');
    await page.clock.fastForward(1_000);
    await page.getByText(slowText).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Try Again' }).count(), 1);
    await page.getByRole('button', { name: 'Try Again' }).click();
    await page.getByText('Opening model…').waitFor();
  });
});
