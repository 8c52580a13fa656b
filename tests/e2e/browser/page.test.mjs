// The built page in headless chromium: the browser edition loads without the shell, opens its
// in-memory library, and the page-wide focus trap keeps focus in the last dialog and gives it back
// when a dialog closes.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { distFolder, startBrowser } from './driver.mjs';

describe('the page in a browser tab', () => {
  let browser;
  let page;
  before(async () => {
    browser = await startBrowser();
    page = browser.page;
  });
  after(() => browser?.close());

  it('runs as the browser edition: no shell internals, the page drawn, no uncaught error', async () => {
    assert.equal(await page.title(), 'Corvantile');
    assert.equal(await page.evaluate(() => typeof window.__CORVANTILE_INTERNALS__), 'undefined');
    await page.waitForFunction(() => document.getElementById('root')?.textContent.trim());
    assert.deepEqual(browser.errors, []);
  });

  it("loads its main script and stylesheet from the page's own folder", async () => {
    const assets = readdirSync(join(distFolder, 'assets'));
    const main = assets.find((name) => /^index-.*\.js$/.test(name));
    const style = assets.find((name) => /^index-.*\.css$/.test(name));
    assert.ok(browser.requests.includes(`/assets/${main}`), `requested ${browser.requests}`);
    if (style) assert.ok(browser.requests.includes(`/assets/${style}`), `requested ${browser.requests}`);
  });

  it('opens the in-memory library from the welcome screen', async () => {
    await browser.goto('/');
    const welcome = page.getByTestId('welcome');
    await welcome.getByText('This is the browser preview. Nothing you add here is saved.').waitFor();
    await welcome.getByRole('button', { name: 'Try it in this tab' }).click();
    assert.equal(await page.getByTestId('count').textContent(), '0 models');
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByTestId('settings-folder').getByText('This browser tab (nothing is saved)').waitFor();
    await page.keyboard.press('Escape');
  });

  it('traps Tab in the last dialog and gives focus back as each dialog closes itself', async () => {
    const focused = () => page.evaluate(() => document.activeElement?.dataset.name ?? document.activeElement?.tagName);
    const waitFocus = (name) => page.waitForFunction((expected) => document.activeElement?.dataset.name === expected, name);
    await page.evaluate(() => {
      const make = (html) => {
        const holder = document.createElement('div');
        holder.innerHTML = html;
        return holder.firstElementChild;
      };
      document.body.append(make('<button data-name="opener">Open</button>'));
      document.querySelector('[data-name=opener]').focus();
      window.openDialog = (name, inner) => {
        const dialog = make(`<div role="dialog" aria-modal="true" aria-label="${name}" data-name="${name}">${inner}</div>`);
        dialog.addEventListener('keydown', (event) => {
          if (event.key === 'Escape') dialog.remove();
        });
        document.body.append(dialog);
      };
      window.openDialog(
        'outer',
        '<button aria-label="Close" data-name="close">×</button><input data-name="field"><button data-name="ok">OK</button><button hidden data-name="hidden">Hidden</button>',
      );
    });
    await waitFocus('field');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'ok');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'close', 'Tab on the last shown element wraps to the first');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'ok');

    await page.evaluate(() => window.openDialog('inner', '<p>Nothing to focus here.</p>'));
    await waitFocus('inner');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'inner', 'a dialog without focusable elements keeps the focus');

    await page.keyboard.press('Escape');
    await waitFocus('ok');
    assert.equal(await page.locator('[data-name=outer]').count(), 1, 'Escape closes only the innermost dialog');
    await page.keyboard.press('Escape');
    await waitFocus('opener');
  });

  it('gives no focus to a dialog gone within one frame, and keeps focus that moved on while a dialog was open', async () => {
    const focused = () => page.evaluate(() => document.activeElement?.dataset.name ?? document.activeElement?.tagName);
    await page.evaluate(() => {
      document.body.insertAdjacentHTML('beforeend', '<button data-name="first">First</button><button data-name="second">Second</button>');
      document.querySelector('[data-name=first]').focus();
    });
    const flashed = await page.evaluate(
      () =>
        new Promise((resolve) => {
          let took = false;
          // Asked for before the trap's own frame callback, so the dialog is gone when that runs.
          requestAnimationFrame(() => document.querySelector('[data-name=flash]').remove());
          document.body.insertAdjacentHTML('beforeend', '<div role="dialog" aria-modal="true" data-name="flash"><button>OK</button></div>');
          document.querySelector('[data-name=flash] button').addEventListener('focus', () => (took = true));
          requestAnimationFrame(() => requestAnimationFrame(() => resolve({ took, active: document.activeElement?.dataset.name })));
        }),
    );
    assert.deepEqual(flashed, { took: false, active: 'first' });

    await page.evaluate(() =>
      document.body.insertAdjacentHTML('beforeend', '<div role="dialog" aria-modal="true" data-name="sheet"><button data-name="inside">Inside</button></div>'),
    );
    await page.waitForFunction(() => document.activeElement?.dataset.name === 'inside');
    await page.evaluate(() => {
      document.querySelector('[data-name=second]').focus();
      document.querySelector('[data-name=sheet]').remove();
    });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await focused(), 'second', 'focus that moved on stays where it went');
  });
});
