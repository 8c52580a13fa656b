// The command palette, the shortcuts sheet, the notification bell and the setup guide in the real
// window: the guide of a new empty library step by step with a printer, a spool, a model and a
// linked folder it really adds; Ctrl+K over the guide, a section, a model's page and the activity
// feed; Ctrl+/; Ctrl+K as a real X key press; the bell over an inbox written before a restart; and how each
// looks in both themes at two window sizes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { libraryHome, writeSettings } from '../harness/page.mjs';
import { daysAgo, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { closedOrigin, randomLoopbackHost } from '../support/test_server.mjs';
import { plainSpaces, pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const CONTROL = '\uE009';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const ARROW_DOWN = '\uE015';
const SIZES = [
  [1280, 820],
  [900, 600],
];

/** The helpers every part of this file uses on the window. */
function onWindow(desktop) {
  const read = (script, ...args) => desktop.executeScript(script, ...args);
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30_000 });
  const dialogs = () => read(() => [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')].map((dialog) => dialog.dataset.testid));
  const shown = (testId) => until(`"${testId}"`, (id) => document.querySelector(`[data-testid="${id}"]`) !== null, testId);
  const gone = (testId) => until(`"${testId}" to go`, (id) => document.querySelector(`[data-testid="${id}"]`) === null, testId);
  /** Opens the palette with Ctrl+K as WebDriver key actions and types the query into it. */
  const palette = async (query) => {
    await desktop.pressKeys(CONTROL, 'k');
    await shown('palette');
    if (query) await desktop.type(await desktop.find('[data-testid="palette"] input'), query);
  };
  const paletteRows = () =>
    read(() => [...document.querySelectorAll('[data-testid="palette"] [role="group"]')].map((group) => [group.getAttribute('aria-label'), [...group.querySelectorAll('[role="option"] > span:first-child')].map((row) => row.textContent)]));
  const guideHeading = () => read(() => document.querySelector('[data-testid="setup-guide"] h2')?.textContent ?? null);
  const untilHeading = (text) => until(`the guide's heading "${text}"`, (wanted) => document.querySelector('[data-testid="setup-guide"] h2')?.textContent === wanted, text);
  const sectionTitle = () => read(() => document.querySelector('[data-testid="count"]')?.parentElement?.querySelector('h2')?.textContent ?? null);
  return { read, until, dialogs, shown, gone, palette, paletteRows, guideHeading, untilHeading, sectionTitle, press: (label, within) => pressButton(desktop, label, within) };
}

/** Types keys into the palette's field. */
async function typeInPalette(desktop, text) {
  await desktop.type(await desktop.find('[data-testid="palette"] input'), text);
}

describe('the setup guide of a new empty library in the real window', () => {
  let desktop;
  let ui;
  let library;
  before(async () => {
    const home = libraryHome(DEVICE);
    library = home.library;
    const model = join(home.work, 'Hook.stl');
    writeFileSync(model, 'solid hook\nendsolid hook\n');
    const linked = join(home.env.HOME, 'Kept Models');
    mkdirSync(linked);
    writeFileSync(join(linked, 'Knob.stl'), 'solid knob\nendsolid knob\n');
    desktop = await startDesktop({ env: home.env, dialogs: [[model], linked], setupGuide: true });
    await windowSize(desktop, 1280, 820);
    ui = onWindow(desktop);
  });
  after(() => desktop?.close());

  it('opens by itself at step 1 of 6, and offers to add a printer', async () => {
    await ui.shown('setup-guide');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="setup-step"]').textContent), 'Step 1 of 6');
    assert.equal(await ui.guideHeading(), 'Welcome to Corvantile');
    await ui.press('Get Started', '[data-testid="setup-guide"]');
    await ui.untilHeading('Connect your printer');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="setup-step"]').textContent), 'Step 2 of 6');
    const buttons = await ui.read(() => [...document.querySelectorAll('[data-testid="setup-guide"] button')].map((button) => button.textContent));
    assert.deepEqual(buttons, ['Add a Printer…', 'Skip This Step', 'Skip setup']);
  });

  it('adds a printer in the printers sheet above the guide, whose Escape closes the sheet alone', async () => {
    await ui.press('Add a Printer…', '[data-testid="setup-guide"]');
    await ui.shown('printers');
    assert.deepEqual((await ui.dialogs()).sort(), ['printers', 'setup-guide']);
    const sheetOnTop = () =>
      ui.read(() => {
        const sheet = document.querySelector('[data-testid="printers"]');
        const box = sheet.getBoundingClientRect();
        return sheet.contains(document.elementFromPoint(box.x + box.width / 2, box.y + 20));
      });
    assert.ok(await sheetOnTop(), 'the sheet is drawn above the guide');
    const field = async (name, text) => desktop.type(await desktop.find(`[data-testid="printer-add"] [name="${name}"]`), text);
    await field('name', 'Shelf');
    await field('url', await closedOrigin({ scheme: 'http', host: randomLoopbackHost() }));
    await ui.press('Add Printer', '[data-testid="printer-add"]');
    await ui.until('"Printer added."', () => document.querySelector('[data-testid="setup-guide"] [role="status"]')?.textContent === '✓ Printer added.');
    assert.equal(readdirSync(join(library, 'printing', 'printer')).filter((name) => name.endsWith('.json')).length, 1);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('printers');
    assert.deepEqual(await ui.dialogs(), ['setup-guide']);
  });

  it('adds a spool, a model and a linked folder, moving on by itself after each', async () => {
    await ui.untilHeading('What filament are you using?');
    await ui.press('Add Spool', '[data-testid="setup-guide"]');
    await ui.until('"Spool added."', () => document.querySelector('[data-testid="setup-guide"] [role="status"]')?.textContent === '✓ Spool added.');
    await ui.untilHeading('Add your first model');
    assert.equal(readdirSync(join(library, 'printing', 'spool')).filter((name) => name.endsWith('.json')).length, 1);

    await ui.press('Choose Model Files…', '[data-testid="setup-guide"]');
    await ui.until('"Model added."', () => document.querySelector('[data-testid="setup-guide"] [role="status"]')?.textContent === '✓ Model added.');
    await ui.untilHeading('Models you already keep in a folder');

    await ui.press('Link a Folder…', '[data-testid="setup-guide"]');
    await ui.until('"Folder linked."', () => document.querySelector('[data-testid="setup-guide"] [role="status"]')?.textContent === '✓ Folder linked.');
    await ui.untilHeading('You’re all set');
    const summary = await ui.read(() => [...document.querySelectorAll('[data-testid="setup-summary"] li')].map((item) => item.getAttribute('aria-label')));
    assert.deepEqual(summary, ['Printer connected: done', 'Spool added: done', 'First model added: done', 'Folder linked: done']);
  });

  it('closes only a palette opened over it on Escape', async () => {
    await ui.palette();
    assert.deepEqual(await ui.dialogs(), ['setup-guide', 'palette']);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('palette');
    assert.deepEqual(await ui.dialogs(), ['setup-guide']);
  });

  it('is remembered as finished by "Start Exploring", and does not open again after a restart', async () => {
    await ui.press('Start Exploring', '[data-testid="setup-guide"]');
    await ui.gone('setup-guide');
    assert.equal(await ui.read(() => localStorage.getItem('cn_setup_done')), '1');
    await desktop.restart();
    await ui.until('the library', () => document.querySelector('[data-testid="count"]')?.textContent === '2 models');
    await desktop.painted();
    assert.equal(await ui.read(() => document.querySelector('[data-testid="setup-guide"]')), null);
  });
});

/**
 * Five models, two tagged gift, a collection "Gifts", and one activity entry naming Bracket A.
 * Answers the id of Bracket A.
 */
function writeGiftShop(library) {
  writeMarker(library, 'e2e-palette');
  const model = (id, name, days, fields = {}) => {
    const file = writeBlob(library, `${name}.stl`, `solid ${name}\nendsolid ${name}\n`);
    writeRecord(library, 'item', id, { ...file, displayName: name, importedAt: daysAgo(days), category: 'Functional', tags: [], ...fields }, STAMP);
  };
  model('bracket-a', 'Bracket A', 5);
  model('bracket-b', 'Bracket B', 6);
  model('ornament', 'Star Ornament', 3, { tags: ['gift', 'holiday'], category: 'Decor' });
  model('name-tag', 'Name Tag', 4, { tags: ['gift'] });
  model('clip', 'Cable Clip', 2);
  writeRecord(library, 'collection', 'col-gifts', { name: 'Gifts', colorHex: '#38bdf8', createdAt: daysAgo(9) }, STAMP);
  writeRecord(library, 'activity', 'act-1', { kind: 'upload', timestamp: daysAgo(1), by: 'Linux', fileID: 'bracket-a', fileName: 'Bracket A' }, STAMP);
  return 'bracket-a';
}

describe('the palette, the shortcuts sheet and the bell over a library in the real window', () => {
  let desktop;
  let ui;
  let bracketA;
  before(async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Gift Shop');
    bracketA = writeGiftShop(library);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    mkdirSync(screenshots, { recursive: true });
    desktop = await startDesktop({ env });
    await windowSize(desktop, 1280, 820);
    ui = onWindow(desktop);
    await ui.until('the library', () => document.querySelector('[data-testid="count"]')?.textContent === '5 models');
  });
  after(() => desktop?.close());

  it('finds the collection first, then the models tagged gift, and goes to the collection on Enter', async () => {
    await ui.palette('gift');
    await ui.until('the rows for "gift"', () => document.querySelectorAll('[data-testid="palette-row"]').length === 3);
    // The models in the open library's order: the library's files are read in the order of their ids.
    assert.deepEqual(await ui.paletteRows(), [
      ['Go to', ['Gifts']],
      ['Models', ['Name Tag', 'Star Ornament']],
    ]);
    await typeInPalette(desktop, ENTER);
    await ui.gone('palette');
    await waitFor(async () => (await ui.sectionTitle()) === 'Gifts', { message: 'the section Gifts' });
  });

  it('opens the model a row names on its page, and Escape in a palette over the page leaves the page', async () => {
    await ui.palette('bracket');
    await ui.until('the two brackets', () => document.querySelectorAll('[data-testid="palette-row"]').length === 2);
    await typeInPalette(desktop, ARROW_DOWN + ENTER);
    const page = await ui.until('the model page', () => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label'));
    assert.equal(page, 'Bracket B');
    await ui.palette();
    await desktop.pressKeys(ESCAPE);
    await ui.gone('palette');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label')), 'Bracket B');
    await desktop.pressKeys(ESCAPE);
    await ui.gone('detail');
  });

  it('opens the activity feed from its row, and a model opened from the feed closes it', async () => {
    await ui.palette('activity');
    await typeInPalette(desktop, ENTER);
    await ui.shown('activity');
    assert.deepEqual(await ui.dialogs(), ['activity']);
    await ui.read(() => document.querySelector('[data-testid="activity-row"] button').click());
    const page = await ui.until('the model page', () => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label'));
    assert.equal(page, 'Bracket A');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="activity"]')), null);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('detail');
  });

  it('lists the shortcuts on Ctrl+/ and closes the sheet on Escape', async () => {
    await desktop.pressKeys(CONTROL, '/');
    await ui.shown('shortcuts');
    const rows = await ui.read(() => [...document.querySelectorAll('[data-testid="shortcuts"] li')].map((row) => [...row.children].map((cell) => cell.textContent).join(' ')));
    assert.deepEqual(rows, [
      'Command Palette Ctrl+K',
      'Find in Library Ctrl+F',
      'Add Models… Ctrl+O',
      'Add Folder… Ctrl+Shift+O',
      'Select Models Ctrl+Shift+A',
      'Clear Filters Ctrl+Shift+Backspace',
      'Hide Sidebar Ctrl+Alt+S',
      'Grid Ctrl+1',
      'List Ctrl+2',
      'Showcase Ctrl+3',
      'Stats & Journal Ctrl+Alt+T',
      'What Should I Print? Ctrl+Alt+W',
      'Surprise Me Ctrl+Alt+R',
      'Printers Ctrl+Shift+M',
      'Print Report… Ctrl+Shift+P',
      'Make a Backup for the Mac… Ctrl+Shift+E',
      'Settings Ctrl+,',
      'Keyboard Shortcuts Ctrl+/',
      'Starred Ctrl+Shift+L',
      'Previous or next model on its page ← →',
      'Solid, Wireframe, X-Ray in full screen 1 2 3',
      "Close a sheet or a model's page Esc",
    ]);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('shortcuts');
  });

  it('opens the palette on a real Ctrl+K from the X server', async () => {
    const [window] = desktop.windows();
    execFileSync('xdotool', ['windowactivate', '--sync', window]);
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+k']);
    await ui.shown('palette');
    assert.equal(await ui.read(() => document.activeElement?.getAttribute('aria-label')), 'Command');
    await desktop.pressKeys(ESCAPE);
    await ui.gone('palette');
  });

  it('keeps the inbox across a restart: badge, rows, a row that opens its model, "Mark All Read" and "Clear All"', async () => {
    const lastYear = new Date(new Date().getFullYear() - 1, 2, 5, 15, 7).toISOString();
    const inbox = [
      { id: 'nt-2-a', timestamp: new Date().toISOString(), kind: 'spool_low', title: 'Spool running low', message: 'PLA Orange has 80 g left.', fileID: null, read: false },
      { id: 'nt-1-b', timestamp: lastYear, kind: 'print_complete', title: 'Print finished on Mk4', message: 'Bracket A is done.', fileID: bracketA, read: true },
    ];
    await ui.read((text) => localStorage.setItem('cn_inbox', text), JSON.stringify(inbox));
    await desktop.restart();
    await ui.until('the library', () => document.querySelector('[data-testid="count"]')?.textContent === '5 models');
    const bell = () => ui.read(() => ({ name: document.querySelector('[data-testid="bell"]').getAttribute('aria-label'), badge: document.querySelector('[data-testid="bell"] span')?.textContent ?? null }));
    assert.deepEqual(await bell(), { name: 'Notifications, 1 unread', badge: '1' });
    const toolbar = await ui.read(() => [...document.querySelector('[data-testid="bell"]').closest('div.flex-wrap').querySelectorAll(':scope > button, [data-testid="bell"]')].map((button) => button.getAttribute('aria-label') ?? button.textContent).slice(-4));
    assert.deepEqual(toolbar, ['Add to Library', 'Add Folder', 'Notifications, 1 unread', 'Settings']);

    await ui.read(() => document.querySelector('[data-testid="bell"]').click());
    await ui.shown('notifications');
    const rows = await ui.read(() => [...document.querySelectorAll('[data-testid="notifications"] li button')].map((row) => [...row.querySelectorAll(':scope > span')].map((span) => span.textContent)));
    assert.equal(rows.length, 2);
    assert.deepEqual(rows[0].slice(0, 1), ['\u{1F9F5}']);
    assert.match(plainSpaces(rows[0][1]), /^Spool running lowPLA Orange has 80 g left\.Today, \d{1,2}:\d\d [AP]M$/);
    assert.deepEqual(rows[1].map(plainSpaces), ['\u{1F5A8}', `Print finished on Mk4Bracket A is done.Mar 5, ${new Date().getFullYear() - 1}, 3:07 PM`]);
    const openBell = async () => {
      await ui.read(() => document.querySelector('[data-testid="bell"]').click());
      await ui.shown('notifications');
    };
    await desktop.pressKeys(ESCAPE);
    await ui.gone('notifications');
    await shoot(desktop, ui, 'bell', openBell);

    await openBell();
    await ui.read(() => document.querySelectorAll('[data-testid="notifications"] li button')[1].click());
    const page = await ui.until('the model page', () => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label'));
    assert.equal(page, 'Bracket A');
    assert.equal(await ui.read(() => document.querySelector('[data-testid="notifications"]')), null);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('detail');

    await openBell();
    await ui.press('Mark All Read', '[data-testid="notifications"]');
    assert.deepEqual(await bell(), { name: 'Notifications', badge: null });
    await ui.press('Clear All', '[data-testid="notifications"]');
    const empty = 'All caught up. Prints finishing, spools running low, maintenance coming due and the print watch show up here.';
    await ui.until('the empty inbox', (text) => document.querySelector('[data-testid="notifications"] p')?.textContent === text, empty);
    await desktop.restart();
    await ui.until('the library', () => document.querySelector('[data-testid="count"]')?.textContent === '5 models');
    await openBell();
    await ui.until('the empty inbox after a restart', (text) => document.querySelector('[data-testid="notifications"] p')?.textContent === text, empty);
    await desktop.pressKeys(ESCAPE);
    await ui.gone('notifications');
  });

  it('looks right: the palette, the shortcuts sheet and the guide’s steps, in both themes at both sizes', async () => {
    await shoot(desktop, ui, 'palette', async () => {
      await ui.palette('print');
      await ui.until('the rows for "print"', () => document.querySelectorAll('[data-testid="palette-row"]').length > 2);
    });
    await shoot(desktop, ui, 'shortcuts', async () => {
      await desktop.pressKeys(CONTROL, '/');
      await ui.shown('shortcuts');
    });
    const guideAt = (steps) => async () => {
      await ui.palette('setup guide');
      await typeInPalette(desktop, ENTER);
      await ui.shown('setup-guide');
      await ui.press('Get Started', '[data-testid="setup-guide"]');
      for (let step = 2; step < steps; step += 1) await ui.press('Skip This Step', '[data-testid="setup-guide"]');
    };
    await shoot(desktop, ui, 'guide-welcome', async () => {
      await ui.palette('setup guide');
      await typeInPalette(desktop, ENTER);
      await ui.shown('setup-guide');
    });
    await shoot(desktop, ui, 'guide-printer', guideAt(2));
    await shoot(desktop, ui, 'guide-spool', guideAt(3));
    await shoot(desktop, ui, 'guide-model', guideAt(4));
    await shoot(desktop, ui, 'guide-folder', guideAt(5));
    await shoot(desktop, ui, 'guide-ready', guideAt(6));
  });
});

/**
 * For each theme and window size: `show` puts the thing on screen, the window's picture is kept as
 * build/screenshots/<name>-<size>-<theme>.png, and Escape takes it away again. Dark stays on after.
 */
async function shoot(desktop, ui, name, show) {
  for (const theme of ['dark', 'light']) {
    await ui.read((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
    await desktop.navigate(await desktop.url());
    await ui.until('the library', () => document.querySelector('[data-testid="count"]') !== null);
    for (const [width, height] of SIZES) {
      await windowSize(desktop, width, height);
      await show();
      await desktop.screenshot(join(screenshots, `palette-${name}-${width}x${height}-${theme}.png`));
      await desktop.pressKeys(ESCAPE);
      await ui.until('nothing open', () => document.querySelector('[role="dialog"]') === null);
    }
  }
  await ui.read(() => localStorage.setItem('cn_theme_mode', 'dark'));
  await desktop.navigate(await desktop.url());
  await windowSize(desktop, 1280, 820);
  await ui.until('the library', () => document.querySelector('[data-testid="count"]') !== null);
}
