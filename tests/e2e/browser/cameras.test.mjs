// A printer's camera in a browser tab: the test camera lets the page's origin read its answers, and
// the card shows its stream's newest pictures, read by the page's own requests.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startCameraServer } from '../support/camera_server.mjs';
import { startEmptyLibrary } from './driver.mjs';

describe('printer cameras in a browser tab', () => {
  let browser, page, camera;
  before(async () => {
    camera = await startCameraServer({ cors: true, fps: 10, width: 320, height: 240 });
    browser = await startEmptyLibrary();
    page = browser.page;
  });
  after(async () => {
    await browser?.close();
    await camera?.close();
  });

  it('shows the newest picture of a camera address, then a later one, and reads no stream once hidden', async () => {
    await page.getByTestId('open-printers').click();
    const form = page.getByTestId('printer-add');
    await form.getByLabel('Name').fill('Desk');
    await form.getByLabel('Type').selectOption('prusalink');
    await form.getByLabel('Address', { exact: true }).fill('http://127.0.0.1:9');
    await form.getByLabel('Camera address (optional)').fill(camera.streamUrl);
    await form.getByRole('button', { name: 'Add Printer' }).click();
    const card = page.getByTestId('printer-card');
    await card.getByText('Camera address saved on this computer.').waitFor();
    await card.getByRole('button', { name: 'Show Camera' }).click();
    const picture = card.getByTestId('printer-camera');
    await picture.waitFor();
    const first = await picture.getAttribute('src');
    await page.waitForFunction((before) => document.querySelector('[data-testid="printer-camera"]')?.getAttribute('src') !== before, first);
    const size = await picture.evaluate((image) => [image.naturalWidth, image.naturalHeight]);
    assert.deepEqual(size, [320, 240]);

    await card.getByRole('button', { name: 'Hide Camera' }).click();
    await picture.waitFor({ state: 'detached' });
    const streaming = () => camera.requests.length - camera.closedRequests();
    for (const until = Date.now() + 10_000; streaming() > 0 && Date.now() < until; ) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(streaming(), 0, 'no stream is read once the camera is hidden');
  });
});
