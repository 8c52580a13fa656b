// The settings sheet in the real window: About tells the program's own version, and both notices
// load from the page the program carries.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
/** Set CORVANTILE_SCREENSHOTS to a folder to keep the window's pictures. */
const shots = process.env.CORVANTILE_SCREENSHOTS;

/** Whether the button with this text or label is there and enabled, and a click on it. */
const buttonReady = (desktop, label) =>
  desktop.executeScript(
    (text) => [...document.querySelectorAll('button')].some((button) => (button.textContent === text || button.getAttribute('aria-label') === text) && !button.disabled),
    label,
  );

async function press(desktop, label) {
  await waitFor(() => buttonReady(desktop, label), { message: `"${label}"` });
  await desktop.executeScript(
    (text) => [...document.querySelectorAll('button')].findLast((button) => button.textContent === text || button.getAttribute('aria-label') === text).click(),
    label,
  );
}

const textOf = (desktop, selector) => desktop.executeScript((found) => document.querySelector(found)?.textContent ?? null, selector);

describe('the settings sheet in the real window', () => {
  let desktop;
  before(async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winSETT01' });
    desktop = await startDesktop({ env });
  });
  after(() => desktop?.close());

  it("tells the program's version in About", async () => {
    await press(desktop, 'Settings');
    const facts = await desktop.invoke('app_facts');
    await waitFor(async () => (await textOf(desktop, '[data-testid=settings]'))?.includes(`Corvantile for Linux, version ${facts.ok.version}`), {
      message: 'the version in About',
    });
    if (shots) await desktop.screenshot(join(shots, 'window-settings.png'));
  });

  it('loads both notices from the page the program carries', async () => {
    const beside = readFileSync(join(root, 'build', 'THIRD-PARTY-NOTICES.txt'), 'utf8');
    const firstPackage = beside.split('\r\n').find((line) => / \(npm package, built into the page\): /.test(line));
    await press(desktop, 'Open-Source Notices…');
    await waitFor(async () => (await textOf(desktop, '[data-testid=notices-list]'))?.includes(firstPackage), { message: 'the notices list' });
    if (shots) await desktop.screenshot(join(shots, 'window-notices.png'));
    await press(desktop, 'Close');
    await waitFor(async () => (await textOf(desktop, '[data-testid=open-source-notices]')) === null, { message: 'the viewer closed' });
    await press(desktop, 'Open CASCADE Notice…');
    await waitFor(async () => (await textOf(desktop, '[data-testid=open-cascade-notice]'))?.includes('SHA-256'), { message: 'the Open CASCADE notice' });
    assert.ok((await textOf(desktop, '[data-testid=settings]')) !== null, 'the sheet stays under the viewer');
  });
});
