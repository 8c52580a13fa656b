// Printers in a browser tab: an OctoPrint test printer that lets the page's origin read its answers
// shows its print through the page's own requests, with the key kept in the tab's memory alone, so
// that after a reload the same printer is asked without it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startPrinterServer } from '../support/printer_server.mjs';
import { startEmptyLibrary } from './driver.mjs';

const KEY = 'k-browser-4Zr';
const REFUSED = 'Error: The printer did not take the API key. Save its key again.';

/** Adds an OctoPrint through the printers sheet's form. */
async function addPrinter(page, { name, url, key }) {
  const form = page.getByTestId('printer-add');
  await form.getByLabel('Name').fill(name);
  await form.getByLabel('Type').selectOption('octoprint');
  await form.getByLabel('Address', { exact: true }).fill(url);
  if (key) await form.getByLabel('API key (optional)').fill(key);
  await form.getByRole('button', { name: 'Add Printer' }).click();
}

describe('printers in a browser tab', () => {
  let browser, page, printer;
  before(async () => {
    printer = await startPrinterServer({ type: 'octoprint', key: KEY, cors: true, print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(async () => {
    await browser?.close();
    await printer?.close();
  });

  const openSheet = async () => {
    await page.getByTestId('open-printers').click();
    await page.getByTestId('printers').waitFor();
  };
  const status = () => page.getByTestId('printer-card').getByTestId('printer-status');
  const asked = () => printer.requests.filter((request) => request.method === 'GET' && request.path === '/api/job');

  it("shows an OctoPrint's print, asked with the key from the tab's memory", async () => {
    await openSheet();
    await addPrinter(page, { name: 'Desk', url: printer.origin, key: KEY });
    await page.getByTestId('printer-card').getByText('Printing cube.gcode · 42%').waitFor();
    assert.equal(await page.getByTestId('printer-key').textContent(), 'Key saved on this computer.');
    assert.equal(asked().at(-1).headers['x-api-key'], KEY);
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    assert.ok(!stored.includes(KEY), 'the key is in no web storage');
    assert.deepEqual(browser.errors, []);
  });

  it('forgets the key at a reload: the same printer is asked without it', async () => {
    await browser.goto('/');
    await page.getByRole('button', { name: 'Try it in this tab' }).click();
    await openSheet();
    const before = asked().length;
    await addPrinter(page, { name: 'Desk', url: printer.origin });
    await status().getByText(REFUSED).waitFor();
    assert.ok(asked().length > before);
    assert.ok(asked().slice(before).every((request) => request.headers['x-api-key'] === undefined), 'no key after the reload');
    assert.equal(await page.getByTestId('printer-key').count(), 0);
  });
});
