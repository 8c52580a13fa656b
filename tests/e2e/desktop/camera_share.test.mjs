// This PC's camera shared from Settings in the real window, with WebKit's mock camera, on a keyring
// and a loopback address of the test's own: a device on the network gets its pictures with the
// key and nothing without it, a new key locks the old address out, and stopping ends the share.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { python } from '../support/session_bus.mjs';
import { getOnce, randomShareHost, streamPictures } from '../support/share_client.mjs';
import { pressButton, textOf, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const SECTION = '[data-testid="camera-share"]';
// The share's ports are fixed, so each run takes a loopback address of its own.
const HOST = randomShareHost();

/** The text on the X clipboard, as another program pastes it. */
const clipboardText = () =>
  execFileSync(python, ['-c', "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk; print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')"]).toString();
const isJpeg = (bytes) => bytes.length > 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
const refused = (url) => getOnce(url).then(() => false, () => true);

describe("this PC's camera shared in the real window", () => {
  let env, keyring, desktop;

  before(async () => {
    env = freshHome();
    keyring = await startKeyring(env);
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winSHARE1' });
    desktop = await startDesktop({ env, extraEnv: { ...keyring.env, CORVANTILE_TEST_SHARE_ADDRESSES: HOST } });
    await windowSize(desktop, 1280, 820);
    await pressButton(desktop, 'Settings');
    await desktop.waitForPage(() => {
      const section = document.querySelector('[data-testid="camera-share"]');
      section?.scrollIntoView();
      return section !== null;
    }, { message: 'the camera share section' });
  });
  after(async () => {
    await desktop?.close();
    keyring?.close();
  });

  const startSharing = async () => {
    await pressButton(desktop, 'Start Sharing', SECTION);
    await waitText(desktop, SECTION, (text) => text.includes('● Sharing'), 'sharing');
    const addresses = await desktop.executeScript((section) => [...document.querySelectorAll(`${section} input[readonly]`)].map((field) => field.value), SECTION);
    assert.equal(addresses.length, 1);
    return addresses[0];
  };

  it("sends the mock camera's pictures to a device holding the key, and none to one without it", async () => {
    const address = await startSharing();
    const key = keyring.lookup({ service: 'Corvantile camera share', user: 'key' });
    assert.equal(address, `http://${HOST}:47800/stream?key=${key}`);
    const [first, second] = await streamPictures(address, 2);
    assert.ok(isJpeg(first) && isJpeg(second), 'JPEG pictures');
    const { origin } = new URL(address);
    for (const wrong of ['', `?key=${'0'.repeat(32)}`]) assert.equal((await getOnce(`${origin}/stream${wrong}`)).status, 403, wrong);

    await waitFor(() => desktop.executeScript((section) => document.querySelector(`${section} video`)?.videoWidth > 0, SECTION), { message: 'the live picture' });
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode, section) => {
        document.documentElement.setAttribute('data-theme', mode);
        document.querySelector(section).scrollIntoView();
      }, theme, SECTION);
      await desktop.screenshot(join(screenshots, `camera-share-1280x820-${theme}.png`));
    }
    await desktop.executeScript(() => document.documentElement.removeAttribute('data-theme'));

    // A click of the pointer: the clipboard takes text only in answer to the user.
    await desktop.click(await desktop.find(`${SECTION} li button`));
    await waitText(desktop, SECTION, (text) => text.includes('Copied'), 'copied');
    assert.equal(clipboardText(), address);
  });

  it('locks the old address out with a new key, and stops sharing', async () => {
    const old = (await desktop.executeScript((section) => document.querySelector(`${section} input[readonly]`).value, SECTION));
    await pressButton(desktop, 'New Key…', SECTION);
    assert.ok(await refused(old), 'the share stopped for the new key');
    await pressButton(desktop, 'Make New Key', SECTION);
    await waitFor(async () => (await textOf(desktop, SECTION))?.includes('Start Sharing'), { message: 'not sharing' });
    const renewed = await startSharing();
    assert.notEqual(renewed, old);
    assert.equal((await getOnce(old)).status, 403);
    assert.ok(isJpeg((await streamPictures(renewed, 1))[0]));

    await pressButton(desktop, 'Stop Sharing', SECTION);
    await waitFor(() => refused(renewed), { message: 'the share to stop' });
    assert.equal(await textOf(desktop, `${SECTION} [role="alert"]`), null);
  });
});
