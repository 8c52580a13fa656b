// The printer monitor and Spoolman in the real window, on a session bus of the test's own with a
// keyring, a tray watcher and a notification service: the tray's printer lines, a print's end in
// the bell, a desktop notice and the status line, an unreachable printer, maintenance falling due,
// the print watch on a test camera whose picture the test switches, and Settings › Spoolman against a Spoolman test server (sync, a failure, grams booked back and
// again, the sync at start, a read-only library), with pictures of the section in both themes.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { jpegOf, startCameraServer } from '../support/camera_server.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { startPrinterServer } from '../support/printer_server.mjs';
import { nameHasOwner, python } from '../support/session_bus.mjs';
import { spoolmanSpool, startSpoolmanServer } from '../support/spoolman_server.mjs';
import { fillField, openPrintersSheet, pressButton, textOf, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const DAY_MS = 86_400_000;
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const support = (name) => new URL(`../support/${name}`, import.meta.url).pathname;
/** 79 letters, then an emoji where the tray cuts its lines at 80 characters, then more. */
const LONG_NAME = `${'L'.repeat(79)}\u{1F5A8}${'m'.repeat(10)}`;
const A_LOOK_MS = 45_000;

/** A keyring's bus with the tray's watcher and a notification service on it. */
async function startDesktopBus(env) {
  const keyring = await startKeyring(env);
  const busEnv = { ...process.env, ...keyring.env };
  const watcher = spawn(python, [support('status_notifier_watcher.py')], { env: busEnv, stdio: ['ignore', 'pipe', 'inherit'] });
  const items = [];
  const lines = createInterface({ input: watcher.stdout });
  await new Promise((resolve) => lines.once('line', resolve));
  lines.on('line', (line) => items.push(JSON.parse(line)));
  const notices = spawn(python, ['-m', 'dbusmock', '--template', 'notification_daemon', '-p', '{"capabilities": "body"}'], { env: busEnv, stdio: 'ignore' });
  const address = keyring.env.DBUS_SESSION_BUS_ADDRESS;
  await waitFor(() => nameHasOwner(address, 'org.freedesktop.Notifications'), { message: 'the notification service' });
  return {
    env: keyring.env,
    trayMenu: () => {
      if (items.length === 0) return [];
      const [item] = items;
      return JSON.parse(execFileSync(python, [support('status_notifier_item.py'), item.service, item.path], { env: busEnv }).toString()).menu.map((entry) => entry.label);
    },
    notices: () => JSON.parse(execFileSync(python, [support('notification_calls.py'), address]).toString()),
    close() {
      watcher.kill();
      notices.kill();
      keyring.close();
    },
  };
}

const statusLine = (desktop) => textOf(desktop, '[data-testid="status"] span');
const inboxTitles = (desktop) => desktop.executeScript(() => JSON.parse(localStorage.getItem('cn_inbox') ?? '[]').map((entry) => entry.title));
const unreadTitles = (desktop) => desktop.executeScript(() => JSON.parse(localStorage.getItem('cn_inbox') ?? '[]').filter((entry) => !entry.read).map((entry) => entry.title));

describe('the printer monitor in the real window', () => {
  let env, bus, bench, long, desktop, library;

  before(async () => {
    env = freshHome();
    bus = await startDesktopBus(env);
    bench = await startPrinterServer({ type: 'octoprint', print: { state: 'printing', file: 'cube.gcode', progress: 42 } });
    long = await startPrinterServer({ type: 'moonraker', print: { state: 'printing', file: 'tall.gcode', progress: 10 } });
    library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-monitor');
    writeRecord(library, 'printer', 'pr-bench', { name: 'Bench', apiType: 'octoprint', url: bench.origin, createdAt: daysAgo(2) }, STAMP);
    writeRecord(library, 'printer', 'pr-long', { name: LONG_NAME, apiType: 'moonraker', url: long.origin, createdAt: daysAgo(1) }, STAMP);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: bus.env });
  });
  after(async () => {
    await desktop?.close();
    await bench?.close();
    await long?.close();
    bus?.close();
  });

  it('gives the tray a line per printer, a long name cut at 80 whole characters', async () => {
    const menu = await waitFor(() => {
      const labels = bus.trayMenu();
      return labels.length >= 2 && labels;
    }, { timeoutMs: A_LOOK_MS, message: 'the printer lines in the tray' });
    assert.deepEqual(menu.slice(0, 2), ['Bench: printing 42%', [...LONG_NAME].slice(0, 80).join('')]);
  });

  it('tells a print that finished in the bell, a desktop notice and the status line', async () => {
    bench.setPrint({ state: 'idle', stateText: 'Complete', progress: 100 });
    const line = await waitFor(async () => {
      const text = await statusLine(desktop);
      return text?.includes('Print finished on Bench') && text;
    }, { timeoutMs: A_LOOK_MS, message: 'the status line of the finished print' });
    assert.equal(line, 'Print finished on Bench: "cube.gcode" is done.');
    assert.deepEqual(await unreadTitles(desktop), ['Print finished on Bench']);
    await waitFor(() => bus.notices().some((notice) => notice.summary === 'Print finished on Bench'), { message: 'the desktop notice' });
    await waitFor(() => bus.trayMenu()[0] === 'Bench: idle', { timeoutMs: A_LOOK_MS, message: 'the idle line' });
  });

  it('tells a maintenance task once when it falls due', async () => {
    const everyDays = 30;
    writeRecord(library, 'maintenance', 'mt-rods', {
      printerID: 'pr-bench', task: 'Oil the rods', detail: 'A drop on each rod.', everyDays, doneAt: new Date(Date.now() + 5_000 - everyDays * DAY_MS).toISOString(),
    }, stampOf(DEVICE, 0));
    await waitFor(() => bus.notices().some((notice) => notice.summary === 'Oil the rods is due on Bench'), { timeoutMs: A_LOOK_MS, message: 'the maintenance notice' });
  });
  it('shows a printer that stalls as not reachable, with no notice', async () => {
    bench.setPrint({ state: 'printing', stateText: undefined, progress: 50 });
    await waitFor(() => bus.trayMenu()[0] === 'Bench: printing 50%', { timeoutMs: A_LOOK_MS, message: 'the printing line again' });
    const noticesBefore = bus.notices().length;
    bench.fault('*', 'stall');
    await waitFor(() => bus.trayMenu()[0] === 'Bench: not reachable', { timeoutMs: A_LOOK_MS, message: 'the not reachable line' });
    assert.equal(bus.notices().length, noticesBefore);
    bench.clearFaults();
    // The maintenance task told above was told once, through all the looks since.
    assert.equal(bus.notices().filter((notice) => notice.summary === 'Oil the rods is due on Bench').length, 1);
  });

});

/**
 * From now on, notes in the page the workers it starts with the pictures they answer shrunk or
 * failed, and every picture the page's thread decodes itself.
 */
const recordPictureWork = (desktop) =>
  desktop.executeScript(() => {
    const seen = { workers: [], shrunk: 0, failed: 0, decodedOnPage: 0 };
    window.pictureWork = seen;
    const PageWorker = window.Worker;
    window.Worker = class extends PageWorker {
      constructor(url, options) {
        super(url, options);
        seen.workers.push(String(url));
        this.addEventListener('message', ({ data }) => {
          for (const result of data?.results ?? []) seen[result.ok ? 'shrunk' : 'failed'] += 1;
        });
      }
    };
    const decode = window.createImageBitmap;
    window.createImageBitmap = (...args) => {
      seen.decodedOnPage += 1;
      return decode.apply(window, args);
    };
  });

describe('the print watch in the real window', () => {
  const CARD = '[data-testid="printer-card"]';
  const WIDTH = 640;
  const HEIGHT = 360;
  const TOLD = '"cube.gcode" on Bench looks different from a minute ago. Worth a look.';
  let env, bus, bench, camera, desktop;

  before(async () => {
    env = freshHome();
    bus = await startDesktopBus(env);
    bench = await startPrinterServer({ type: 'octoprint', print: { state: 'printing', file: 'cube.gcode', progress: 30 } });
    camera = await startCameraServer({ fps: 5, width: WIDTH, height: HEIGHT });
    const library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-print-watch');
    writeRecord(library, 'printer', 'pr-bench', { name: 'Bench', apiType: 'octoprint', url: bench.origin, createdAt: daysAgo(2) }, STAMP);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: bus.env });
    await windowSize(desktop, 1280, 820);
    await recordPictureWork(desktop);
  });
  after(async () => {
    await desktop?.close();
    await bench?.close();
    await camera?.close();
    bus?.close();
  });

  const setPrintWatch = (on) => desktop.executeScript((value) => localStorage.setItem('cn_notice_prefs', JSON.stringify({ printWatch: value })), on);
  const told = async () => [(await inboxTitles(desktop)).filter((title) => title === 'Print watch').length, bus.notices().filter((notice) => notice.summary === 'Print watch').length];
  const jobLooks = () => bench.requests.filter((request) => request.path === '/api/job').length;

  it('asks the camera nothing while its choice is off', async () => {
    await openPrintersSheet(desktop);
    await setPrintWatch(false);
    await pressButton(desktop, 'Edit', CARD);
    await fillField(desktop, CARD, 'cameraAddress', camera.streamUrl);
    await pressButton(desktop, 'Save', CARD);
    await waitText(desktop, `${CARD} [data-testid="printer-camera-address"]`, (text) => text === 'Camera address saved on this computer.');
    await desktop.pressKeys('\uE00C');
    // Two of the monitor's 30 s looks, and twelve of its 6 s passes with them.
    const looks = jobLooks();
    await waitFor(() => jobLooks() >= looks + 2, { timeoutMs: 2 * A_LOOK_MS, message: 'two more looks at the printer' });
    assert.equal(camera.requests.length, 0);
    assert.deepEqual(await told(), [0, 0]);
  });

  it('tells a picture switched mid-print once: in the bell, a desktop notice and the status line', async () => {
    await setPrintWatch(true);
    // The watch reading the camera, then over a minute of its gradient pictures, so the first
    // picture after the switch already has one a minute old to be compared with.
    await waitFor(() => camera.sent() >= 50, { timeoutMs: 30_000, message: 'the watch reading the camera' });
    await waitFor(() => Date.now() - camera.sentAt.get(1) >= 65_000, { timeoutMs: 70_000, message: 'a minute of the stream' });
    camera.showPicture(jpegOf(WIDTH, HEIGHT, 'xc:white'));
    const switched = Date.now();
    await waitFor(async () => (await statusLine(desktop)) === TOLD, { timeoutMs: 80_000, message: 'the print watch in the status line' });
    assert.ok(Date.now() - switched <= 70_000, `told ${Date.now() - switched} ms after the switch`);
    await waitFor(async () => (await told())[1] === 1, { message: 'the desktop notice' });
    const sent = camera.sent();
    await waitFor(() => camera.sent() >= sent + 40, { message: 'more of the stream' });
    assert.deepEqual(await told(), [1, 1]);
    assert.deepEqual(await unreadTitles(desktop), ['Print watch']);
    await desktop.screenshot(join(screenshots, 'print-watch-1280x820.png'));
  });

  it('shrinks the watch\'s pictures in its workers, never on the page\'s thread', async () => {
    const work = () => desktop.executeScript(() => window.pictureWork);
    const { shrunk } = await work();
    await waitFor(async () => (await work()).shrunk >= shrunk + 3, { timeoutMs: A_LOOK_MS, message: 'the workers shrinking more pictures' });
    const seen = await work();
    assert.ok(seen.workers.some((url) => /greyPictureWorker[^/]*\.js$/.test(url)), `workers ${seen.workers}`);
    assert.equal(seen.failed, 0);
    assert.equal(seen.decodedOnPage, 0);
  });
});

describe('Spoolman in the real window', () => {
  let env, bus, spoolman, desktop, library;

  before(async () => {
    env = freshHome();
    bus = await startDesktopBus(env);
    spoolman = await startSpoolmanServer({ spools: [spoolmanSpool(1), spoolmanSpool(2, { filament: { ...spoolmanSpool(2).filament, material: 'PETG', color_hex: '2255cc' } })] });
    library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-spoolman');
    writeRecord(library, 'item', 'cube', { ...writeBlob(library, 'cube.stl', 'solid cube\nendsolid cube\n'), displayName: 'Cube', importedAt: daysAgo(1), category: 'Test Prints', tags: [] }, STAMP);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: bus.env });
    await windowSize(desktop, 1280, 820);
  });
  after(async () => {
    await desktop?.close();
    await spoolman?.close();
    bus?.close();
  });

  const SECTION = '[data-testid="spoolman"]';
  const note = (check, message) => waitText(desktop, '[data-testid="spoolman-note"]', check, message);
  const listRequests = () => spoolman.requests.filter((request) => request.method === 'GET' && request.path === '/api/v1/spool').length;

  async function openSettings() {
    await desktop.waitForPage(() => document.querySelector('button[aria-label=Settings]') !== null, { message: 'the settings button' });
    await pressButton(desktop, 'Settings');
    await desktop.waitForPage(() => document.querySelector('[data-testid="spoolman"]') !== null, { message: 'the Spoolman section' });
    await desktop.executeScript(() => document.querySelector('[data-testid="spoolman"]').scrollIntoView());
  }

  function typeAddress(text) {
    return desktop.executeScript((typed) => {
      const field = document.getElementById('spoolman-address');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, typed);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
  }

  const spoolFiles = () => readdirSync(join(library, 'printing', 'spool')).map((file) => readRecord(library, 'printing/spool', file.replace(/\.json$/, '')));

  it('saves the address, tests it and brings its two spools in', async () => {
    await openSettings();
    await typeAddress(`127.0.0.1:${spoolman.port}`);
    await pressButton(desktop, 'Save', SECTION);
    assert.equal(await note((text) => text.startsWith('Saved')), 'Saved. Sync Now brings its spools into Filament.');
    await pressButton(desktop, 'Test Connection', SECTION);
    assert.equal(await note((text) => text.startsWith('Connected')), 'Connected to Spoolman 0.18.1.');
    await pressButton(desktop, 'Sync Now', SECTION);
    assert.equal(await note((text) => text.startsWith('Synced')), 'Synced 2 spools from Spoolman.');
    await waitFor(() => spoolFiles().length === 2, { message: 'two spool records' });
    assert.deepEqual(spoolFiles().map((spool) => [spool.spoolmanID, spool.material, spool.color]).sort(), [[1, 'PLA', '#d22d2d'], [2, 'PETG', '#2255cc']]);
  });

  it('tells a stalled spool list in its note', async () => {
    spoolman.fault('listStalls');
    await pressButton(desktop, 'Sync Now', SECTION);
    const text = await note((shown) => shown.startsWith('The printer did not answer') || shown.includes('within'), 'the failure');
    assert.match(text, /within 10 seconds/);
    spoolman.clearFaults();
  });

  it('books the grams of a removed print back on Spoolman, and again on its undo', async () => {
    const linked = spoolFiles().find((spool) => spool.spoolmanID === 1);
    const spoolID = readdirSync(join(library, 'printing', 'spool')).map((file) => file.replace(/\.json$/, '')).find((id) => readRecord(library, 'printing/spool', id).spoolmanID === 1);
    assert.ok(linked && spoolID);
    writeRecord(library, 'journal', 'jr-cube', { fileID: 'cube', timestamp: daysAgo(0.1), success: true, spoolUse: [{ spoolID, grams: 12 }], estimatedGrams: 12 }, stampOf(DEVICE, 0));
    await desktop.pressKeys('\uE00C');
    await desktop.waitForPage(() => document.querySelector('[data-testid="settings"]') === null, { message: 'the sheet to close' });
    await desktop.waitForPage(() => {
      const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((each) => each.textContent.includes('Cube'));
      card?.querySelector('button').click();
      return document.querySelector('[data-testid="print-entry"]') !== null;
    }, { timeoutMs: 30_000, message: 'the print on the model page' });
    await pressButton(desktop, 'Remove this print', '[data-testid="prints"]');
    await waitFor(() => spoolman.uses.length === 1, { message: 'the grams booked back' });
    assert.deepEqual(spoolman.uses[0], { id: 1, body: { use_weight: -12 } });
    await pressButton(desktop, 'Undo', '[data-testid="prints"]');
    await waitFor(() => spoolman.uses.length === 2, { message: 'the grams booked again' });
    assert.deepEqual(spoolman.uses[1], { id: 1, body: { use_weight: 12 } });
  });

  it('syncs once when the library opens with sync on', async () => {
    await desktop.pressKeys('\uE00C');
    await openSettings();
    await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="spoolman"] label')].find((label) => label.textContent === 'Sync when the library opens').querySelector('input').click());
    await waitFor(() => readRecord(library, 'printing/setting', 'spoolman').autoSync === true, { message: 'the choice saved' });
    const before = listRequests();
    await desktop.restart();
    await waitFor(() => listRequests() === before + 1, { timeoutMs: 30_000, message: 'the sync at start' });
    // Test Connection asks the list once more, after the sync at start, and nothing else asked it.
    await openSettings();
    await pressButton(desktop, 'Test Connection', SECTION);
    await note((text) => text.startsWith('Connected'));
    assert.equal(listRequests(), before + 2);
    await desktop.pressKeys('\uE00C');
  });

  it('pictures the section in both themes', async () => {
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await openSettings();
      await desktop.screenshot(join(screenshots, `spoolman-section-${theme}.png`));
      await desktop.pressKeys('\uE00C');
    }
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
  });

  it('offers no saving, switching or syncing in a read-only library, and syncs nothing when it opens', async () => {
    writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-spoolman', minReaderVersion: 2 }));
    const before = listRequests();
    await desktop.restart();
    await desktop.waitForPage(() => document.querySelector('[data-testid="read-only"]') !== null, { timeoutMs: 30_000, message: 'the read-only line' });
    await openSettings();
    await typeAddress('192.168.1.20:7912');
    const controls = await desktop.executeScript(() => {
      const section = document.querySelector('[data-testid="spoolman"]');
      const disabled = (text) => [...section.querySelectorAll('button')].find((button) => button.textContent === text)?.disabled;
      return { save: disabled('Save'), sync: disabled('Sync Now'), test: disabled('Test Connection'), switches: [...section.querySelectorAll('input[type="checkbox"]')].map((box) => box.disabled) };
    });
    assert.deepEqual(controls, { save: true, sync: true, test: false, switches: [true, true] });
    // The sync at start would have asked the list before Test Connection does.
    await pressButton(desktop, 'Test Connection', SECTION);
    await note((text) => text.startsWith('Connected'));
    assert.equal(listRequests(), before + 1);
    await desktop.pressKeys('\uE00C');
  });
});
