// "Scan" on the spool form in the real window: the program lets its own page open WebKit's mock
// camera, whose test pattern holds no code; a camera showing a QR code (a canvas stream handed to
// the page in its place) fills the code field through the reader the page carries.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..');
const bwipjs = createRequire(join(root, 'desktop', 'package.json'))('bwip-js');
const screenshots = join(root, 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });
const FORM = '[data-testid="spool-form"]';
const CODE = 'PRUSAMENT-PLA-4250';

const codeField = (desktop) => desktop.executeScript((form) => document.querySelector(`${form} input[placeholder^="The code"]`)?.value ?? null, FORM);
const scanWidth = (desktop) => desktop.executeScript(() => document.querySelector('[data-testid="scan-view"]')?.videoWidth ?? null);

describe('scanning a spool’s code in the real window', () => {
  let desktop;

  before(async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winSCAN1' });
    desktop = await startDesktop({ env });
    await windowSize(desktop, 1280, 820);
    await waitFor(() => desktop.executeScript(() => {
      const row = document.querySelector('[data-testid="open-spools"]');
      row?.click();
      return row !== null;
    }), { message: 'the Filament row' });
    await pressButton(desktop, 'Add Spool', '[data-testid="spools"]');
  });
  after(() => desktop?.close());

  it('shows the mock camera below the code field while scanning, and stops it on Stop', async () => {
    await pressButton(desktop, 'Scan', FORM);
    await waitFor(async () => (await scanWidth(desktop)) > 0, { timeoutMs: 30_000, message: 'the mock camera’s picture' });
    const [field, form] = await desktop.executeScript((selector) => {
      const shown = document.querySelector(selector);
      return [shown.querySelector('input[placeholder^="The code"]'), shown].map((element) => element.getBoundingClientRect().width);
    }, FORM);
    assert.ok(field > form / 2, `the code field keeps its width beside the view: ${field} of ${form}`);
    await desktop.screenshot(join(screenshots, 'spool-scan-1280x820.png'));
    await pressButton(desktop, 'Stop', FORM);
    await waitFor(async () => (await scanWidth(desktop)) === null, { message: 'the view closed' });
    assert.equal(await codeField(desktop), '');
  });

  it('fills the code field from a camera showing a QR code', async () => {
    const [{ pixs, pixx, pixy }] = bwipjs.raw('qrcode', CODE, {});
    await desktop.executeScript(
      (modules, columns, rows) => {
        const scale = 8;
        const canvas = document.createElement('canvas');
        [canvas.width, canvas.height] = [320, 240];
        const context = canvas.getContext('2d');
        const paint = () => {
          context.fillStyle = '#ebebeb';
          context.fillRect(0, 0, canvas.width, canvas.height);
          context.fillStyle = '#101010';
          const [left, top] = [(canvas.width - columns * scale) / 2, (canvas.height - rows * scale) / 2];
          modules.forEach((dark, at) => dark && context.fillRect(left + (at % columns) * scale, top + Math.floor(at / columns) * scale, scale, scale));
          requestAnimationFrame(paint);
        };
        paint();
        navigator.mediaDevices.getUserMedia = async () => canvas.captureStream(10);
      },
      [...pixs],
      pixx,
      pixy,
    );
    await pressButton(desktop, 'Scan', FORM);
    await waitFor(async () => (await codeField(desktop)) === CODE, { timeoutMs: 30_000, message: 'the code read' });
    assert.equal(await scanWidth(desktop), null, 'the view closed once read');
  });
});
