// The built page in headless chromium: the browser edition opens its in-memory library, and the
// page-wide focus trap keeps focus in the last dialog and gives it back when a dialog closes.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { after, before, describe, it } from 'node:test';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const dist = join(root, 'desktop', 'dist');
const { chromium } = await import(join(root, 'desktop', 'node_modules', 'playwright-core', 'index.mjs'));

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

/** Serves the built page on 127.0.0.1; answers its address. */
function servePage() {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
    try {
      const body = await readFile(join(dist, path));
      response.writeHead(200, { 'content-type': types[extname(path)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, address: `http://127.0.0.1:${server.address().port}/` })));
}

describe('the page in a browser tab', () => {
  let served;
  let browser;
  let page;
  before(async () => {
    served = await servePage();
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  });
  after(async () => {
    await browser?.close();
    served?.server.close();
  });

  it('opens the in-memory library from the welcome screen', async () => {
    page = await browser.newPage();
    await page.goto(served.address);
    const welcome = page.getByTestId('welcome');
    await welcome.getByText('This is the browser preview. Nothing you add here is saved.').waitFor();
    await welcome.getByRole('button', { name: 'Try it in this tab' }).click();
    await page.getByTestId('library-folder').getByText('This browser tab (nothing is saved)').waitFor();
    assert.equal(await page.getByTestId('library-count').textContent(), '0 models');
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
});
