// The models of a library the test writes, as cards in the real window, and each model's page:
// its details, prints, folders, collections, stepping, deleting and restoring.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeRecord } from '../support/libraryFolder.mjs';
import { closeModelPage, pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');

const measured = { triangles: 1200, size: [120, 45.5, 8], volume: 12345, invalid: 0, degenerate: 0 };

/** Five models of four kinds (two of one file), three prints of the bracket, and the collection "Gifts". */
function writeLibrary(library, marker = { libraryID: 'e2e-cards', minReaderVersion: 1 }) {
  writeLibraryFile(library, 'corvantile.json', JSON.stringify(marker));
  const bracket = writeBlob(library, 'bracket.stl', 'solid bracket\nendsolid bracket\n');
  const item = (id, days, fields) => writeRecord(library, 'item', id, { importedAt: daysAgo(days), category: 'Uncategorized', tags: [], ...fields }, STAMP);
  item('bracket', 3, {
    ...bracket,
    displayName: 'Bracket',
    category: 'Functional',
    tags: ['shelf', 'wall', 'metal', 'spare', 'left'],
    measurements: measured,
    previousFile: { sha256: 'b'.repeat(64), ext: 'stl', byteCount: 10, measurements: null, replacedAt: daysAgo(1), change: 'repair' },
  });
  item('bracket-copy', 4, { ...bracket, displayName: 'Bracket copy' });
  item('cube', 1, { ...writeBlob(library, 'cube.gcode', 'G1 X1 Y1\n'), displayName: 'Cube print', category: 'Test Prints' });
  item('plate', 5, { ...writeBlob(library, 'plate.gcode.3mf', 'PK plate'), displayName: 'Plate', material: 'PETG' });
  item('housing', 6, { ...writeBlob(library, 'housing.step', 'ISO-10303-21;\n'), displayName: 'Housing', category: 'Electronics', measurements: measured });
  const print = (id, days, success) => writeRecord(library, 'journal', id, { fileID: 'bracket', timestamp: daysAgo(days), success }, STAMP);
  print('print-1', 2, true);
  print('print-2', 5, false);
  print('print-3', 8, true);
  writeRecord(library, 'collection', 'col-gifts', { name: 'Gifts', colorHex: 'url(x)', createdAt: daysAgo(9) }, STAMP);
}

async function openLibrary(marker) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  writeLibrary(library, marker);
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
  const desktop = await startDesktop({ env });
  await windowSize(desktop, 1280, 820);
  return { desktop, library };
}

/** Waits until the function, run in the page with the arguments, answers something truthy. */
const untilIn = (desktop) => (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message });

/** The engine may put U+202F or U+00A0 before "PM"; either reads as a space. */
const spaced = (text) => text?.replace(/[\u202f\u00a0]/g, ' ');

describe('model cards and the model page in the real window', () => {
  let desktop;
  let library;
  before(async () => {
    ({ desktop, library } = await openLibrary());
  });
  after(() => desktop?.close());

  const until = (...args) => untilIn(desktop)(...args);
  const cardNames = () =>
    desktop.executeScript(() => [...document.querySelectorAll('[data-testid="model-card"]')].map((card) => card.querySelector('p').textContent));
  const waitCards = (names) =>
    waitFor(async () => JSON.stringify(await cardNames()) === JSON.stringify(names), { message: `the cards ${names.join(', ')}` });
  const press = (label, within) => pressButton(desktop, label, within);
  /** Presses the sidebar's row of a section once it shows the count. */
  const sidebarRow = (label, count) =>
    waitFor(
      () =>
        desktop.executeScript(
          (name, shown) => {
            const row = [...document.querySelectorAll('nav[aria-label="Library"] button')].find((button) => button.textContent === `${name}${shown}`);
            row?.click();
            return row !== undefined;
          },
          label,
          count,
        ),
      { message: `the sidebar's ${label} ${count}` },
    );
  const openCard = async (name) => {
    await desktop.executeScript((text) => {
      const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((element) => element.querySelector('p').textContent === text);
      card.querySelector('button').click();
    }, name);
    await pageOf(name);
  };
  const pageOf = (name) =>
    until(`the page of ${name}`, (text) => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label') === text, name);
  const closePage = () => closeModelPage(desktop);
  const infoRow = (label) =>
    desktop.executeScript(
      (text) => [...document.querySelectorAll('[data-testid="detail"] dt')].find((term) => term.textContent === text)?.nextElementSibling.textContent ?? null,
      label,
    );
  const textOf = (selector) => desktop.executeScript((found) => document.querySelector(found)?.textContent ?? null, selector);

  it('shows the models as cards, newest first, with their texts', async () => {
    await waitCards(['Cube print', 'Bracket', 'Bracket copy', 'Plate', 'Housing']);
    const bracket = await desktop.executeScript(() => {
      const card = [...document.querySelectorAll('[data-testid="model-card"]')][1];
      return [...card.querySelectorAll('p, span')].map((element) => element.textContent);
    });
    for (const text of ['Functional', 'STL', '#shelf #wall #metal +2', ' · Printed 3×']) assert.ok(bracket.includes(text), `${text} in ${JSON.stringify(bracket)}`);
    assert.ok(bracket.includes("31 B · 3 days ago · Printed 3×"), JSON.stringify(bracket));
    const plate = await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="model-card"]')][3].textContent);
    assert.match(plate, /PETG/);
  });

  it('stars a card from the keyboard, and the star is still there after a restart', async () => {
    const star = await desktop.find('[data-testid="model-card"] button[aria-label="Star Bracket"]');
    await desktop.type(star, '\uE007');
    await waitFor(() => readRecord(library, 'items', 'bracket').isStarred === true, { message: 'isStarred on disk' });
    await desktop.waitForPage(
      () => {
        const button = document.querySelector('button[aria-label="Star Bracket"]');
        return button.getAttribute('aria-pressed') === 'true' && getComputedStyle(button).opacity === '1';
      },
      { message: 'a pressed, shown star' },
    );
    await desktop.restart();
    await windowSize(desktop, 1280, 820);
    await waitCards(['Cube print', 'Bracket', 'Bracket copy', 'Plate', 'Housing']);
    assert.equal(await desktop.executeScript(() => document.querySelector('button[aria-label="Star Bracket"]').getAttribute('aria-pressed')), 'true');
  });

  it('opens the page of each kind of model', async () => {
    for (const [name, format, mesh] of [
      ['Bracket', 'STL', true],
      ['Cube print', 'G-code', null],
      ['Plate', '3MF, sliced project', null],
      ['Housing', 'STEP', null],
    ]) {
      await openCard(name);
      assert.equal(await infoRow('Format'), format, name);
      const triangles = await desktop.executeScript(() => `${(1200).toLocaleString()} triangles`);
      assert.equal(await infoRow('Mesh'), mesh && triangles, name);
      assert.equal(await textOf('[data-testid="mesh-health"] .font-semibold'), name === 'Bracket' ? 'Clean' : null, name);
      await closePage();
    }
  });

  it('sums up the prints, and removes one and brings it back', async () => {
    await openCard('Bracket');
    assert.equal(await textOf('[data-testid="prints"] p'), 'Printed 3 times, 1 failed. Last 2 days ago.');
    const entries = () => desktop.executeScript(() => document.querySelectorAll('[data-testid="print-entry"]').length);
    await press('Remove this print', '[data-testid="print-entry"]');
    await waitFor(async () => (await entries()) === 2, { message: 'two prints left' });
    assert.match(spaced(await textOf('[data-testid="prints"] [role="status"]')), /^Removed the print from .+\.Undo$/);
    assert.equal(readRecord(library, 'printing/journal', 'print-1').success, true);
    await press('Undo', '[data-testid="prints"]');
    await waitFor(async () => (await entries()) === 3, { message: 'three prints again' });
    assert.equal(await textOf('[data-testid="prints"] [role="status"]'), null);
  });

  it('files the model into a folder and a collection, and takes it out again', async () => {
    await desktop.type(await desktop.find('input[aria-label="Folder to add this model to"]'), 'Gifts/2026');
    await press('Add', '[data-testid="detail-folders"]');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail-folders"] li span')?.textContent === 'Gifts › 2026', { message: 'Gifts › 2026' });
    assert.deepEqual(readRecord(library, 'items', 'bracket').manualFolderPaths, ['Gifts/2026']);
    await press('Remove from the folder Gifts/2026');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail-folders"]').textContent.includes('In no folder.'), { message: 'In no folder.' });

    await desktop.click(await desktop.find('select[aria-label="Add this model to a collection"] option[value="col-gifts"]'));
    const dot = await desktop.waitForPage(() => document.querySelector('[data-testid="collection-dot"]') && getComputedStyle(document.querySelector('[data-testid="collection-dot"]')).backgroundColor, { message: 'the collection dot' });
    assert.equal(dot, 'rgb(56, 189, 248)');
    assert.equal(readRecord(library, 'printing/collection', 'col-gifts')['in.bracket'], true);
    await press('Remove from the collection Gifts');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail-collections"]').textContent.includes('In no collection.'), { message: 'In no collection.' });
  });

  it('tells that the file was repaired, without an undo', async () => {
    assert.match(spaced(await textOf('[data-testid="file-changed"]')), /^ChangedRepaired, \w{3} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]M$/);
    assert.equal(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="detail"] button')].some((button) => button.textContent === 'Undo')), false);
  });

  it('lists the other model of the same file, and opens the merge from there', async () => {
    assert.equal(await textOf('[data-testid="same-file"] p'), 'The same file is also shown as:');
    assert.match(await textOf('[data-testid="same-file"] li'), /^Bracket copy/);
    await press('Merge Duplicates…', '[data-testid="same-file"]');
    await until('the merge dialog', () => document.querySelectorAll('[data-testid="duplicates"] [data-testid="duplicate-group"]').length === 1);
    await desktop.type(await desktop.find('[data-testid="duplicates"]'), '\uE00C');
    await until('the merge dialog to close', () => document.querySelector('[data-testid="duplicates"]') === null);
    // The merge took the page's place; the model is opened again.
    await openCard('Bracket');
  });

  it('steps to the next model with the right arrow', async () => {
    await desktop.type(await desktop.find('[data-testid="detail"]'), '\uE014');
    await pageOf('Bracket copy');
    await closePage();
  });

  it('moves a deleted model to Recently Deleted, and restores it', async () => {
    await openCard('Cube print');
    await press('Delete File');
    await waitCards(['Bracket', 'Bracket copy', 'Plate', 'Housing']);
    const activityFolder = join(library, 'printing', 'activity');
    const records = () => (existsSync(activityFolder) ? readdirSync(activityFolder).filter((file) => /^[^~].*\.json$/.test(file)) : []);
    await waitFor(() => records().length > 0, { message: 'an activity record' });
    const activity = records().map((file) => readRecord(library, 'printing/activity', file.replace(/\.json$/, '')));
    assert.deepEqual(
      activity.map(({ kind, fileID, fileName, detail }) => [kind, fileID, fileName, detail]),
      [['delete', 'cube', 'Cube print', 'moved to Recently Deleted']],
    );
    await sidebarRow('Recently Deleted', '1');
    await waitCards(['Cube print']);
    await press('Restore', '[data-testid="model-card"]');
    await waitCards([]);
    await sidebarRow('All Files', '5');
    await waitCards(['Cube print', 'Bracket', 'Bracket copy', 'Plate', 'Housing']);
  });

  it('looks right in both themes at both sizes', async () => {
    mkdirSync(screenshots, { recursive: true });
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      for (const [width, height] of [
        [1280, 820],
        [900, 600],
      ]) {
        await windowSize(desktop, width, height);
        await waitCards(['Cube print', 'Bracket', 'Bracket copy', 'Plate', 'Housing']);
        await until(theme, (mode) => document.documentElement.dataset.theme === mode, theme);
        await desktop.screenshot(join(screenshots, `model-grid-${width}x${height}-${theme}.png`));
        await openCard('Bracket');
        await desktop.screenshot(join(screenshots, `model-page-${width}x${height}-${theme}.png`));
        const scrolls = await desktop.executeScript(() => {
          const panel = document.querySelector('[data-testid="detail-panel"]');
          return panel.scrollHeight > panel.clientHeight && getComputedStyle(panel).overflowY === 'auto';
        });
        assert.ok(scrolls, `the side panel scrolls at ${width}×${height}`);
        await desktop.executeScript(() => {
          const panel = document.querySelector('[data-testid="detail-panel"]');
          panel.scrollTop = panel.scrollHeight;
        });
        await desktop.screenshot(join(screenshots, `model-page-end-${width}x${height}-${theme}.png`));
        await closePage();
      }
    }
    assert.ok(existsSync(join(screenshots, 'model-page-900x600-light.png')));
  });
});

describe('the model page of a read-only library', () => {
  let desktop;
  before(async () => {
    ({ desktop } = await openLibrary({ libraryID: 'e2e-cards', minReaderVersion: 2 }));
  });
  after(() => desktop?.close());

  it('shows no change buttons', async () => {
    await desktop.waitForPage(() => document.querySelectorAll('[data-testid="model-card"]').length === 5, { message: 'five cards' });
    await desktop.executeScript(() => document.querySelectorAll('[data-testid="model-card"]')[1].querySelector('button').click());
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label') === 'Bracket', { message: 'the page' });
    const buttons = await desktop.executeScript(() =>
      [...document.querySelectorAll('[data-testid="detail"] button')].map((button) => button.getAttribute('aria-label') ?? button.textContent),
    );
    for (const change of ['Star this model', 'Edit', 'Delete File', 'Restore', 'Remove this print', 'Remove', 'Add', 'Add Comment']) {
      assert.ok(!buttons.includes(change), `no "${change}" in ${JSON.stringify(buttons)}`);
    }
    // The size and filament estimate's fields change only what it shows.
    const fields = await desktop.executeScript(
      () => [...document.querySelectorAll('[data-testid="detail"] :is(input, select, textarea)')].filter((field) => !field.closest('[data-testid="size-estimate"]')).length,
    );
    assert.equal(fields, 0);
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="file-changed"]')), null);
  });
});
