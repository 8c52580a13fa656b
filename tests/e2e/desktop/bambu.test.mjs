// A printer in LAN mode in the real window, on a keyring of the test's own: Debian's mosquitto as the
// printer's reports and commands and Debian's vsftpd as its file store, both on one loopback address
// of the test's own. The printer added by address, serial number and access code, its print shown
// from a report, paused, resumed and stopped, a sliced project sent, the connection lost and found
// again, a wrong access code, the code kept across a restart, a message over the size cap, and
// pictures of the form and the card.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { startBroker } from '../support/bambu_broker.mjs';
import { startFtpPrinter } from '../support/bambu_ftp.mjs';
import { startBambuPeer } from '../support/bambu_peer.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { fillField, openModelCard, openPrintersSheet, pressButton, textOf, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const CODE = '24681357';
const SERIAL = '01S00C000000042';
const CARD = '[data-testid="printer-card"]';
const FORM = '[data-testid="printer-add"]';
const SEND = '[data-testid="send-to-printer"]';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const project = randomBytes(256 * 1024);
const command = (word) => JSON.stringify({ print: { sequence_id: '0', command: word } });

/** The broker and the file store on one loopback address: another is taken when a run holds a port. */
async function startLanPrinter() {
  for (let tries = 0; ; tries += 1) {
    const broker = await startBroker({ code: CODE });
    try {
      return { broker, ftp: await startFtpPrinter({ code: CODE, host: broker.host }) };
    } catch (error) {
      await broker.close();
      if (tries > 4) throw error;
    }
  }
}

async function setTheme(desktop, theme) {
  await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
  await desktop.navigate(await desktop.url());
}

describe('a printer in LAN mode in the real window', () => {
  let env, keyring, broker, ftp, requests, desktop, library;

  before(async () => {
    mkdirSync(screenshots, { recursive: true });
    env = freshHome();
    keyring = await startKeyring(env);
    ({ broker, ftp } = await startLanPrinter());
    requests = await broker.watch(`device/${SERIAL}/request`);
    library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-bambu');
    writeRecord(library, 'item', 'plate', { ...writeBlob(library, 'plate_1.gcode.3mf', project), displayName: 'Plate', importedAt: daysAgo(1), tags: [] }, stampOf(DEVICE));
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: keyring.env });
    await windowSize(desktop, 1280, 820);
  });
  after(async () => {
    await desktop?.close();
    await ftp?.close();
    await broker?.close();
    keyring?.close();
  });

  const statusLine = (check, message) => waitText(desktop, `${CARD} [data-testid="printer-status"]`, check, message);
  const report = (fields) => broker.publish(`device/${SERIAL}/report`, JSON.stringify({ print: fields }));
  // Reports until the card shows `line`: one sent before the session has subscribed is not kept.
  const reportUntil = (fields, line) =>
    waitFor(async () => {
      report(fields);
      return (await textOf(desktop, `${CARD} [data-testid="printer-status"]`)) === line;
    }, { timeoutMs: 30000, intervalMs: 500, message: line });

  it('adds the printer by address, serial number and access code, and shows its print from a report', async () => {
    for (const theme of ['light', 'dark']) {
      await setTheme(desktop, theme);
      await openPrintersSheet(desktop);
      await fillField(desktop, FORM, 'apiType', 'bambu');
      await fillField(desktop, FORM, 'name', 'X1');
      await fillField(desktop, FORM, 'url', broker.host);
      await fillField(desktop, FORM, 'serial', SERIAL);
      await fillField(desktop, FORM, 'key', CODE);
      await desktop.screenshot(join(screenshots, `bambu-form-1280x820-${theme}.png`));
    }
    assert.equal(await desktop.executeScript((form) => document.querySelector(`${form} [name="url"]`).placeholder, FORM), 'Such as 192.168.1.40');
    assert.equal(await desktop.executeScript((form) => document.querySelector(`${form} [name="key"]`).type, FORM), 'password');
    await pressButton(desktop, 'Add Printer', FORM);

    assert.equal(await requests.next((message) => message.includes('pushall')), '{"pushing":{"sequence_id":"0","command":"pushall"}}');
    assert.equal(await statusLine((text) => text !== 'Checking…'), 'Connecting…');
    assert.equal(await waitText(desktop, `${CARD} [data-testid="printer-key"]`, () => true), 'Access code saved on this computer.');
    const [id] = readdirSync(join(library, 'printing', 'printer')).map((file) => file.replace(/\.json$/, ''));
    assert.equal(keyring.lookup({ service: 'Corvantile printer', user: id }), CODE);
    assert.equal(readRecord(library, 'printing/printer', id).serial, SERIAL);

    report({ gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 37 });
    assert.equal(await statusLine((text) => text.startsWith('Printing')), 'Printing plate_1 · 37%');
  });

  it('pauses, resumes and stops the print through the broker', async () => {
    await pressButton(desktop, 'Pause', CARD);
    assert.equal(await requests.next(), command('pause'));
    report({ gcode_state: 'PAUSE' });
    assert.equal(await statusLine((text) => text.startsWith('Paused')), 'Paused · plate_1 · 37%');

    await pressButton(desktop, 'Resume', CARD);
    assert.equal(await requests.next(), command('resume'));
    report({ gcode_state: 'RUNNING', mc_percent: 38 });
    await statusLine((text) => text === 'Printing plate_1 · 38%');

    await pressButton(desktop, 'Cancel Print…', CARD);
    await pressButton(desktop, 'Cancel Print', `${CARD} [role="alertdialog"]`);
    assert.equal(await requests.next(), command('stop'));
    assert.deepEqual(requests.messages, []);
  });

  it('pictures the card in both themes', async () => {
    for (const theme of ['dark', 'light']) {
      await setTheme(desktop, theme);
      await openPrintersSheet(desktop);
      await statusLine((text) => text.startsWith('Printing'));
      await desktop.screenshot(join(screenshots, `bambu-card-1280x820-${theme}.png`));
    }
    await setTheme(desktop, 'dark');
  });

  it('sends the sliced project to the printer, to be started from its screen', async () => {
    await openModelCard(desktop, 'Plate');
    await waitFor(() => textOf(desktop, SEND), { message: 'Send to Printer' });
    assert.equal(await desktop.executeScript((send) => document.querySelector(`${send} input[type="checkbox"]`), SEND), null);
    await pressButton(desktop, 'Send', SEND);
    assert.equal(await waitText(desktop, `${SEND} [role="status"], ${SEND} [role="alert"]`, () => true, 'the outcome'), "Sent plate_1.gcode.3mf to X1. Start it from the printer's screen.");
    assert.deepEqual(ftp.names(), ['plate_1.gcode.3mf']);
    assert.ok(ftp.received('plate_1.gcode.3mf').equals(project), 'the same bytes arrived');
    const folder = join(library, 'printing', 'activity');
    await waitFor(() => existsSync(folder) && readdirSync(folder).some((file) => /^[^~].*\.json$/.test(file)), { message: 'an activity record' });
    const entries = readdirSync(folder).filter((file) => /^[^~].*\.json$/.test(file)).map((file) => readRecord(library, 'printing/activity', file.replace(/\.json$/, '')));
    assert.deepEqual(entries.map(({ kind, fileID, detail }) => [kind, fileID, detail]), [['upload', 'plate', 'sent to X1']]);
    await desktop.pressKeys('\uE00C');
  });

  it('tells a lost connection, and connects again once the printer is back', async () => {
    await openPrintersSheet(desktop);
    await broker.stop();
    assert.match(await statusLine((text) => text.startsWith('Not reachable')), /^Not reachable: The connection to the printer was lost: .+/);
    // The watcher goes with the broker: the session's state on the card tells that it is back.
    requests.close();
    await broker.start();
    await statusLine((text) => text === 'Connecting…');
    await reportUntil({ gcode_state: 'RUNNING', subtask_name: 'plate_1', mc_percent: 39 }, 'Printing plate_1 · 39%');
  });

  it('tells a wrong access code on the card, and keeps the right one across a restart', async () => {
    await pressButton(desktop, 'Edit', CARD);
    await fillField(desktop, CARD, 'key', 'not-the-code');
    await pressButton(desktop, 'Save', CARD);
    assert.equal(
      await statusLine((text) => text.includes('access code')),
      "Not reachable: The printer did not accept the access code. Check it on the printer's screen and save it again.",
    );
    await pressButton(desktop, 'Edit', CARD);
    await fillField(desktop, CARD, 'key', CODE);
    await pressButton(desktop, 'Save', CARD);
    await statusLine((text) => text === 'Connecting…');

    await desktop.restart();
    await windowSize(desktop, 1280, 820);
    await openPrintersSheet(desktop);
    assert.equal(await waitText(desktop, `${CARD} [data-testid="printer-key"]`, () => true), 'Access code saved on this computer.');
    await reportUntil({ gcode_state: 'FINISH', subtask_name: 'plate_1', mc_percent: 100 }, 'Ready');
  });

  it("tells on the card that a printer's message was too large", async () => {
    const peer = await startBambuPeer('huge');
    try {
      await pressButton(desktop, 'Remove…', CARD);
      await pressButton(desktop, 'Remove', `${CARD} [role="alertdialog"]`);
      await waitFor(async () => (await textOf(desktop, CARD)) === null, { message: 'the card to go' });
      await fillField(desktop, FORM, 'apiType', 'bambu');
      await fillField(desktop, FORM, 'name', 'P1');
      await fillField(desktop, FORM, 'url', peer.host);
      await fillField(desktop, FORM, 'serial', SERIAL);
      await fillField(desktop, FORM, 'key', CODE);
      await pressButton(desktop, 'Add Printer', FORM);
      assert.equal(
        await statusLine((text) => text.startsWith('Not reachable')),
        'Not reachable: The printer sent a message larger than 1 MB, so Corvantile closed the connection.',
      );
      assert.ok(peer.connects >= 1);
    } finally {
      await peer.close();
    }
  });
});
