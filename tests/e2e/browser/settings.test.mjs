// The settings sheet of the browser edition in chromium: its sections, About with the version the
// page was built with, the two notices from the page's own files (and the sentence when one is
// missing), and the sheet in both themes at the window's usual and smallest sizes.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { distFolder, keepScreenshot, startBrowser } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const version = JSON.parse(readFileSync(join(root, 'desktop', 'package.json'), 'utf8')).version;

async function openSettings(page) {
  await page.getByRole('button', { name: 'Try it in this tab' }).click();
  await page.getByRole('button', { name: 'Settings' }).click();
  return page.getByRole('dialog', { name: 'Settings' });
}

/** The package lines of the notices file the build put into the page. */
function builtPackageLines() {
  const lines = readFileSync(join(distFolder, 'notices', 'THIRD-PARTY-NOTICES.txt'), 'utf8').split('\r\n');
  const start = lines.indexOf('THE SOFTWARE') + 2;
  return lines.slice(start, lines.findIndex((line, at) => at > start && line.startsWith('====='))).filter((line) => line.includes(' ('));
}

describe('the settings sheet in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    browser = await startBrowser();
    page = browser.page;
  });
  after(() => browser?.close());

  it('holds its sections in order, with no "Change folder…" in the browser edition', async () => {
    const sheet = await openSettings(page);
    const headings = await sheet.locator('h2').allTextContents();
    assert.deepEqual(headings, ['Settings', 'Library', 'Linked and watched folders', 'From the Mac, iPhone or iPad', 'Appearance', 'Costs', 'Goals and budget', 'Notifications', 'Spoolman', 'Help', 'About']);
    assert.equal(await sheet.getByTestId('settings-folder').textContent(), 'This browser tab (nothing is saved)');
    assert.equal(await sheet.getByRole('button', { name: 'Change folder…' }).count(), 0);
    await sheet.getByText(`Corvantile for Linux, version ${version}`).waitFor();
    await sheet.getByLabel('Weekly print goal').fill('3');
    await sheet.getByTestId('goals').getByRole('button', { name: 'Save' }).first().click();
    await sheet.getByText('Saved: 3 prints a week.').waitFor();
    assert.deepEqual(browser.errors, []);
  });

  it('offers no updates, shows the Help note in place of the form, and downloads the report', async () => {
    const sheet = page.getByRole('dialog', { name: 'Settings' });
    assert.equal(await sheet.getByTestId('updates').count(), 0);
    assert.equal(await page.getByTestId('update-bar').count(), 0);
    const help = sheet.getByTestId('help');
    await help.getByText('Feedback is sent from the Corvantile app; this browser tab cannot send it.').waitFor();
    assert.equal(await help.getByRole('textbox').count(), 0);
    const [download] = await Promise.all([page.waitForEvent('download'), help.getByRole('button', { name: 'Save Report…' }).click()]);
    const day = new Date().toISOString().slice(0, 10);
    assert.equal(download.suggestedFilename(), `corvantile-diagnostics-${day}.txt`);
    const report = readFileSync(await download.path(), 'utf8');
    assert.match(report, /^Corvantile diagnostics\nGenerated: .+\nApp: Corvantile browser tab · .+ · WebView Mozilla\/5\.0 .+\n/);
    assert.match(report, /\nLibrary: 0 models · 0 KB · kept in this browser tab\n/);
    await help.getByText(`Saved the report as corvantile-diagnostics-${day}.txt.`, { exact: false }).waitFor();
  });

  it('shows the notices the build made, searchable, and the Open CASCADE notice', async () => {
    const sheet = page.getByRole('dialog', { name: 'Settings' });
    await sheet.getByRole('button', { name: 'Open-Source Notices…' }).click();
    const viewer = page.getByTestId('open-source-notices');
    const list = viewer.getByTestId('notices-list');
    await list.locator('li').first().waitFor();
    assert.deepEqual(await list.locator('li').allTextContents(), builtPackageLines());
    await viewer.getByLabel('Find a package').fill('REACT-DOM');
    assert.deepEqual(
      await list.locator('li').allTextContents(),
      builtPackageLines().filter((line) => line.toLowerCase().includes('react-dom')),
    );
    await viewer.getByLabel('Find a package').fill('no such package');
    assert.equal(await list.textContent(), 'No package by that name.');
    assert.match(await viewer.locator('pre').textContent(), /^=+\nPACKAGES THAT SHIP NO LICENSE FILE\n/);
    await page.keyboard.press('Escape');
    await viewer.waitFor({ state: 'detached' });
    await sheet.getByRole('button', { name: 'Open CASCADE Notice…' }).click();
    const occt = page.getByTestId('open-cascade-notice');
    await occt.getByText('WHERE IT IS', { exact: false }).waitFor();
    await page.keyboard.press('Escape');
    await occt.waitFor({ state: 'detached' });
    assert.ok(await sheet.isVisible(), 'the first Escape closes only the viewer');
    assert.ok(browser.requests.includes('/notices/THIRD-PARTY-NOTICES.txt'));
  });

  for (const theme of ['dark', 'light']) {
    for (const [width, height] of [
      [1280, 820],
      [900, 600],
    ]) {
      it(`fits the ${theme} sheet into a ${width}×${height} window and scrolls it to About`, async () => {
        await page.setViewportSize({ width, height });
        await page.evaluate((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
        await browser.goto('/');
        const sheet = await openSettings(page);
        assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), theme);
        const box = await sheet.boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= height && box.x >= 0 && box.x + box.width <= width, JSON.stringify(box));
        const scroller = sheet.locator('header + div');
        const { scrollHeight, clientHeight } = await scroller.evaluate((element) => ({ scrollHeight: element.scrollHeight, clientHeight: element.clientHeight }));
        assert.ok(scrollHeight > clientHeight, 'the column scrolls');
        const header = await sheet.locator('header').boundingBox();
        const library = await sheet.getByRole('heading', { name: 'Library' }).boundingBox();
        assert.ok(library.y >= header.y + header.height, 'the sheet opens at its top, the first section below the header');
        await page.waitForFunction(() => document.activeElement?.hasAttribute('data-initial-focus'));
        await keepScreenshot(page, `settings-${theme}-${width}x${height}-top.png`);
        await sheet.getByRole('button', { name: 'Open CASCADE Notice…' }).scrollIntoViewIfNeeded();
        const about = await sheet.getByRole('button', { name: 'Open CASCADE Notice…' }).boundingBox();
        assert.ok(about.y >= header.y + header.height && about.y + about.height <= box.y + box.height, 'About is reached by scrolling');
        await keepScreenshot(page, `settings-${theme}-${width}x${height}-about.png`);
      });
    }
  }
});

describe('the notices in a browser tab whose page lacks them', () => {
  it('says where else they are', async () => {
    const browser = await startBrowser({ mounts: { '/': distFolder, '/notices/': mkdtempSync(join(tmpdir(), 'corvantile-no-notices-')) } });
    try {
      const sheet = await openSettings(browser.page);
      await sheet.getByRole('button', { name: 'Open-Source Notices…' }).click();
      await browser.page
        .getByText('The notices could not be loaded. They are also in THIRD-PARTY-NOTICES.txt in the folder Corvantile is installed in.')
        .waitFor();
      assert.equal(await browser.page.getByLabel('Find a package').count(), 0);
      await browser.page.keyboard.press('Escape');
      await sheet.getByRole('button', { name: 'Open CASCADE Notice…' }).click();
      await browser.page
        .getByText('The notice could not be loaded. It is also in OPEN-CASCADE-NOTICE.txt in the folder Corvantile is installed in.')
        .waitFor();
    } finally {
      await browser.close();
    }
  });
});
