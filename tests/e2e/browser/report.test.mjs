// The printed report in a browser tab: Print Report… draws a layer that shows on paper alone, the
// rest of the page hidden there, with the live models and the journal; its PDF read back as text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startEmptyLibrary } from './driver.mjs';

const stl = (name) => Buffer.from(`solid ${name}\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid ${name}\n`);

/** What of the page shows: the report's box and text, and the other children of body that are drawn. */
const shown = (page) =>
  page.evaluate(() => {
    const report = document.querySelector('[data-testid="report"]');
    const drawn = (element) => getComputedStyle(element).display !== 'none' && element.getBoundingClientRect().height > 0;
    return {
      report: drawn(report),
      others: [...document.body.children].filter((element) => element !== report && element.tagName !== 'SCRIPT' && drawn(element)).map((element) => element.id || element.tagName),
    };
  });

describe('the printed report in a browser tab', () => {
  let browser, page, folder;
  before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'corvantile-report-'));
    browser = await startEmptyLibrary();
    page = browser.page;
    await page.getByTestId('file-input').setInputFiles(['Wall Bracket', 'Cable Hook'].map((name) => ({ name: `${name}.stl`, mimeType: 'model/stl', buffer: stl(name) })));
    await page.getByTestId('status').getByText('Added 2 models.').waitFor();
    await page.getByTestId('model-card').filter({ hasText: 'Cable Hook' }).click();
    await page.getByRole('button', { name: 'Log Print' }).click();
    const dialog = page.getByTestId('log-print');
    await dialog.getByLabel('Note').fill('Printed in PETG');
    await dialog.getByRole('button', { name: 'Log Print' }).click();
    await page.getByTestId('logged').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('detail-panel').waitFor({ state: 'detached' });
    // Counted, not opened: a headless tab has no print dialog to close.
    await page.evaluate(() => {
      window.printCalls = 0;
      window.print = () => {
        window.printCalls += 1;
      };
    });
  });
  after(async () => {
    await browser?.close();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('shows the report on paper alone, with the models and the journal, and nowhere on screen', async () => {
    await page.keyboard.press('Control+Shift+P');
    await page.getByTestId('report').waitFor({ state: 'attached' });
    assert.equal(await page.evaluate(() => window.printCalls), 1);
    const onScreen = await shown(page);
    assert.equal(onScreen.report, false);
    assert.ok(onScreen.others.length > 0);

    await page.emulateMedia({ media: 'print' });
    assert.deepEqual(await shown(page), { report: true, others: [] });
    const pdf = join(folder, 'report.pdf');
    writeFileSync(pdf, await page.pdf({ format: 'A4' }));
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const wanted of ['Library report', 'Cable Hook', 'Wall Bracket', 'Journal', '✓ Success', 'Printed in PETG']) assert.ok(text.includes(wanted), `"${wanted}" in:\n${text}`);
    for (const unwanted of ['All Files', 'Stats & Journal', 'Log Print']) assert.ok(!text.includes(unwanted), `"${unwanted}" in:\n${text}`);
    await page.emulateMedia({ media: 'screen' });
  });

  it('leaves the page once printing is over', async () => {
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await page.getByTestId('report').waitFor({ state: 'detached' });
    assert.deepEqual(browser.errors, []);
  });
});
