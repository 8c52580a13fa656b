// "Scan" in a browser tab: the spool form reads a QR code from chromium's fake camera, which plays
// a Y4M picture of the code, and the reader's WebAssembly comes from the page's own assets.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startEmptyLibrary } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const bwipjs = createRequire(join(root, 'desktop', 'package.json'))('bwip-js');
const CODE = 'PRUSAMENT-PLA-4250';

/** One 4:2:0 frame of a QR code, black on white, 8 pixels a module, centred in 320 × 240. */
function qrCodeVideo(text) {
  const [{ pixs, pixx, pixy }] = bwipjs.raw('qrcode', text, {});
  const [width, height, scale] = [320, 240, 8];
  const left = (width - pixx * scale) / 2;
  const top = (height - pixy * scale) / 2;
  const luma = Buffer.alloc(width * height, 235);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const column = Math.floor((x - left) / scale);
      const row = Math.floor((y - top) / scale);
      if (x >= left && y >= top && column < pixx && row < pixy && pixs[row * pixx + column] === 1) luma[y * width + x] = 16;
    }
  }
  const chroma = Buffer.alloc((width / 2) * (height / 2) * 2, 128);
  const file = join(mkdtempSync(join(tmpdir(), 'corvantile-camera-')), 'code.y4m');
  writeFileSync(file, Buffer.concat([Buffer.from(`YUV4MPEG2 W${width} H${height} F10:1 Ip A1:1 C420jpeg\nFRAME\n`), luma, chroma]));
  return file;
}

describe('scanning a spool’s code in a browser tab', () => {
  let browser, page, video;
  const asked = [];
  before(async () => {
    video = qrCodeVideo(CODE);
    browser = await startEmptyLibrary({ args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', `--use-file-for-fake-video-capture=${video}`] });
    page = browser.page;
    page.on('request', (request) => asked.push(request.url()));
  });
  after(async () => {
    await browser?.close();
    if (video) rmSync(dirname(video), { recursive: true, force: true });
  });

  it('fills the code field from the camera’s picture of a QR code', async () => {
    await page.getByTestId('open-spools').click();
    await page.getByTestId('spools').getByRole('button', { name: 'Add Spool' }).click();
    const form = page.getByTestId('spool-form');
    await form.getByRole('button', { name: 'Scan' }).click();
    await page.getByTestId('scan-view').waitFor();
    await page.waitForFunction((code) => document.querySelector('[data-testid="spool-form"] input[placeholder^="The code"]')?.value === code, CODE, { timeout: 30_000 });
    assert.equal(await page.getByTestId('scan-view').count(), 0);
    assert.ok(asked.some((url) => /\/assets\/zxing_reader-[\w-]+\.wasm$/.test(url)), asked.join('\n'));
    assert.ok(asked.some((url) => /\/assets\/barcodeScan-[\w-]+\.js$/.test(url)));
    assert.deepEqual(asked.filter((url) => !url.startsWith(browser.origin)), []);
    assert.deepEqual(browser.errors, []);
  });
});
