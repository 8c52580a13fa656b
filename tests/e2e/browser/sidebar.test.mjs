// The sidebar of the browser edition in chromium: a folder of two models linked from the settings
// sheet fills "All Files", a new collection becomes the current row, the custom name stands in the
// brand mark, and the column fits beside the models in both themes at the usual and smallest sizes.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { keepScreenshot, startEmptyLibrary } from './driver.mjs';

function printsFolder() {
  const prints = join(mkdtempSync(join(tmpdir(), 'corvantile-prints-')), 'Prints');
  mkdirSync(join(prints, 'sub'), { recursive: true });
  writeFileSync(join(prints, 'a.stl'), 'solid a\nendsolid a\n');
  writeFileSync(join(prints, 'sub', 'b.stl'), 'solid b\nfacet normal 0 0 1\nendsolid b\n');
  return prints;
}

const sidebar = (page) => page.getByRole('navigation', { name: 'Library' });
const rowCount = (page, label) =>
  sidebar(page)
    .getByRole('button')
    .filter({ has: page.locator('span.truncate', { hasText: new RegExp(`^${label}$`) }) })
    .locator('span.tabular-nums')
    .textContent();

describe('the sidebar in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(() => browser?.close());

  it('counts the two models of a folder linked from the settings sheet', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('dialog', { name: 'Settings' }).getByRole('button', { name: 'Link a Folder…' }).click();
    await (await chooser).setFiles(printsFolder());
    const entry = page.getByTestId('linked-folder');
    await entry.getByText('2 models').waitFor();
    assert.equal(await entry.getByRole('button', { name: 'Locate Again…' }).count(), 1);
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Settings' }).waitFor({ state: 'detached' });
    assert.equal(await page.getByTestId('count').textContent(), '2 models');
    assert.equal(await rowCount(page, 'All Files'), '2');
    assert.equal(await rowCount(page, 'Prints'), '2');
    assert.deepEqual(browser.errors, []);
  });

  it('makes the collection "Gifts" the current row', async () => {
    await sidebar(page).getByRole('button', { name: '+ New collection' }).click();
    await page.getByLabel('Name for the new collection').fill('Gifts');
    await sidebar(page).getByRole('button', { name: 'Add', exact: true }).click();
    const current = sidebar(page).locator('[aria-current=page]');
    await current.filter({ hasText: 'Gifts' }).waitFor();
    assert.equal(await current.count(), 1);
    assert.equal(await page.getByLabel('Name for the new collection').count(), 0);
  });

  it('shows the custom app name in the brand mark', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByLabel('App name').fill('Workshop');
    await page.getByTestId('appearance').getByRole('button', { name: 'Save' }).click();
    await page.keyboard.press('Escape');
    assert.equal(await page.getByTestId('brand').textContent(), 'Workshop');
  });

  for (const theme of ['dark', 'light']) {
    for (const [width, height] of [
      [1280, 820],
      [900, 600],
    ]) {
      it(`fits the ${theme} sidebar beside the models at ${width}×${height}`, async () => {
        await page.setViewportSize({ width, height });
        await page.getByRole('button', { name: 'Settings' }).click();
        await page.getByRole('radio', { name: theme === 'dark' ? 'Dark' : 'Light' }).click();
        await page.keyboard.press('Escape');
        const nav = await sidebar(page).boundingBox();
        const main = await page.locator('main').boundingBox();
        assert.equal(nav.x, 0);
        assert.equal(nav.width, 224, 'the column is 14rem wide');
        assert.ok(main.x >= nav.x + nav.width, 'the models stand right of the sidebar');
        assert.ok(nav.height <= height && main.x + main.width <= width);
        const brand = await page.getByTestId('brand').boundingBox();
        const stats = sidebar(page).getByText('Library Stats');
        await stats.scrollIntoViewIfNeeded();
        assert.ok((await stats.boundingBox()).y + 10 <= height, 'the column scrolls to its last figures');
        assert.deepEqual(await page.getByTestId('brand').boundingBox(), brand, 'the brand mark stays in view');
        await keepScreenshot(page, `sidebar-${theme}-${width}x${height}.png`);
      });
    }
  }
});
