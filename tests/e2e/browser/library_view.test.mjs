// The library view in headless chromium: 250 models added through the hidden file field show a page
// at a time, spacious cards keep their width, and each mode and size is drawn for a look.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startEmptyLibrary } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const shots = join(root, 'build', 'screenshots');
const MODELS = 250;

/** A small ASCII STL whose text differs per model, so each one is its own file. */
function stl(at) {
  return Buffer.from(`solid m${at}\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex ${at + 1} 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid m${at}\n`);
}

describe('the library view in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    mkdirSync(shots, { recursive: true });
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(() => browser?.close());

  const more = () => page.getByTestId('more').textContent();

  it('adds 250 models through the file field and shows 120, then 240, then all 250', async () => {
    const files = Array.from({ length: MODELS }, (_, at) => ({ name: `Part ${String(at).padStart(3, '0')}.stl`, mimeType: 'model/stl', buffer: stl(at) }));
    await page.getByTestId('file-input').setInputFiles(files);
    await page.getByTestId('status').getByText('Added 250 models.').waitFor({ timeout: 60_000 });
    // The lists follow the store a frame later than the status.
    await page.getByTestId('count').getByText('250 models', { exact: true }).waitFor();
    assert.match(await more(), /^Showing 120 of 250\./);
    // Pressed where it stands: scrolling the line into view would load the next page by itself.
    await page.getByRole('button', { name: 'Show More' }).dispatchEvent('click');
    await page.getByTestId('more').getByText('Showing 240 of 250.').waitFor();
    await page.getByRole('button', { name: 'Show More' }).dispatchEvent('click');
    await page.getByTestId('more').waitFor({ state: 'detached' });
    assert.deepEqual(browser.errors, []);
  });

  it('draws only the rows near the view, and the next page as the end comes near', async () => {
    const cards = await page.getByTestId('model-card').count();
    assert.ok(cards > 0 && cards < 120, `${cards} cards in the page`);
    await page.getByRole('combobox', { name: 'Sort' }).selectOption('name');
    await page.getByTestId('more').getByText('Showing 120 of 250.').waitFor();
    await page.locator('#models').evaluate((area) => area.scrollTo(0, area.scrollHeight));
    await page.getByTestId('more').getByText('Showing 240 of 250.').waitFor();
  });

  it('keeps spacious grid columns at least 290 pixels wide', async () => {
    await page.getByRole('button', { name: 'Large cards' }).click();
    const cardWidths = () => page.getByTestId('model-card').evaluateAll((cards) => cards.map((card) => card.getBoundingClientRect().width));
    // The grid takes its new columns once it has measured itself again.
    await page
      .waitForFunction(() => {
        const cards = [...document.querySelectorAll('[data-testid="model-card"]')];
        return cards.length > 0 && cards.every((card) => card.getBoundingClientRect().width >= 290);
      })
      .catch(async () => assert.fail(`widths ${await cardWidths()}`));
  });

  it('draws the three modes at each card size', async () => {
    await page.locator('#models').evaluate((area) => area.scrollTo(0, 0));
    for (const [mode, testId] of [
      ['Grid', 'model-card'],
      ['Showcase', 'showcase-card'],
      ['List', 'model-row'],
    ]) {
      await page.getByRole('button', { name: mode, exact: true }).click();
      for (const [size, label] of mode === 'List' ? [['', null]] : [['S', 'Small cards'], ['M', 'Medium cards'], ['L', 'Large cards']]) {
        if (label) await page.getByRole('button', { name: label }).click();
        await page.getByTestId(testId).first().waitFor();
        await page.screenshot({ path: join(shots, `library-${mode.toLowerCase()}${size ? `-${size}` : ''}.png`) });
      }
    }
    assert.deepEqual(browser.errors, []);
  });
});
