// Printers in the real window, on a keyring of the test's own, against a Moonraker test printer:
// the sidebar row and the sheet, a printer added with its key, its print watched, paused and
// cancelled, a printer that stalls or cuts its answer, a model's G-code sent and started, the key
// after a restart, an edit to another address, forgetting and removing, a read-only library, and
// pictures of the sheet and the send panel in both themes at both sizes.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { startPrinterServer } from '../support/printer_server.mjs';
import { fillField, openPrintersSheet, pressButton, textOf, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const CONTROL = '\uE009';
const SHIFT = '\uE008';
const ESCAPE = '\uE00C';
const keyService = { service: 'Corvantile printer' };
const SHELF_KEY = 'k-shelf-7Qx';

/** Sliced-looking G-code of some size, so that the bytes that arrive can be compared whole. */
const gcode = Array.from({ length: 4000 }, (_, at) => `G1 X${(at % 200) / 2} Y${at % 180} E${(at * 0.013).toFixed(3)} ; move ${at}`).join('\n') + '\n';

function writeLibrary(library, { printer } = {}) {
  writeMarker(library, 'e2e-printers');
  writeRecord(library, 'item', 'cube', { ...writeBlob(library, 'cube.gcode', gcode), displayName: 'Cube', importedAt: daysAgo(1), category: 'Test Prints', tags: [] }, STAMP);
  if (printer) writeRecord(library, 'printer', 'pr-shelf', { name: 'Shelf', apiType: 'moonraker', url: printer, createdAt: daysAgo(2) }, STAMP);
}

const CARD = '[data-testid="printer-card"]';

/** Opens the page of the model named `name` from its card. */
async function openModel(desktop, name) {
  await waitFor(
    () =>
      desktop.executeScript(
        (text) => {
          const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((each) => each.textContent.includes(text));
          card?.querySelector('button').click();
          return card !== undefined;
        },
        name,
      ),
    { message: `the card of ${name}` },
  );
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="detail"]') !== null), { message: 'the model page' });
}

describe('printers in the real window', () => {
  let env, keyring, shelf, desktop, library;

  before(async () => {
    env = freshHome();
    keyring = await startKeyring(env);
    shelf = await startPrinterServer({ type: 'moonraker', key: SHELF_KEY, print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    library = join(env.HOME, 'Corvantile Library');
    writeLibrary(library);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: keyring.env });
    await windowSize(desktop, 1280, 820);
  });
  after(async () => {
    await desktop?.close();
    await shelf?.close();
    keyring?.close();
  });

  const rowText = () => waitText(desktop, '[data-testid="open-printers"]', () => true);
  const sheetOpen = () => desktop.executeScript(() => document.querySelector('[data-testid="printers"]') !== null);
  const statusLine = (check, message) => waitText(desktop, `${CARD} [data-testid="printer-status"]`, check, message);
  const requestsOf = (method, path) => shelf.requests.filter((request) => request.method === method && request.path === path);

  it('opens the sheet from its row, which offers to add one, and closes it on Escape', async () => {
    assert.equal(await rowText(), 'PrintersAdd');
    await openPrintersSheet(desktop);
    await desktop.pressKeys(ESCAPE);
    await waitFor(async () => !(await sheetOpen()), { message: 'the sheet to close' });
    await desktop.pressKeys(CONTROL, SHIFT, 'm');
    await waitFor(sheetOpen, { message: 'the sheet by Ctrl+Shift+M' });
  });

  it('adds a printer with its key in the keyring, and shows its print', async () => {
    const form = '[data-testid="printer-add"]';
    await fillField(desktop, form, 'name', 'Shelf');
    await fillField(desktop, form, 'apiType', 'moonraker');
    await fillField(desktop, form, 'url', shelf.origin);
    await fillField(desktop, form, 'key', SHELF_KEY);
    await pressButton(desktop, 'Add Printer', form);
    assert.equal(await statusLine((text) => text.startsWith('Printing'), 'the print'), 'Printing cube.gcode · 42%');
    assert.equal(await waitText(desktop, `${CARD} [data-testid="printer-key"]`, () => true), 'Key saved on this computer.');
    assert.equal(await rowText(), 'Printers1');
    assert.equal(keyring.lookup({ ...keyService, user: readdirSync(join(library, 'printing', 'printer'))[0].replace(/\.json$/, '') }), SHELF_KEY);
    assert.equal(requestsOf('GET', '/printer/objects/query').at(-1).headers['x-api-key'], SHELF_KEY);
  });

  it('pauses the print with the key, and says so', async () => {
    await pressButton(desktop, 'Pause', CARD);
    assert.equal(await statusLine((text) => text.startsWith('Paused')), 'Paused · cube.gcode · 42%');
    assert.equal(requestsOf('POST', '/printer/print/pause')[0].headers['x-api-key'], SHELF_KEY);
    await pressButton(desktop, 'Resume', CARD);
    await statusLine((text) => text.startsWith('Printing'));
  });

  for (const fault of ['stall', 'cut']) {
    it(`tells that a printer that answers with a ${fault} is not reachable`, async () => {
      shelf.fault('/printer/objects/query', fault);
      const line = await statusLine((text) => text.startsWith('Not reachable'), `the ${fault}`);
      assert.match(line, fault === 'stall' ? /^Not reachable: The printer did not answer within 5 seconds\.$/ : /^Not reachable: Corvantile could not talk to the printer: .+\.$/);
      shelf.clearFaults();
      await statusLine((text) => text.startsWith('Printing'), 'the print again');
    });
  }

  it('cancels the print only once asked', async () => {
    await pressButton(desktop, 'Cancel Print…', CARD);
    assert.equal(await waitText(desktop, `${CARD} [role="alertdialog"] p`, () => true), 'Cancel the print on Shelf?');
    assert.equal(requestsOf('POST', '/printer/print/cancel').length, 0);
    await pressButton(desktop, 'Cancel Print', `${CARD} [role="alertdialog"]`);
    assert.equal(await statusLine((text) => text === 'Ready'), 'Ready');
    assert.equal(requestsOf('POST', '/printer/print/cancel').length, 1);
  });

  it('pictures the sheet in both themes at both sizes', async () => {
    shelf.setPrint({ state: 'printing', file: 'cube.gcode', progress: 42, stateText: undefined });
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await openPrintersSheet(desktop);
      for (const [width, height] of [[1280, 820], [900, 600]]) {
        await windowSize(desktop, width, height);
        await statusLine((text) => text.startsWith('Printing'));
        await desktop.screenshot(join(screenshots, `printers-sheet-${width}x${height}-${theme}.png`));
      }
      await desktop.pressKeys(ESCAPE);
    }
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await desktop.navigate(await desktop.url());
    await windowSize(desktop, 1280, 820);
  });

  const openCube = async () => {
    await openModel(desktop, 'Cube');
    await waitFor(() => textOf(desktop, '[data-testid="send-to-printer"]'), { message: 'Send to Printer' });
  };

  it("sends the model's G-code and starts it, noting it in the activity", async () => {
    await openCube();
    await desktop.executeScript(() => document.querySelector('[data-testid="send-to-printer"] input[type="checkbox"]').click());
    await pressButton(desktop, 'Send', '[data-testid="send-to-printer"]');
    assert.equal(await waitText(desktop, '[data-testid="send-to-printer"] [role="status"]', () => true), 'Sent cube.gcode to Shelf and started it.');
    const [upload] = shelf.uploads;
    assert.equal(upload.name, 'cube.gcode');
    assert.ok(upload.bytes.equals(Buffer.from(gcode)), 'the same bytes arrived');
    assert.equal(upload.print, true);
    assert.equal(requestsOf('POST', '/server/files/upload')[0].headers['x-api-key'], SHELF_KEY);
    const folder = join(library, 'printing', 'activity');
    await waitFor(() => existsSync(folder) && readdirSync(folder).some((file) => /^[^~].*\.json$/.test(file)), { message: 'an activity record' });
    const entries = readdirSync(folder).filter((file) => /^[^~].*\.json$/.test(file)).map((file) => readRecord(library, 'printing/activity', file.replace(/\.json$/, '')));
    assert.deepEqual(entries.map(({ kind, fileID, detail }) => [kind, fileID, detail]), [['upload', 'cube', 'sent to Shelf and started']]);
  });

  it('says why the printer did not take the file', async () => {
    shelf.fault('/server/files/upload', { status: 500, body: 'Internal Server Error' });
    await pressButton(desktop, 'Send', '[data-testid="send-to-printer"]');
    assert.equal(await waitText(desktop, '[data-testid="send-to-printer"] [role="alert"]', () => true), 'Shelf did not take the file: The printer answered with status 500.');
    shelf.clearFaults();
  });

  it('pictures the send panel in both themes at both sizes', async () => {
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await openCube();
      for (const [width, height] of [[1280, 820], [900, 600]]) {
        await windowSize(desktop, width, height);
        await desktop.executeScript(() => document.querySelector('[data-testid="send-to-printer"]').scrollIntoView({ block: 'center' }));
        await desktop.screenshot(join(screenshots, `send-to-printer-${width}x${height}-${theme}.png`));
      }
    }
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await desktop.navigate(await desktop.url());
    await windowSize(desktop, 1280, 820);
  });

  it('keeps the key across a restart, tells an edit to another address, and forgets and removes', async () => {
    await desktop.restart();
    await windowSize(desktop, 1280, 820);
    await openPrintersSheet(desktop);
    assert.equal(await waitText(desktop, `${CARD} [data-testid="printer-key"]`, () => true), 'Key saved on this computer.');
    const id = readdirSync(join(library, 'printing', 'printer'))[0].replace(/\.json$/, '');

    await pressButton(desktop, 'Edit', CARD);
    await fillField(desktop, CARD, 'url', 'http://192.168.254.1:7125');
    await pressButton(desktop, 'Save', CARD);
    assert.equal(await waitText(desktop, `${CARD} [data-testid="printer-key"]`, (text) => text.includes('another')), 'The saved key is for another address. Save it again.');
    await pressButton(desktop, 'Forget Key', CARD);
    await waitFor(async () => (await textOf(desktop, `${CARD} [data-testid="printer-key"]`)) === null, { message: 'the key line to go' });
    assert.equal(keyring.lookup({ ...keyService, user: id }), null);

    await pressButton(desktop, 'Edit', CARD);
    await fillField(desktop, CARD, 'url', shelf.origin);
    await fillField(desktop, CARD, 'key', SHELF_KEY);
    await pressButton(desktop, 'Save', CARD);
    await waitText(desktop, `${CARD} [data-testid="printer-key"]`, (text) => text === 'Key saved on this computer.');
    assert.equal(keyring.lookup({ ...keyService, user: id }), SHELF_KEY);
    await pressButton(desktop, 'Remove…', CARD);
    await pressButton(desktop, 'Remove', `${CARD} [role="alertdialog"]`);
    await waitFor(async () => (await textOf(desktop, CARD)) === null, { message: 'the card to go' });
    assert.equal(keyring.lookup({ ...keyService, user: id }), null);
    assert.equal(await rowText(), 'PrintersAdd');
  });
});

describe('printers of a read-only library in the real window', () => {
  it('offers no edit, removal, new printer or sending', async () => {
    const env = freshHome();
    const keyring = await startKeyring(env);
    const shelf = await startPrinterServer({ type: 'moonraker', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    const library = join(env.HOME, 'Corvantile Library');
    writeLibrary(library, { printer: shelf.origin });
    // A newer version's marker: the library opens for viewing only.
    writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-printers', minReaderVersion: 2 }));
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    const desktop = await startDesktop({ env, extraEnv: keyring.env });
    try {
      await openPrintersSheet(desktop);
      await waitText(desktop, `${CARD} [data-testid="printer-status"]`, (text) => text.startsWith('Printing'));
      const buttons = await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="printers"] button')].map((button) => button.textContent));
      assert.deepEqual(buttons, ['Close', 'Pause', 'Cancel Print…', 'Show Camera']);
      assert.equal(await textOf(desktop, '[data-testid="printer-add"]'), null);
      await desktop.pressKeys(ESCAPE);
      await openModel(desktop, 'Cube');
      assert.equal(await textOf(desktop, '[data-testid="send-to-printer"]'), null);
    } finally {
      await desktop.close();
      await shelf.close();
      keyring.close();
    }
  });
});
