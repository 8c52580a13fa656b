// Print presets and a model's print settings in the real window, over a library the test writes:
// the Print Presets sheet with its starters, the default preset shown on a model's page, editing a
// model's settings with the suggestions and the failure risk, snapshots, a preset shared through
// the save dialog and dropped back, the filament guide from the command palette, and a library
// opened for viewing only.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { libraryHome } from '../harness/page.mjs';
import { livePrintingRecords, stampOf, writeBlob, writeLibraryFile, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { cubeStl } from '../support/slicing.mjs';
import { closeModelPage, openModelCard, pressButton, waitText, windowSize } from './controls.mjs';
import { startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE, 1);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const SHEET = '[data-testid="presets"]';
const SECTION = '[data-testid="print-settings"]';
const CONTROL = '\uE009';
const ESCAPE = '\uE00C';

/** "Gear bracket" (dense, with broken triangles) and a measured 20 mm cube. */
function writeWorkshop(library) {
  writeMarker(library, 'e2e-presets');
  const models = [
    ['gear', 'Gear bracket', 'gear-bracket.stl', { category: 'Functional', tags: ['functional'], measurements: { triangles: 1_200_000, invalid: 3, degenerate: 0, size: [40, 30, 12], volume: 6000 } }],
    ['cube', 'Cube', 'cube.stl', { category: 'Other', tags: [], measurements: { triangles: 12, invalid: 0, degenerate: 0, size: [20, 20, 20], volume: 8000 } }],
  ];
  models.forEach(([id, displayName, name, fields], order) => {
    const file = writeBlob(library, name, cubeStl(20 + order));
    writeRecord(library, 'item', id, { ...file, displayName, importedAt: new Date(Date.UTC(2025, 2, 5) + order * 60_000).toISOString(), ...fields }, STAMP);
  });
}

function controls(desktop) {
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30000 });
  return {
    until,
    /** Clicks the button of that text inside the preset row of that name. */
    pressInRow: (name, label) =>
      until(`"${label}" of ${name}`, (preset, text) => {
        const row = [...document.querySelectorAll('[data-testid="preset"]')].find((each) => each.querySelector('span').textContent === preset);
        const button = [...(row?.querySelectorAll('button') ?? [])].find((each) => each.textContent === text && !each.disabled);
        button?.click();
        return button !== undefined;
      }, name, label),
    openPresets: () =>
      until('the sidebar\'s "Print presets"', () => {
        const row = document.querySelector('[data-testid="open-presets"]');
        row?.click();
        return row !== null && document.querySelector('[data-testid="presets"]') !== null;
      }),
    presetNames: () => desktop.executeScript(() => [...document.querySelectorAll('[data-testid="preset"]')].map((row) => row.querySelector('span').textContent)),
    /** Sets a field of the open draft by its label, as a user's choice does. */
    setField: (label, value) =>
      desktop.executeScript((name, text) => {
        const field = [...document.querySelectorAll('[data-testid="settings-fields"] label')].find((each) => each.firstChild.textContent === name).querySelector('select, input');
        const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;
        setter.call(field, text);
        field.dispatchEvent(new Event(field.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
      }, label, value),
    fields: () =>
      desktop.executeScript(() => Object.fromEntries([...document.querySelectorAll('[data-testid="settings-fields"] label')].map((each) => [each.firstChild.textContent, each.querySelector('select, input').value]))),
    async theme(mode) {
      await desktop.executeScript((chosen) => localStorage.setItem('cn_theme_mode', chosen), mode);
      await desktop.navigate(await desktop.url());
      await until(`the ${mode} theme over the library`, (chosen) => document.documentElement.dataset.theme === chosen && document.querySelector('[data-testid="open-presets"]') !== null, mode);
    },
    async shot(name, mode, width, height, shown = null) {
      await windowSize(desktop, width, height);
      if (shown) await desktop.executeScript((selector) => document.querySelector(selector).scrollIntoView({ block: 'start' }), shown);
      await desktop.painted();
      await desktop.screenshot(join(screenshots, `print-settings-${name}-${mode}-${width}x${height}.png`));
    },
  };
}

describe('print presets and a model’s print settings in the real window', () => {
  let desktop;
  let library;
  let exports;
  let ui;

  before(async () => {
    const home = libraryHome(DEVICE);
    library = home.library;
    exports = home.work;
    writeWorkshop(library);
    desktop = await startDesktop({ env: home.env, dialogs: [join(exports, 'PLA Standard.cvpreset')] });
    ui = controls(desktop);
    await ui.theme('dark');
    await windowSize(desktop, 1280, 820);
    mkdirSync(screenshots, { recursive: true });
  });
  after(() => desktop?.close());

  it('opens the sheet from the sidebar with the five starters written, and shows the default on a model’s page', async () => {
    await ui.openPresets();
    await waitText(desktop, '[data-testid="presets-count"]', (text) => text === '5 presets');
    assert.deepEqual(await ui.presetNames(), ['PLA Draft', 'PLA Standard', 'PLA Quality', 'PETG Strong', 'Miniature']);
    assert.deepEqual(readdirSync(join(library, 'printing', 'preset')).sort(), [
      'starter-miniature.json',
      'starter-petg-strong.json',
      'starter-pla-draft.json',
      'starter-pla-quality.json',
      'starter-pla-standard.json',
    ]);
    await ui.pressInRow('PLA Standard', 'Make Default');
    await ui.pressInRow('PLA Standard', 'Stop Default');
    await ui.pressInRow('PLA Standard', 'Make Default');
    await ui.until('the default mark', () => document.querySelector('[data-testid="preset"]:nth-child(2)').textContent.includes('PLA StandardDefault'));
    await ui.shot('sheet', 'dark', 1280, 820);
    await pressButton(desktop, '+ New Preset', SHEET);
    await ui.until('the preset form', () => document.querySelector('[data-testid="preset-form"]') !== null);
    await ui.theme('light');
    await ui.openPresets();
    await pressButton(desktop, '+ New Preset', SHEET);
    await ui.shot('form', 'light', 900, 600);
    await desktop.type(await desktop.find('[data-testid="preset-form"] input'), '\uE00C');
    await ui.until('the form to close, the sheet open', () => document.querySelector('[data-testid="preset-form"]') === null && document.querySelector('[data-testid="presets"]') !== null);
    await pressButton(desktop, 'Close', SHEET);
    await windowSize(desktop, 1280, 820);

    await openModelCard(desktop, 'Cube');
    await waitText(desktop, SECTION, (text) => text.includes('Using your default preset, PLA Standard. Edit to set values for this model.'));
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="filament-hint"]').textContent), 'PLA: nozzle about 210 °C, bed 55 °C.');
    await closeModelPage(desktop);
  });

  it('edits the gear bracket’s settings with the suggestions and the risk, and saves them', async () => {
    await ui.theme('dark');
    await openModelCard(desktop, 'Gear bracket');
    await pressButton(desktop, 'Edit', SECTION);
    await waitText(desktop, '[data-testid="risk-level"]', (text) => text === 'Moderate risk');
    const risk = '[data-testid="failure-risk"]';
    assert.match(await desktop.executeScript((found) => document.querySelector(found).textContent, risk), /2 risk factors/);
    await desktop.executeScript((found) => document.querySelector(`${found} button`).click(), risk);
    const points = await ui.until('the factors', () => [...document.querySelectorAll('[data-testid="risk-factor"]')].map((factor) => factor.textContent.match(/\+\d+ pts/)?.[0]));
    assert.deepEqual(points, ['+30 pts', '+5 pts']);
    const suggestions = () =>
      desktop.executeScript(() =>
        [...document.querySelectorAll('[data-testid="suggestion"]')].map((entry) => [entry.querySelector('span').textContent, entry.firstElementChild.textContent, entry.querySelector('button') !== null]),
      );
    assert.deepEqual(await suggestions(), [
      ['mesh', 'meshLayer height:0.1 mmApply', true],
      ['mesh', 'meshPrint time:check mesh', false],
      ['rule', 'ruleInfill:40%Apply', true],
      ['rule', 'ruleMaterial:PETGApply', true],
    ]);
    await ui.shot('editing', 'dark', 1280, 820, '[data-testid="suggestions"]');
    await pressButton(desktop, 'Apply All', SECTION);
    const filled = await ui.fields();
    assert.deepEqual([filled['Layer height'], filled['Infill (%)'], filled.Material], ['0.1mm', '40', 'PETG']);
    assert.deepEqual(await suggestions(), [['mesh', 'meshPrint time:check mesh', false]]);
    await waitText(desktop, risk, (text) => text.includes('Layer height too fine for PETG'));
    await ui.theme('light');
    await openModelCard(desktop, 'Gear bracket');
    await pressButton(desktop, 'Edit', SECTION);
    await waitText(desktop, '[data-testid="risk-level"]', (text) => text === 'Moderate risk');
    await ui.shot('editing', 'light', 900, 600, '[data-testid="suggestions"]');
    await pressButton(desktop, 'Apply All', SECTION);
    await ui.until('the draft filled', () => document.querySelector('[data-testid="settings-fields"] input').value === '40');
    await ui.until('Save', () => {
      const save = [...document.querySelectorAll('[data-testid="print-settings"] button')].find((button) => button.textContent === 'Save' && !button.closest('[data-testid="snapshots"]'));
      save?.click();
      return save !== undefined;
    });
    await ui.until('the shown settings', () => document.querySelector('[data-testid="print-settings"] dl')?.textContent.includes('0.1mm'));
    const gear = JSON.parse(readFileSync(join(library, 'items', 'gear.json'), 'utf8'));
    assert.deepEqual(gear.fields.printSettings.v, { layerHeight: '0.1mm', infill: 40, supports: false, material: 'PETG' });
    const changes = livePrintingRecords(library, 'activity').filter((entry) => entry.kind === 'settings_change');
    assert.deepEqual(changes.map(({ fileID, detail }) => ({ fileID, detail })), [{ fileID: 'gear', detail: '0.1mm · 40% infill · PETG' }]);
    await windowSize(desktop, 1280, 820);
  });

  it('keeps ten of eleven snapshots', async () => {
    await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="print-settings"] button')].find((button) => button.textContent.startsWith('Snapshots')).click());
    for (let count = 1; count <= 11; count += 1) {
      await pressButton(desktop, 'Save', '[data-testid="snapshots"]');
      const shown = Math.min(count, 10);
      await ui.until(`${shown} snapshots`, (expected) => document.querySelectorAll('[data-testid="snapshot"]').length === expected, shown);
    }
    await waitFor(() => livePrintingRecords(library, 'snapshot').length === 10, { message: 'ten live snapshot records' });
    await closeModelPage(desktop);
  });

  it('shares a preset through the save dialog and adds it again when the file is dropped', async () => {
    await ui.openPresets();
    await pressButton(desktop, 'Share PLA Standard', SHEET);
    const saved = join(exports, 'PLA Standard.cvpreset');
    // The status names the saved file by its name, the dialog chose the folder.
    await waitText(desktop, `${SHEET} [role="status"]`, (text) => text === 'Saved PLA Standard.cvpreset. Opening it in Corvantile adds the preset.').catch(async (error) => {
      throw new Error(`${error.message}; the sheet showed ${await desktop.executeScript(() => document.querySelector('[data-testid="presets"]')?.textContent)}`);
    });
    const text = readFileSync(saved, 'utf8');
    const { exportedAt } = JSON.parse(text);
    assert.ok(Math.abs(Date.parse(exportedAt) - Date.now()) < 600_000, exportedAt);
    const golden = ['{', '  "cvpreset": 1,', `  "exportedAt": "${exportedAt}",`, '  "label": "PLA Standard",', '  "settings": {', '    "layerHeight": "0.2mm",', '    "infill": 20,', '    "supports": false,', '    "material": "PLA"', '  }', '}'];
    assert.equal(text, golden.join('\n'));
    await pressButton(desktop, 'Close', SHEET);
    await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), pathToFileURL(saved).href);
    await waitText(desktop, '[role="status"]', (line) => line === 'Added the print preset PLA Standard.');
    await ui.openPresets();
    await waitText(desktop, '[data-testid="presets-count"]', (count) => count === '6 presets');
    await pressButton(desktop, 'Close', SHEET);
  });

  it('opens the filament guide from the palette, narrows it to "stringing", and closes only the guide on Escape', async () => {
    await openModelCard(desktop, 'Gear bracket');
    await desktop.pressKeys(CONTROL, 'k');
    await ui.until('the palette', () => document.querySelector('[data-testid="palette"]') !== null);
    await desktop.type(await desktop.find('[data-testid="palette"] input'), 'Filament Guide');
    await ui.until('the palette row', () => document.querySelector('[data-testid="palette-row"]')?.textContent.startsWith('Filament Guide'));
    await desktop.type(await desktop.find('[data-testid="palette"] input'), '\uE007');
    await waitText(desktop, '[data-testid="filament-count"]', (text) => text === '18 materials');
    const search = await desktop.find('[data-testid="filament-guide"] input');
    await desktop.type(search, 'stringing');
    const cards = await ui.until('the cards that mention stringing', () => {
      const names = [...document.querySelectorAll('[data-testid="filament-card"] h3')].map((heading) => heading.textContent);
      return names.length < 18 && names;
    });
    for (const name of ['PLA', 'PETG', 'TPU 95A']) assert.ok(cards.includes(name), `${name} in ${cards}`);
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="filament-count"]').textContent), `${cards.length} materials`);
    await ui.shot('guide', 'light', 900, 600);
    await desktop.type(search, ESCAPE);
    await ui.until('the guide to close, the model page open', () => document.querySelector('[data-testid="filament-guide"]') === null && document.querySelector('[data-testid="detail"]') !== null);
    await ui.theme('dark');
    await desktop.pressKeys(CONTROL, 'k');
    await ui.until('the palette', () => document.querySelector('[data-testid="palette"]') !== null);
    await desktop.type(await desktop.find('[data-testid="palette"] input'), 'Filament Guide');
    await ui.until('the palette row', () => document.querySelector('[data-testid="palette-row"]')?.textContent.startsWith('Filament Guide'));
    await desktop.type(await desktop.find('[data-testid="palette"] input'), '\uE007');
    await waitText(desktop, '[data-testid="filament-count"]', (text) => text === '18 materials');
    await ui.shot('guide', 'dark', 1280, 820);
    await desktop.type(await desktop.find('[data-testid="filament-guide"] input'), ESCAPE);
    await ui.until('the guide to close', () => document.querySelector('[data-testid="filament-guide"]') === null);
  });
});

describe('the presets of a library opened for viewing only', () => {
  let desktop;
  after(() => desktop?.close());

  it('shows the one preset with "Share…" only and writes no starters', async () => {
    const { env, library } = libraryHome(DEVICE);
    writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-newer', minReaderVersion: 2 }));
    writeRecord(library, 'preset', 'ps-1', { name: 'Shop PLA', settings: { material: 'PLA', infill: 15 }, createdAt: '2025-03-01T00:00:00.000Z' }, STAMP);
    desktop = await startDesktop({ env });
    await controls(desktop).openPresets();
    await waitText(desktop, '[data-testid="presets-count"]', (text) => text === '1 preset');
    assert.deepEqual(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="presets"] button')].map((button) => button.textContent || button.getAttribute('aria-label'))), [
      'Close',
      'Share…',
    ]);
    await desktop.painted();
    assert.deepEqual(readdirSync(join(library, 'printing', 'preset')), ['ps-1.json']);
  });
});
