// The print suggestions and the library's shortcuts in the real window, over libraries the test
// writes: the Ready-to-print shelf and its reasons, hiding it until the program starts again, the
// wizard and Surprise Me opening a model's page, shortcuts as WebDriver key presses and as real X
// key presses, and a shortcut that follows the key's place on a French keyboard.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { daysAgo, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { startScreen, windowOf } from '../support/screen.mjs';
import { pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ALT = '\uE00A';
const ESCAPE = '\uE00C';

/** A model of the library: its file, and the item's fields. */
function writeModel(library, name, days, fields = {}) {
  const id = randomUUID();
  const file = writeBlob(library, `${name}.stl`, `solid ${name}\nendsolid ${name}\n`);
  writeRecord(library, 'item', id, { ...file, displayName: name, importedAt: daysAgo(days), category: 'Uncategorized', tags: [], ...fields }, STAMP);
  return id;
}

/**
 * Seven models of 2 to 95 days, one of them starred with PLA in "Tools & Fixtures", and a vase
 * printed three times whose tags become the favourites.
 */
function writeWorkshop(library) {
  writeMarker(library, 'e2e-suggestions');
  writeModel(library, 'Cable Clip', 2);
  writeModel(library, 'Dice Tower', 10, { category: 'Gaming' });
  writeModel(library, 'Phone Stand', 20, { material: 'PETG' });
  writeModel(library, 'Spool Holder', 95);
  writeModel(library, 'Hex Key Holder', 40, { category: 'Tools & Fixtures', material: 'PLA', isStarred: true, tags: ['holder'] });
  writeModel(library, 'Mini Planter', 5, { tags: ['vase'], material: 'PLA' });
  const vase = writeModel(library, 'Spiral Vase', 30, { tags: ['vase', 'gift'], material: 'PLA' });
  for (const days of [3, 6, 9]) writeRecord(library, 'journal', randomUUID(), { fileID: vase, timestamp: daysAgo(days), success: true }, STAMP);
}

/** The scripted answer of the next file dialog, added to those the program already has. */
function answerNextDialog(desktop, answer) {
  const file = join(desktop.env.HOME, 'dialogs.json');
  const answers = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : [];
  writeFileSync(file, JSON.stringify([...answers, answer]));
}

/** The helpers every part of this test uses on the window. */
function onWindow(desktop) {
  const read = (script, ...args) => desktop.executeScript(script, ...args);
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message });
  const shelf = () =>
    read(() => [...document.querySelectorAll('[data-testid="ready-card"]')].map((card) => [...card.querySelectorAll('span')].slice(-2).map((span) => span.textContent)));
  const shelfShown = () => read(() => document.querySelector('[data-testid="ready-shelf"]') !== null);
  const statusText = () => read(() => document.querySelector('[data-testid="status"] span')?.textContent ?? null);
  const waitCount = (count) => until(`the count ${count}`, (text) => document.querySelector('[data-testid="count"]')?.textContent === text, count);
  const sectionTitle = () => read(() => document.querySelector('[data-testid="count"]')?.parentElement?.querySelector('h2')?.textContent ?? null);
  /** The model page's name once one is open. */
  const openPage = () => until('the model page', () => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label'));
  const closePage = async () => {
    await desktop.pressKeys(ESCAPE);
    await until('the model page to close', () => document.querySelector('[data-testid="detail"]') === null);
  };
  return { read, until, shelf, shelfShown, statusText, waitCount, sectionTitle, openPage, closePage, press: (label, within) => pressButton(desktop, label, within) };
}

/** "Change folder…" of the settings sheet, answered with `folder`, until its library shows `count`. */
async function changeLibrary(desktop, ui, folder, count) {
  answerNextDialog(desktop, folder);
  await desktop.pressKeys(CONTROL, ',');
  await ui.press('Change folder…');
  await ui.waitCount(count);
}

describe('print suggestions and shortcuts in the real window', () => {
  let desktop;
  let ui;
  let workshop;
  let other;
  before(async () => {
    const env = freshHome();
    workshop = join(env.HOME, 'Workshop');
    writeWorkshop(workshop);
    other = join(env.HOME, 'Gifts Library');
    writeMarker(other, 'e2e-other');
    writeModel(other, 'Star Ornament', 12);
    writeModel(other, 'Name Tag', 3);
    writeSettings(env, { libraryFolder: workshop, deviceId: DEVICE });
    mkdirSync(screenshots, { recursive: true });
    desktop = await startDesktop({ env, dialogs: [] });
    await windowSize(desktop, 1280, 820);
    ui = onWindow(desktop);
    await ui.waitCount('7 models');
  });
  after(() => desktop?.close());

  it('shows the never-printed models on the shelf, best first, each with its reason', async () => {
    await ui.until('the shelf', () => document.querySelectorAll('[data-testid="ready-card"]').length === 6);
    assert.deepEqual(await ui.shelf(), [
      ['Hex Key Holder', '⭐ You starred this — ready to print?'],
      ['Spool Holder', '📅 Waiting 3 months — give it a shot'],
      ['Mini Planter', '🔁 Similar to prints you like (vase)'],
      ['Dice Tower', '🖨️ Still waiting for its first print'],
      ['Phone Stand', '📅 Sitting here for 20 days unprinted'],
      ['Cable Clip', '🆕 Just added — strike while the idea is fresh'],
    ]);
    await ui.read(() => document.querySelector('[data-testid="ready-card"][title="Open Spool Holder"]').click());
    assert.equal(await ui.openPage(), 'Spool Holder');
    await ui.closePage();
  });

  it('looks right: the shelf, the wizard’s steps and results, and Surprise Me, in both themes at both sizes', async () => {
    const shoot = (name, width, height, theme) => desktop.screenshot(join(screenshots, `suggestions-${name}-${width}x${height}-${theme}.png`));
    for (const theme of ['dark', 'light']) {
      await ui.read((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await ui.waitCount('7 models');
      for (const [width, height] of [
        [1280, 820],
        [900, 600],
      ]) {
        await windowSize(desktop, width, height);
        await ui.until('the shelf', () => document.querySelectorAll('[data-testid="ready-card"]').length === 6);
        await shoot('shelf', width, height, theme);
        await ui.press('What Should I Print?');
        await ui.until('the wizard', () => document.querySelector('[data-testid="mood-functional"]'));
        await shoot('wizard-mood', width, height, theme);
        await ui.read(() => document.querySelector('[data-testid="mood-functional"]').click());
        await ui.press('Next', '[data-testid="wizard"]');
        await ui.press('PLA3 models', '[data-testid="wizard"]');
        await ui.until('PLA chosen', () => document.querySelector('[data-testid="wizard"] button[aria-pressed="true"]')?.textContent === 'PLA3 models');
        await shoot('wizard-filament', width, height, theme);
        await ui.read(() => document.querySelector('[data-testid="wizard-find"]').click());
        await ui.until('the results', () => document.querySelector('[data-testid="wizard-result"]'));
        await shoot('wizard-results', width, height, theme);
        await ui.press('Close', '[data-testid="wizard"]');
        await ui.press('Surprise Me');
        await ui.until("today's pick", () => document.querySelector('[data-testid="surprise"]')?.textContent.includes("Today's pick"));
        await shoot('surprise', width, height, theme);
        await ui.press('Close', '[data-testid="surprise"]');
      }
    }
    await ui.read(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await desktop.navigate(await desktop.url());
    await windowSize(desktop, 1280, 820);
    await ui.waitCount('7 models');
  });

  it('ranks the starred PLA tool first for Functional with PLA, and opens its page from the results', async () => {
    await ui.press('What Should I Print?');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="wizard"] [data-testid="wizard-find"]')), null);
    await ui.read(() => document.querySelector('[data-testid="mood-functional"]').click());
    await ui.press('Next', '[data-testid="wizard"]');
    await ui.press('PLA3 models', '[data-testid="wizard"]');
    await ui.read(() => document.querySelector('[data-testid="wizard-find"]').click());
    const first = await ui.until('the results', () => document.querySelector('[data-testid="wizard-result"]')?.textContent);
    assert.equal(first, '1Hex Key HolderNever printed · Useful functional part · Matches your PLA filament · Starred');
    await ui.read(() => document.querySelector('[data-testid="wizard-result"]').click());
    assert.equal(await ui.openPage(), 'Hex Key Holder');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="wizard"]')), null);
    await ui.closePage();
  });

  it('settles Surprise Me on a pick, and "Open This Model →" opens its page', async () => {
    await ui.press('Surprise Me');
    const openDisabled = () => ui.read(() => [...document.querySelectorAll('[data-testid="surprise"] button')].find((button) => button.textContent === 'Open This Model →').disabled);
    assert.equal(await openDisabled(), true);
    await waitFor(async () => (await openDisabled()) === false, { message: 'the pick to settle' });
    const picked = await ui.read(() => document.querySelector('[data-testid="surprise-name"]').textContent);
    await ui.press('Open This Model →');
    assert.equal(await ui.openPage(), picked);
    assert.equal(await ui.read(() => document.querySelector('[data-testid="surprise"]')), null);
    await ui.closePage();
  });

  it('hides the shelf with "Hide", also in another library and back, until the program starts again', async () => {
    await ui.press('Hide', '[data-testid="ready-shelf"]');
    await ui.until('the shelf to go', () => document.querySelector('[data-testid="ready-shelf"]') === null);
    assert.equal(await ui.read(() => [...document.querySelectorAll('button')].some((button) => button.textContent === 'Surprise Me')), false);
    await changeLibrary(desktop, ui, other, '2 models');
    assert.equal(await ui.shelfShown(), false);
    await changeLibrary(desktop, ui, workshop, '7 models');
    assert.equal(await ui.shelfShown(), false);
    await desktop.restart();
    await ui.waitCount('7 models');
    await ui.until('the shelf after a restart', () => document.querySelectorAll('[data-testid="ready-card"]').length === 6);
  });

  it('runs the command of each shortcut pressed as WebDriver key actions, and keeps the sidebar hidden after a restart', async () => {
    const backup = join(desktop.env.HOME, 'Exports', 'for-the-mac.cvbackup');
    mkdirSync(join(desktop.env.HOME, 'Exports'), { recursive: true });
    answerNextDialog(desktop, backup);
    await desktop.pressKeys(CONTROL, SHIFT, 'e');
    await waitFor(async () => (await ui.statusText())?.startsWith('Saved'), { timeoutMs: 30_000, message: 'the backup' });
    assert.equal(
      await ui.statusText(),
      'Saved for-the-mac.cvbackup with 7 models, their prints, spools, presets and collections. On the Mac, open it with Corvantile, or choose Import Models (⌘O) and pick it.',
    );
    assert.ok(existsSync(backup));

    await desktop.pressKeys(CONTROL, ',');
    await ui.until('the settings sheet', () => document.querySelector('[role="dialog"][aria-label="Settings"]'));
    await desktop.pressKeys(ESCAPE);
    await ui.until('the settings sheet to close', () => document.querySelector('[role="dialog"][aria-label="Settings"]') === null);

    await desktop.pressKeys(CONTROL, SHIFT, 'l');
    await waitFor(async () => (await ui.sectionTitle()) === 'Starred', { message: 'Starred' });
    await ui.waitCount('1 model');

    await desktop.pressKeys(CONTROL, SHIFT, 'a');
    await ui.until('the selection bar', () => document.querySelector('[data-testid="selection-bar"]'));
    await ui.press('Done', '[data-testid="selection-bar"]');

    await desktop.pressKeys(CONTROL, ALT, 's');
    await ui.until('the sidebar to hide', () => document.querySelector('nav[aria-label="Library"]') === null);
    await desktop.restart();
    await ui.waitCount('7 models');
    await ui.until('"☰"', () => [...document.querySelectorAll('button')].some((button) => button.getAttribute('aria-label') === 'Show the sidebar'));
    assert.equal(await ui.read(() => document.querySelector('nav[aria-label="Library"]')), null);
    await desktop.pressKeys(CONTROL, ALT, 's');
    await ui.until('the sidebar', () => document.querySelector('nav[aria-label="Library"]'));
  });

  it('adds the models of the folder a real Ctrl+Shift+O picks', async () => {
    const folder = join(desktop.env.HOME, 'More Models');
    mkdirSync(folder, { recursive: true });
    for (const name of ['gear', 'knob']) writeFileSync(join(folder, `${name}.stl`), `solid ${name}\nendsolid ${name}\n`);
    answerNextDialog(desktop, folder);
    const [window] = desktop.windows();
    execFileSync('xdotool', ['windowactivate', '--sync', window]);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+o']);
    await waitFor(async () => (await ui.statusText()) === 'Added 2 models.', { timeoutMs: 30_000, message: 'the added models' });
    await ui.waitCount('9 models');
  });
});

describe('a shortcut on a French keyboard layout, in the real window', () => {
  let screen;
  let desktop;
  before(async () => {
    screen = await startScreen(1600, 1000);
    await waitFor(screen.managed, { message: 'openbox to manage the screen' });
    execFileSync('setxkbmap', ['-display', screen.display, 'fr']);
    const env = freshHome();
    const library = join(env.HOME, 'Workshop');
    writeMarker(library, 'e2e-layout');
    writeModel(library, 'Cable Clip', 2);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: { DISPLAY: screen.display } });
  });
  after(async () => {
    await desktop?.close();
    screen?.close();
  });

  it('enters selection mode with the key at the place of A, which types Q there', async () => {
    await desktop.waitForPage(() => document.querySelector('[data-testid="count"]')?.textContent === '1 model', { message: 'the library' });
    await desktop.executeScript(() => {
      window.pressedKeys = [];
      addEventListener('keydown', (event) => window.pressedKeys.push(`${event.key} ${event.code}`), true);
    });
    const windowId = await waitFor(() => windowOf(screen.display, desktop.pid()), { message: 'the window' });
    const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: screen.display } });
    xdotool('windowactivate', '--sync', windowId);
    xdotool('key', '--clearmodifiers', 'ctrl+shift+q');
    await desktop.waitForPage(() => document.querySelector('[data-testid="selection-bar"]'), { message: 'the selection bar' });
    assert.ok((await desktop.executeScript(() => window.pressedKeys)).includes('Q KeyA'));
  });
});
