// Stats & Journal, its notices and its exports in the real window: the page in place of the models
// from the sidebar and Ctrl+Alt+T, the weekly goal badge, the budget warning and the achievement line
// once (marked on disk), the CSV and the poster through the scripted save dialog, the printed
// report (printed to a PDF file, read back as text); and how the page and the poster look in both
// themes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { libraryHome } from '../harness/page.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { pressButton, windowSize } from './controls.mjs';
import { startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const CONTROL = '\uE009';
const ALT = '\uE00A';
const SHIFT = '\uE008';
const ESCAPE = '\uE00C';
const WARNING = "This month's prints have used 80% of your filament budget.";
const UNLOCKED = '📦 Achievement unlocked: First model. You added a model to your library. One more in Stats.';

describe('Stats & Journal in the real window', () => {
  let desktop;
  let library;
  let work;
  const read = (script, ...args) => desktop.executeScript(script, ...args);
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30_000 });
  const status = () => read(() => document.querySelector('[data-testid="status"] span')?.textContent ?? '');
  const click = (selector) => read((found) => document.querySelector(found).click(), selector);
  const press = (label, within) => pressButton(desktop, label, within);
  const statsShown = () => read(() => [document.querySelector('[data-testid="stats"]') !== null, document.querySelector('#models') !== null]);
  const palette = async (query) => {
    await desktop.pressKeys(CONTROL, 'k');
    await until('the palette', () => document.querySelector('[data-testid="palette"] input') !== null);
    await desktop.type(await desktop.find('[data-testid="palette"] input'), `${query}\uE007`);
  };

  before(async () => {
    const home = libraryHome(DEVICE);
    ({ library, work } = home);
    writeMarker(library, 'lib-journal');
    writeRecord(library, 'item', 'bracket', { ...writeBlob(library, 'bracket.stl', 'solid bracket\nendsolid bracket\n'), displayName: 'Wall Bracket', importedAt: daysAgo(3), category: 'Functional', tags: [] }, STAMP);
    writeRecord(library, 'journal', 'jr-1', { fileID: 'bracket', timestamp: daysAgo(0.1), success: true, rating: 4, estimatedGrams: 20, costUsd: 9, note: 'Clean' }, STAMP);
    writeRecord(library, 'setting', 'goals', { weeklyGoal: 3, monthlyBudget: 10 }, STAMP);
    desktop = await startDesktop({
      env: home.env,
      dialogs: [join(work, 'table'), join(work, 'poster.png')],
      extraEnv: { CORVANTILE_TEST_PRINT_PDF: join(work, 'report.pdf') },
    });
    await windowSize(desktop, 1280, 820);
    await until('the library', () => document.querySelector('[data-testid="count"]') !== null);
  });
  after(() => desktop?.close());

  it('warns of the budget and names the new achievements once, marking them on disk', async () => {
    await until('both notices', (wanted) => document.querySelector('[data-testid="status"] span')?.textContent === wanted, `${WARNING} ${UNLOCKED}`);
    await waitFor(() => existsSync(join(library, 'printing/setting/achievements.json')) && readRecord(library, 'printing/setting', 'achievements')['seen.first-print'] === true, { message: 'the seen achievements on disk' });
    assert.deepEqual(readRecord(library, 'printing/setting', 'achievements'), { 'seen.first-model': true, 'seen.first-print': true });
    assert.equal(await status(), `${WARNING} ${UNLOCKED}`);
  });

  it('shows the weekly goal badge, which opens the page in place of the models', async () => {
    assert.equal(await read(() => document.querySelector('[data-testid="weekly-goal"]').textContent), '1/3');
    await click('[data-testid="weekly-goal"]');
    await until('the page', () => document.querySelector('[data-testid="stats"]') !== null);
    assert.deepEqual(await statsShown(), [true, false]);
    assert.equal(await read(() => document.querySelector('[data-testid="stat-prints"]').textContent), 'Prints1');
    assert.equal(await read(() => document.querySelector('[data-testid="stat-month"]').textContent), 'This month$9.00 of $10.00');
    await press('Close', '[data-testid="stats"]');
    await until('the models', () => document.querySelector('#models') !== null);
  });

  it('opens from the sidebar and with Ctrl+Alt+T; Activity opens the feed and a section leaves it', async () => {
    await click('[data-testid="open-stats"]');
    await until('the page', () => document.querySelector('[data-testid="stats"]') !== null);
    await press('Activity', '[data-testid="stats"]');
    await until('the feed', () => document.querySelector('[data-testid="activity"]') !== null);
    await press('Close', '[data-testid="activity"]');
    await until('the feed to close', () => document.querySelector('[data-testid="activity"]') === null);
    await click('nav[aria-label="Library"] button');
    await until('the models', () => document.querySelector('#models') !== null);
    await desktop.pressKeys(CONTROL, ALT, 't');
    await until('the page', () => document.querySelector('[data-testid="stats"]') !== null);
    await click('[data-testid="journal-entry"] button');
    await until('the model page', () => document.querySelector('[data-testid="detail-panel"]') !== null);
    assert.deepEqual(await statsShown(), [false, true]);
    await desktop.pressKeys(ESCAPE);
    await until('the model page to close', () => document.querySelector('[data-testid="detail-panel"]') === null);
  });

  it('saves the CSV and the poster through the save dialog', async () => {
    await palette('Export CSV');
    await until('the saved CSV', () => document.querySelector('[data-testid="status"] span')?.textContent === 'Saved table.csv.');
    const rows = readFileSync(join(work, 'table.csv'), 'utf8').split('\r\n');
    assert.equal(rows[0].slice(0, 30), '"Name","Category","Material","');
    assert.match(rows[1], /^"Wall Bracket","Functional","","","","bracket.stl","31",/);

    await palette('Library Poster');
    await until('the poster', () => document.querySelector('[data-testid="poster"]') !== null);
    await press('Save Picture…', '[data-testid="poster"]');
    await until('the saved poster', () => document.querySelector('[data-testid="poster-message"]')?.textContent === 'Saved poster.png.');
    const png = readFileSync(join(work, 'poster.png'));
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1080, 1350]);
    await desktop.pressKeys(ESCAPE);
    await until('the poster to close', () => document.querySelector('[data-testid="poster"]') === null);
  });

  it('prints the report alone with Ctrl+Shift+P, and removes it once printed', async () => {
    const pdf = join(work, 'report.pdf');
    await desktop.pressKeys(CONTROL, SHIFT, 'p');
    // The report leaves the page at afterprint, which comes once the file is written.
    await until('the report printed and gone', () => document.querySelector('[data-testid="report"]') === null && document.querySelector('#models') !== null);
    await waitFor(() => existsSync(pdf), { message: 'the printed PDF', timeoutMs: 30_000 });
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    for (const wanted of ['Library report', 'Name', 'Prints', 'Wall Bracket', 'Functional', 'Journal', 'Clean']) assert.ok(text.includes(wanted), `"${wanted}" in:\n${text}`);
    // Nothing of the window is on paper: not the sidebar's rows.
    for (const unwanted of ['All Files', 'Stats & Journal']) assert.ok(!text.includes(unwanted), `"${unwanted}" in:\n${text}`);
  });

  it('looks right: the page and the poster, dark and light, at 900×600', async () => {
    mkdirSync(screenshots, { recursive: true });
    await windowSize(desktop, 900, 600);
    for (const theme of ['dark', 'light']) {
      await read((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await until('the library', () => document.querySelector('[data-testid="count"]') !== null);
      await click('[data-testid="open-stats"]');
      await until('the page', () => document.querySelector('[data-testid="stats"]') !== null);
      await desktop.screenshot(join(screenshots, `stats-900x600-${theme}.png`));
      await press('Library Poster…', '[data-testid="stats"]');
      await until('the poster', () => document.querySelector('[data-testid="poster"]') !== null);
      await desktop.screenshot(join(screenshots, `stats-poster-900x600-${theme}.png`));
      await desktop.pressKeys(ESCAPE);
    }
    await read(() => localStorage.setItem('cn_theme_mode', 'dark'));
  });
});
