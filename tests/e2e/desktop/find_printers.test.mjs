// Find Printers in the real window, inside network namespaces of the test's own, so that nothing is
// looked for on this machine's networks. Run by the test runner, this file makes the namespaces and
// runs itself again inside the program's one, under an Xvfb and a session bus of its own there: the
// program and WebKitWebDriver start inside, and the runner reads that run's results as this file's.
// The printers' namespace holds test printers at 10.77.0.5 (OctoPrint) and 10.77.0.6 (Moonraker),
// an OctoPrint that asks for a key at 10.77.0.7, and at 10.77.0.8 one that never answers.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { startKeyring } from '../support/keyring.mjs';
import { writeMarker } from '../support/libraryFolder.mjs';
import { namespacesUnavailable, runNamespace, startNamespaces, startPrintersIn } from '../support/network_namespaces.mjs';
import { openPrintersSheet, pressButton, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const inNamespace = new URL('../support/in_namespace.sh', import.meta.url).pathname;
const printersSpace = process.env.CORVANTILE_PRINTERS_NAMESPACE;
const inside = printersSpace !== undefined && readlinkSync('/proc/self/ns/net') !== process.env.CORVANTILE_RUN_NET_NS;

const testPrinters = [
  { type: 'octoprint', host: '10.77.0.5', port: 80 },
  { type: 'moonraker', host: '10.77.0.6', port: 7125 },
  { type: 'octoprint', host: '10.77.0.7', port: 80, key: 'secret' },
  { type: 'octoprint', host: '10.77.0.8', port: 80, fault: 'stall' },
];
const SHEET = '[data-testid="printers"]';
const ROWS = '[data-testid="found-printer"]';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');

function windowSteps() {
  describe('Find Printers in the real window', () => {
    let env, keyring, printers, desktop;

    before(async () => {
      mkdirSync(screenshots, { recursive: true });
      env = freshHome();
      keyring = await startKeyring(env);
      printers = await startPrintersIn(printersSpace, testPrinters);
      const library = join(env.HOME, 'Corvantile Library');
      mkdirSync(library, { recursive: true });
      writeMarker(library, 'e2e-find-printers');
      writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
      desktop = await startDesktop({ env, extraEnv: keyring.env });
      await windowSize(desktop, 1280, 820);
    });
    after(async () => {
      await desktop?.close();
      await printers?.stop();
      keyring?.close();
    });

    const rowTexts = () => desktop.executeScript((selector) => [...document.querySelectorAll(selector)].map((row) => row.textContent), ROWS);
    const openAndFind = async () => {
      await openPrintersSheet(desktop);
      await pressButton(desktop, 'Find Printers', SHEET);
    };
    const listed = ['OctoPrint at 10.77.0.5http://10.77.0.5', 'Moonraker at 10.77.0.6http://10.77.0.6:7125'];

    it('looks while the silent host holds the search, then lists the two printers', async () => {
      await openAndFind();
      const started = Date.now();
      await waitText(desktop, SHEET, (text) => text.includes('Looking for printers…'), 'the looking line');
      assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="printers-find"]').disabled), true);
      await waitFor(async () => (await rowTexts()).length > 0, { timeoutMs: 20000, message: 'the found printers' });
      assert.ok(Date.now() - started >= 1400, 'the silent host kept it looking for its 1.5 s');
      assert.deepEqual(await rowTexts(), listed.map((row) => `${row}Add`));
      await desktop.screenshot(join(screenshots, 'find-printers-1280x820-dark.png'));
    });

    it('fills the add form from a row, adds only once saved, and then marks it added', async () => {
      await desktop.executeScript((selector) => document.querySelector(selector).querySelector('button').click(), ROWS);
      const values = () => desktop.executeScript(() => ['name', 'apiType', 'url'].map((name) => document.querySelector(`[data-testid="printer-add"] [name="${name}"]`).value));
      await waitFor(async () => (await values())[0] !== '', { message: 'the filled form' });
      assert.deepEqual(await values(), ['OctoPrint at 10.77.0.5', 'octoprint', 'http://10.77.0.5']);
      assert.equal(await desktop.executeScript(() => document.querySelectorAll('[data-testid="printer-card"]').length), 0);
      await pressButton(desktop, 'Add Printer', '[data-testid="printer-add"]');
      assert.equal(await waitText(desktop, '[data-testid="open-printers"]', (text) => text === 'Printers1'), 'Printers1');
      await waitFor(async () => (await rowTexts())[0] === `${listed[0]}Already added`, { message: 'Already added' });
      assert.equal((await rowTexts())[1], `${listed[1]}Add`);
    });

    it('lists the same in the light theme', async () => {
      await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'light'));
      await desktop.navigate(await desktop.url());
      await openAndFind();
      await waitFor(async () => (await rowTexts()).length === 2, { timeoutMs: 20000, message: 'the found printers' });
      assert.deepEqual(await rowTexts(), [`${listed[0]}Already added`, `${listed[1]}Add`]);
      await desktop.screenshot(join(screenshots, 'find-printers-1280x820-light.png'));
    });

    it('says so when no printer answers', async () => {
      await printers.stop();
      printers = null;
      await pressButton(desktop, 'Find Printers', SHEET);
      const none = 'No printers answered on this network. Add one by its address.';
      await waitFor(
        () => desktop.executeScript((selector, text) => [...document.querySelectorAll(`${selector} p`)].some((line) => line.textContent === text), SHEET, none),
        { timeoutMs: 20000, message: 'the none-found line' },
      );
      assert.deepEqual(await rowTexts(), []);
    });
  });
}

if (inside) {
  windowSteps();
} else {
  const unavailable = namespacesUnavailable();
  if (unavailable) {
    describe('Find Printers in the real window', { skip: unavailable }, () => {});
  } else {
    const spaces = startNamespaces(testPrinters.map(({ host }) => host));
    try {
      const run = spawnSync(
        spaces.exec[0],
        [...spaces.exec.slice(1), inNamespace, 'xvfb-run', '-a', '-s', '-screen 0 1920x1080x24', 'dbus-run-session', '--', process.execPath, ...process.execArgv, import.meta.filename],
        { stdio: 'inherit', env: { ...process.env, CORVANTILE_RUN_NET_NS: runNamespace, CORVANTILE_PRINTERS_NAMESPACE: spaces.printers } },
      );
      process.exitCode = run.status ?? 1;
    } finally {
      spaces.remove();
    }
  }
}
