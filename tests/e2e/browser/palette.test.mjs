// The command palette, the setup guide and the shortcuts sheet in headless chromium, opened with
// real keys: the browser edition never opens the guide by itself, and the guide it opens from the
// palette has five steps, without the folder step.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startEmptyLibrary } from './driver.mjs';

describe('the palette, the setup guide and the shortcuts sheet in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(() => browser?.close());

  it('shows no setup guide on an empty library opened with "Try it in this tab"', async () => {
    await page.getByTestId('count').waitFor();
    assert.equal(await page.getByTestId('setup-guide').count(), 0);
  });

  it('opens the guide from the palette at step 1 of 5, and walks it without a folder step', async () => {
    await page.keyboard.press('Control+K');
    const palette = page.getByTestId('palette');
    await palette.waitFor();
    await page.keyboard.type('setup');
    await palette.getByRole('option', { name: 'Setup Guide' }).waitFor();
    await page.keyboard.press('Enter');
    const guide = page.getByTestId('setup-guide');
    await guide.waitFor();
    await palette.waitFor({ state: 'detached' });
    assert.equal(await guide.getByTestId('setup-step').textContent(), 'Step 1 of 5');

    await guide.getByRole('button', { name: 'Get Started' }).click();
    const headings = [];
    for (let step = 2; step <= 4; step += 1) {
      await guide.getByTestId('setup-step').getByText(`Step ${step} of 5`).waitFor();
      headings.push(await guide.getByRole('heading').textContent());
      await guide.getByRole('button', { name: 'Skip This Step' }).click();
    }
    await guide.getByTestId('setup-step').getByText('Step 5 of 5').waitFor();
    headings.push(await guide.getByRole('heading').textContent());
    assert.deepEqual(headings, ['Connect your printer', 'What filament are you using?', 'Add your first model', 'You’re all set']);
    const summary = await guide.getByTestId('setup-summary').getByRole('listitem').evaluateAll((items) => items.map((item) => item.getAttribute('aria-label')));
    assert.deepEqual(summary, ['Printer connected: skipped', 'Spool added: skipped', 'First model added: skipped']);
    await guide.getByRole('button', { name: 'Start Exploring' }).click();
    await guide.waitFor({ state: 'detached' });
  });

  it('lists the shortcuts on Ctrl+/, and Escape closes the sheet', async () => {
    await page.keyboard.press('Control+/');
    const sheet = page.getByTestId('shortcuts');
    await sheet.waitFor();
    const rows = await sheet.getByRole('listitem').allTextContents();
    assert.equal(rows[0], 'Command PaletteCtrl+K');
    assert.equal(rows.some((row) => row.startsWith('Add Folder…')), false);
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    assert.deepEqual(browser.errors, []);
  });
});
