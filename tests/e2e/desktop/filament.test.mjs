// Logging a print and keeping count of filament in the real window, over a library the test
// writes: Log Print on a model's page with the low-spool notice in the bell and on the desktop, and
// the Filament sheet from the sidebar (add, change, mark empty, filter by a material).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { libraryHome } from '../harness/page.mjs';
import { nameHasOwner, python, startSessionBus } from '../support/session_bus.mjs';
import { livePrintingRecords, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { cubeStl } from '../support/slicing.mjs';
import { closeModelPage, openModelCard, pressButton, waitText, windowSize } from './controls.mjs';
import { startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE, 1);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const callsScript = new URL('../support/notification_calls.py', import.meta.url).pathname;
const SHEET = '[data-testid="spools"]';
const DIALOG = '[data-testid="log-print"]';
const LOW = 'Low filament: Prusament Galaxy Black has 40 g left.';

function writeWorkshop(library) {
  writeMarker(library, 'e2e-filament');
  const models = [
    ['bracket', 'Bracket', 'PLA', { assignedSpoolID: 'galaxy' }],
    ['vase', 'Vase', 'PETG', {}],
  ];
  models.forEach(([id, displayName, material, fields], order) => {
    const file = writeBlob(library, `${id}.stl`, cubeStl(20 + order));
    writeRecord(library, 'item', id, { ...file, displayName, material, category: 'Functional', importedAt: new Date(Date.UTC(2025, 2, 5) + order * 60_000).toISOString(), ...fields }, STAMP);
  });
  writeRecord(library, 'spool', 'galaxy', { brand: 'Prusament', material: 'PLA', colorName: 'Galaxy Black', color: '#1f2937', totalWeightG: 60, usedWeightG: 0, createdAt: '2025-03-01T00:00:00.000Z', isEmpty: false }, STAMP);
}

function controls(desktop) {
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30000 });
  return {
    until,
    /** Sets the field of that label inside `within`, as typing or a choice does. */
    setField: (within, label, value) =>
      until(`the field "${label}"`, (selector, name, text) => {
        const field = [...(document.querySelector(selector)?.querySelectorAll('label') ?? [])].find((each) => each.firstChild?.textContent === name)?.querySelector('select, input, textarea');
        if (!field) return false;
        const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;
        setter.call(field, text);
        field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
        return true;
      }, within, label, value),
    openSpools: () =>
      until("the sidebar's Filament", () => {
        const row = document.querySelector('[data-testid="open-spools"]');
        row?.click();
        return row !== null && document.querySelector('[data-testid="spools"]') !== null;
      }),
    rows: () => desktop.executeScript(() => [...document.querySelectorAll('[data-testid="spool"]')].map((row) => row.textContent)),
    async theme(mode) {
      await desktop.executeScript((chosen) => localStorage.setItem('cn_theme_mode', chosen), mode);
      await desktop.navigate(await desktop.url());
      await until(`the ${mode} theme over the library`, (chosen) => document.documentElement.dataset.theme === chosen && document.querySelector('[data-testid="open-spools"]') !== null, mode);
    },
    async shot(name, mode) {
      await windowSize(desktop, 900, 600);
      await desktop.painted();
      await desktop.screenshot(join(screenshots, `filament-${name}-${mode}-900x600.png`));
    },
  };
}

describe('logging prints and keeping count of filament in the real window', () => {
  let desktop;
  let library;
  let bus;
  let notices;
  let ui;

  before(async () => {
    const home = libraryHome(DEVICE);
    library = home.library;
    writeWorkshop(library);
    bus = await startSessionBus();
    notices = spawn(python, ['-m', 'dbusmock', '--template', 'notification_daemon'], { env: { ...process.env, ...bus.env }, stdio: 'ignore' });
    await waitFor(() => nameHasOwner(bus.address, 'org.freedesktop.Notifications'), { message: 'the notification service on the bus' });
    desktop = await startDesktop({ env: home.env, extraEnv: bus.env });
    ui = controls(desktop);
    await ui.theme('dark');
    await windowSize(desktop, 1280, 820);
    mkdirSync(screenshots, { recursive: true });
  });
  after(() => {
    desktop?.close();
    notices?.kill();
    bus?.close();
  });

  it('logs a print of 20 g with four stars, noticing the spool that runs low', async () => {
    await openModelCard(desktop, 'Bracket');
    await pressButton(desktop, 'Log Print', '[data-testid="prints"]');
    await ui.until('the dialog with the model’s spool chosen', (dialog) => [...(document.querySelector(dialog)?.querySelectorAll('select') ?? [])].some((field) => field.value === 'galaxy'), DIALOG);
    await pressButton(desktop, '4 of 5 stars', DIALOG);
    await ui.setField(DIALOG, 'Grams used', '20');
    await ui.setField(DIALOG, 'Minutes', '45');
    await ui.shot('log-print', 'dark');
    await ui.until('Log Print', (dialog) => {
      const button = [...document.querySelectorAll(`${dialog} button[type="submit"]`)][0];
      button?.click();
      return button !== undefined;
    }, DIALOG);
    await waitText(desktop, '[data-testid="logged"]', (text) => text === `Logged the print. ${LOW}`);
    const inbox = await desktop.executeScript(() => JSON.parse(localStorage.getItem('cn_inbox') ?? '[]').map((entry) => [entry.kind, entry.title, entry.message]));
    assert.deepEqual(inbox, [['spool_low', 'Spool running low', LOW]]);
    await waitFor(() => JSON.parse(execFileSync(python, [callsScript, bus.address]).toString()).length > 0, { message: 'the desktop notice' });
    assert.deepEqual(JSON.parse(execFileSync(python, [callsScript, bus.address]).toString()), [{ summary: 'Spool running low', body: LOW }]);
    await waitFor(() => livePrintingRecords(library, 'spool')[0]?.usedWeightG === 20, { message: 'the spool’s 20 g on disk' });
    const [entry] = livePrintingRecords(library, 'journal');
    assert.deepEqual([entry.fileID, entry.success, entry.rating, entry.estimatedGrams, entry.actualDurationSeconds, entry.materialUsed], ['bracket', true, 4, 20, 2700, 'PLA']);
    assert.deepEqual(entry.spoolUse, [{ spoolID: 'galaxy', grams: 20 }]);
    const activity = livePrintingRecords(library, 'activity').filter((each) => each.kind === 'print');
    assert.deepEqual(activity.map(({ fileID, detail }) => ({ fileID, detail })), [{ fileID: 'bracket', detail: '★★★★' }]);
    await waitText(desktop, '[data-testid="prints"]', (text) => text.includes('Printed once.'));
    await closeModelPage(desktop);
  });

  it('adds, changes and marks spools empty in the Filament sheet, and filters by a material', async () => {
    await windowSize(desktop, 1280, 820);
    await ui.openSpools();
    await waitText(desktop, '[data-testid="spools-count"]', (text) => text === '1 spool · 0.0 kg left');
    await pressButton(desktop, 'Add Spool', SHEET);
    await ui.setField('[data-testid="spool-form"]', 'Brand', 'Elegoo');
    await ui.setField('[data-testid="spool-form"]', 'Material', 'PETG');
    await ui.setField('[data-testid="spool-form"]', 'Color name', 'Clear Blue');
    await ui.setField('[data-testid="spool-form"]', 'Spool size (g)', '1000');
    await pressButton(desktop, 'Save', '[data-testid="spool-form"]');
    await ui.until('two spools', () => document.querySelectorAll('[data-testid="spool"]').length === 2);
    assert.deepEqual(await ui.rows(), ['Elegoo Clear BluePETG1000 g left of 1000 gEditMark Empty', 'Prusament Galaxy BlackPLA40 g left of 60 gEditMark Empty']);
    await pressButton(desktop, 'Edit Elegoo Clear Blue', SHEET);
    await ui.setField('[data-testid="spool-form"]', 'Used (g)', '250');
    await pressButton(desktop, 'Save', '[data-testid="spool-form"]');
    await waitText(desktop, SHEET, (text) => text.includes('750 g left of 1000 g'));
    await ui.until('Mark Empty of Galaxy Black', () => {
      const row = [...document.querySelectorAll('[data-testid="spool"]')].find((each) => each.textContent.includes('Galaxy'));
      const button = [...(row?.querySelectorAll('button') ?? [])].find((each) => each.textContent === 'Mark Empty');
      button?.click();
      return button !== undefined;
    });
    await waitText(desktop, SHEET, (text) => text.includes('Not Empty'));
    await waitFor(() => livePrintingRecords(library, 'spool').find((spool) => spool.id === 'galaxy')?.isEmpty === true, { message: 'the empty spool on disk' });
    const spools = livePrintingRecords(library, 'spool');
    const added = spools.find((spool) => spool.id !== 'galaxy');
    assert.match(added.id, /^sp-\d+-[0-9a-f]{4}$/);
    assert.deepEqual([added.brand, added.material, added.colorName, added.totalWeightG, added.usedWeightG], ['Elegoo', 'PETG', 'Clear Blue', 1000, 250]);
    assert.match(spools.find((spool) => spool.id === 'galaxy').emptyAt, /^\d{4}-\d\d-\d\dT/);
    await ui.shot('sheet', 'dark');
    await ui.theme('light');
    await ui.openSpools();
    await ui.shot('sheet', 'light');
    await pressButton(desktop, 'Add Spool', SHEET);
    await ui.shot('form', 'light');
    await pressButton(desktop, 'Cancel', '[data-testid="spool-form"]');
    await windowSize(desktop, 1280, 820);
    await ui.until('PLA', () => {
      const button = [...document.querySelectorAll('[data-testid="spools"] button')].find((each) => each.textContent === 'PLA');
      button?.click();
      return button !== undefined;
    });
    await ui.until('All Files with the PLA filter', () => document.querySelector('[data-testid="spools"]') === null && document.querySelector('[aria-label="Stop filtering by the material PLA"]') !== null);
    await waitFor(async () => JSON.stringify(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="model-card"] p:first-of-type')].map((p) => p.textContent))) === '["Bracket"]', {
      message: 'only the PLA model',
    });
  });
});
