// The library view's shortcuts in headless chromium, pressed as real keys: Ctrl+O opens the file
// field, Ctrl+1, 2, 3 and Ctrl+Alt+S change the view, Ctrl+F selects the search box's text, and
// Ctrl+Shift+O, which names no command of the browser edition, is let through untouched.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startEmptyLibrary } from './driver.mjs';

const stl = (name) => ({ name: `${name}.stl`, mimeType: 'model/stl', buffer: Buffer.from(`solid ${name}\nendsolid ${name}\n`) });

describe('the library shortcuts in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(() => browser?.close());

  it('opens the file field with Ctrl+O, and adds what is chosen there', async () => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.keyboard.press('Control+O')]);
    await chooser.setFiles(['Bracket', 'Clip', 'Hook'].map(stl));
    await page.getByTestId('status').getByText('Added 3 models.').waitFor({ timeout: 30_000 });
    await page.getByTestId('model-card').nth(2).waitFor();
  });

  it('changes the view with Ctrl+1, 2 and 3, and hides and shows the sidebar with Ctrl+Alt+S', async () => {
    for (const [keys, testId] of [
      ['Control+2', 'model-row'],
      ['Control+3', 'showcase-card'],
      ['Control+1', 'model-card'],
    ]) {
      await page.keyboard.press(keys);
      await page.getByTestId(testId).first().waitFor();
      assert.equal(await page.getByTestId(testId).count(), 3, keys);
    }
    const sidebar = page.getByRole('navigation', { name: 'Library' });
    await page.keyboard.press('Control+Alt+S');
    await sidebar.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Show the sidebar' }).waitFor();
    await page.keyboard.press('Control+Alt+S');
    await sidebar.waitFor();
  });

  it('focuses the search box with its text selected on Ctrl+F', async () => {
    const box = page.getByRole('searchbox', { name: 'Search your library' });
    await box.fill('clip');
    await page.getByTestId('count').getByText('1 model').waitFor();
    await page.locator('#models').focus();
    await page.keyboard.press('Control+F');
    const state = await box.evaluate((field) => ({ focused: document.activeElement === field, from: field.selectionStart, to: field.selectionEnd }));
    assert.deepEqual(state, { focused: true, from: 0, to: 4 });
    await page.keyboard.type('hook');
    await page.getByTestId('count').getByText('1 model').waitFor();
    assert.equal(await box.inputValue(), 'hook');
  });

  it('lets Ctrl+Shift+O through: the browser edition has no Add Folder', async () => {
    await page.evaluate(() => {
      window.seenKeys = [];
      addEventListener('keydown', (event) => window.seenKeys.push({ code: event.code, prevented: event.defaultPrevented }));
    });
    let chosen = false;
    page.once('filechooser', () => (chosen = true));
    await page.keyboard.press('Control+Shift+O');
    await page.waitForFunction(() => window.seenKeys.some((key) => key.code === 'KeyO'));
    assert.deepEqual(await page.evaluate(() => window.seenKeys.filter((key) => key.code === 'KeyO')), [{ code: 'KeyO', prevented: false }]);
    assert.equal(chosen, false);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.deepEqual(browser.errors, []);
  });
});
