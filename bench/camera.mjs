// A printer's camera in the real window: the test camera streams 1280×720 at 30 frames a second,
// the printer card shows it, and a page observer notes each picture drawn and which frame it is
// (the frames are flat greys, told apart by a pixel). Figures: pictures drawn per second beside the
// stream's rate, and the median delay from a part sent to its picture on the card.
// Aims: at least 20 drawn a second; median delay under 100 ms.
// Then this PC's camera shared from Settings (WebKit's mock camera, the page sending 5 pictures a
// second) to 16 devices reading its /stream: pictures each device received beside those the page
// sent. Aim: each device at least 90%.
// Run with bench/run camera (it needs Xvfb and a session bus), or:  node bench/camera.mjs
import { join } from 'node:path';

import { pressButton, windowSize } from '../tests/e2e/desktop/controls.mjs';
import { freshHome, startDesktop, waitFor } from '../tests/e2e/desktop/driver.mjs';
import { writeSettings } from '../tests/e2e/harness/page.mjs';
import { startCameraServer } from '../tests/e2e/support/camera_server.mjs';
import { startKeyring } from '../tests/e2e/support/keyring.mjs';
import { randomShareHost, watchStream } from '../tests/e2e/support/share_client.mjs';
import { daysAgo, stampOf, writeMarker, writeRecord } from '../tests/e2e/support/libraryFolder.mjs';
import { median, sized } from './timing.mjs';

const FPS = 30;
const SECONDS = sized(10, 2);
const [WIDTH, HEIGHT] = sized([1280, 720], [320, 180]);
const DRAWN_AIM = 20;
const DELAY_AIM_MS = 100;
const SHARE_CLIENTS = 16;
const SHARE_AIM = 0.9;
const SHARE_HOST = randomShareHost();
const line = (name, text) => console.log(`  ${name.padEnd(44)} ${text}`);

const env = freshHome();
const keyring = await startKeyring(env);
const camera = await startCameraServer({ fps: FPS, width: WIDTH, height: HEIGHT, greys: true });
const library = join(env.HOME, 'Corvantile Library');
writeMarker(library, 'bench-camera');
writeRecord(library, 'printer', 'pr-shelf', { name: 'Shelf', apiType: 'prusalink', url: 'http://127.0.0.1:9', createdAt: daysAgo(1) }, stampOf('benchPC1'));
writeSettings(env, { libraryFolder: library, deviceId: 'benchPC1' });

const desktop = await startDesktop({ env, extraEnv: { ...keyring.env, CORVANTILE_TEST_SHARE_ADDRESSES: SHARE_HOST } });
try {
  await windowSize(desktop, 1280, 820);
  const saved = await desktop.invoke('camera_address_save', { id: 'pr-shelf', address: camera.streamUrl });
  if ('err' in saved) throw new Error(saved.err);
  await waitFor(() => desktop.executeScript(() => (document.querySelector('[data-testid="open-printers"]')?.click(), document.querySelector('[data-testid="printers"]') !== null)), {
    message: 'the printers sheet',
  });
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="printer-card"]') !== null), { message: 'the printer card' });
  // Each picture the card draws: when it was decoded and its grey level.
  await desktop.executeScript(() => {
    const drawn = (window.__cameraDrawn = []);
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 1;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const look = (image) => {
      if (!(image instanceof HTMLImageElement) || image.dataset.testid !== 'printer-camera') return;
      void image.decode().then(() => {
        context.drawImage(image, 0, 0, 1, 1);
        drawn.push({ at: Date.now(), level: context.getImageData(0, 0, 1, 1).data[0] });
      }, () => {});
    };
    new MutationObserver((changes) => {
      for (const change of changes) {
        if (change.type === 'attributes') look(change.target);
        for (const added of change.addedNodes ?? []) look(added);
      }
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
  });
  await pressButton(desktop, 'Show Camera', '[data-testid="printer-card"]');
  await waitFor(() => desktop.executeScript(() => window.__cameraDrawn.length > 0), { timeoutMs: 30_000, message: 'a first picture' });
  const startedAt = Date.now();
  const sentBefore = camera.sent();
  await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
  const drawn = (await desktop.executeScript(() => window.__cameraDrawn)).filter((each) => each.at >= startedAt);
  const sent = camera.sent() - sentBefore;
  const elapsed = (Date.now() - startedAt) / 1000;

  // The frame of each picture: the newest one sent before it was drawn with its grey level.
  const delays = [];
  for (const { at, level } of drawn) {
    const slot = Math.round((level - 8) / 16);
    let newest = null;
    for (const [frame, sentAt] of camera.sentAt) if (((frame % 16) + 16) % 16 === slot && sentAt <= at && (newest === null || sentAt > newest)) newest = sentAt;
    if (newest !== null) delays.push(at - newest);
  }
  const drawnRate = drawn.length / elapsed;
  const delay = delays.length ? median(delays) : NaN;
  console.log(`camera: ${WIDTH}×${HEIGHT} at ${FPS} frames a second for ${elapsed.toFixed(1)} s`);
  line('stream rate (frames sent a second)', (sent / elapsed).toFixed(1));
  line('pictures drawn on the card a second', `${drawnRate.toFixed(1)} (aim ≥ ${DRAWN_AIM})`);
  line('median part-to-screen delay', `${delay.toFixed(0)} ms (aim < ${DELAY_AIM_MS} ms, ${delays.length} pictures)`);
  if (!process.env.CORVANTILE_BENCH_SMOKE && (drawnRate < DRAWN_AIM || !(delay < DELAY_AIM_MS))) console.log('  outside its aims');
  await pressButton(desktop, 'Hide Camera', '[data-testid="printer-card"]');
  await desktop.pressKeys('\uE00C');
  await shareToDevices();
} finally {
  await desktop.close();
  await camera.close();
  keyring.close();
}

/** Shares the camera from Settings to SHARE_CLIENTS devices for SECONDS, and prints what each got. */
async function shareToDevices() {
  const section = '[data-testid="camera-share"]';
  await pressButton(desktop, 'Settings');
  await pressButton(desktop, 'Start Sharing', section);
  const address = await waitFor(
    () => desktop.executeScript((within) => document.querySelector(`${within} input[readonly]`)?.value ?? null, section),
    { timeoutMs: 30_000, message: 'the share address' },
  );
  // The page's pictures, counted as the share section makes each JPEG it sends.
  await desktop.executeScript(() => {
    const toBlob = HTMLCanvasElement.prototype.toBlob;
    window.__shareSent = 0;
    HTMLCanvasElement.prototype.toBlob = function (done, type, quality) {
      return toBlob.call(this, (blob) => {
        if (blob && type === 'image/jpeg') window.__shareSent += 1;
        done(blob);
      }, type, quality);
    };
  });
  const received = Array(SHARE_CLIENTS).fill(0);
  const devices = received.map((_, at) => watchStream(address, () => (received[at] += 1)));
  await Promise.all(devices.map((device) => device.opened));
  await waitFor(() => received.every((count) => count > 0), { timeoutMs: 30_000, message: 'a picture on every device' });
  received.fill(0);
  await desktop.executeScript(() => (window.__shareSent = 0));
  const startedAt = Date.now();
  await new Promise((resolve) => setTimeout(resolve, SECONDS * 1000));
  const counts = [...received];
  const sent = await desktop.executeScript(() => window.__shareSent);
  const elapsed = (Date.now() - startedAt) / 1000;
  for (const device of devices) device.close();
  const shares = counts.map((count) => count / Math.max(sent, 1));
  const least = Math.min(...shares);
  console.log(`camera share: ${SHARE_CLIENTS} devices on /stream for ${elapsed.toFixed(1)} s`);
  line('pictures the page sent a second', (sent / elapsed).toFixed(1));
  line('least received by a device, of those sent', `${(least * 100).toFixed(0)}% (aim ≥ ${SHARE_AIM * 100}%)`);
  line('median received by a device, of those sent', `${(median(shares) * 100).toFixed(0)}%`);
  if (!process.env.CORVANTILE_BENCH_SMOKE && !(least >= SHARE_AIM)) console.log('  outside its aims');
}
