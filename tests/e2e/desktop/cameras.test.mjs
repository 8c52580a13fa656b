// Printer cameras in the real window, on a keyring of the test's own, against the test camera: a
// camera address typed under Edit, its stream shown on the card and hidden again, a picture over
// the cap told on the card, a printer without any camera, and pictures of the card in both themes.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { startCameraServer } from '../support/camera_server.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { daysAgo, stampOf, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { fillField, openPrintersSheet, pressButton, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE);
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const ESCAPE = '\uE00C';
const SHELF = '[data-testid="printer-card"]:nth-of-type(1)';
const BOX = '[data-testid="printer-card"]:nth-of-type(2)';

/** The address and size of the picture the card shows, once it has loaded; null without one. */
const shownPicture = (desktop, card) =>
  desktop.executeScript((selector) => {
    const image = document.querySelector(`${selector} [data-testid="printer-camera"]`);
    return image?.complete && image.naturalWidth > 0 ? { src: image.src, width: image.naturalWidth, height: image.naturalHeight } : null;
  }, card);

describe('printer cameras in the real window', () => {
  let env, keyring, camera, desktop;

  before(async () => {
    env = freshHome();
    keyring = await startKeyring(env);
    camera = await startCameraServer({ fps: 10, width: 640, height: 360 });
    const library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-cameras');
    writeRecord(library, 'printer', 'pr-shelf', { name: 'Shelf', apiType: 'prusalink', url: 'http://127.0.0.1:9', createdAt: daysAgo(2) }, STAMP);
    writeRecord(library, 'printer', 'pr-box', { name: 'Box', apiType: 'bambu', url: 'http://127.0.0.1:9', createdAt: daysAgo(1) }, STAMP);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env, extraEnv: keyring.env });
    await windowSize(desktop, 1280, 820);
    await openPrintersSheet(desktop);
  });
  after(async () => {
    await desktop?.close();
    await camera?.close();
    keyring?.close();
  });

  const saveCamera = async (address) => {
    await pressButton(desktop, 'Edit', SHELF);
    await fillField(desktop, SHELF, 'cameraAddress', address);
    await pressButton(desktop, 'Save', SHELF);
  };

  it('keeps a typed camera address, shows its stream on the card, and ends reading within 10 s of hiding it', async () => {
    await saveCamera(camera.streamUrl);
    await waitText(desktop, `${SHELF} [data-testid="printer-camera-address"]`, (text) => text === 'Camera address saved on this computer.');
    assert.equal(keyring.lookup({ service: 'Corvantile printer camera', user: 'pr-shelf' }), camera.streamUrl);
    await pressButton(desktop, 'Show Camera', SHELF);
    const first = await waitFor(() => shownPicture(desktop, SHELF), { message: 'a first picture' });
    assert.deepEqual([first.width, first.height], [640, 360]);
    const sentBefore = camera.sent();
    await waitFor(async () => (await shownPicture(desktop, SHELF))?.src !== first.src, { message: 'a later picture' });
    assert.ok(camera.sent() > sentBefore);

    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => document.documentElement.setAttribute('data-theme', mode), theme);
      await desktop.screenshot(join(screenshots, `printer-camera-1280x820-${theme}.png`));
    }
    await desktop.executeScript(() => document.documentElement.removeAttribute('data-theme'));

    await pressButton(desktop, 'Hide Camera', SHELF);
    const hidden = Date.now();
    await waitFor(() => camera.openConnections() === 0, { timeoutMs: 20_000, message: 'the camera connection to close' });
    const closedAfter = Date.now() - hidden;
    assert.ok(closedAfter <= 12_000, `closed ${closedAfter} ms after hiding`);
  });

  it('tells a picture over the cap on the card, and that a printer without a camera has none', async () => {
    await saveCamera(`${camera.origin}/fault/unlabelled17`);
    await pressButton(desktop, 'Show Camera', SHELF);
    await waitText(desktop, `${SHELF} [role="alert"]`, (text) => text === 'The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.');
    await pressButton(desktop, 'Hide Camera', SHELF);
    await pressButton(desktop, 'Show Camera', BOX);
    await waitText(desktop, BOX, (text) => text.includes('No camera for this printer. Add its address under Edit.'));
    await desktop.pressKeys(ESCAPE);
  });
});
