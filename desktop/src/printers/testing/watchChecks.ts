// Checks of the test page (`vite build --mode checks`) for the print watch's pictures, run by
// chromium on pictures it makes as JPEGs; bench/monitor.mjs takes its watch figures here.

import { COMPARED_AGE_MS, GREY_HEIGHT, GREY_WIDTH, greyPicture, takePicture, type WatchedPrint } from '../printWatch';

const PASS_EVERY_MS = 6_000;

/** A camera-like JPEG: a gradient of its own hue with a light block standing in for a print. */
async function cameraJpeg(width: number, height: number, hue: number): Promise<Uint8Array> {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d')!;
  const gradient = context.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, `hsl(${hue % 360} 60% 25%)`);
  gradient.addColorStop(1, `hsl(${(hue + 120) % 360} 60% 65%)`);
  context.fillStyle = gradient;
  context.fillRect(0, 0, width, height);
  context.fillStyle = '#dddddd';
  context.fillRect(width * 0.4, height * 0.3, width * 0.2, height * 0.5);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.85 });
  return new Uint8Array(await blob.arrayBuffer());
}

/** The grey picture of a JPEG black on its left half and white on its right. */
async function halvesGrey(): Promise<number[]> {
  const canvas = new OffscreenCanvas(640, 360);
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#000000';
  context.fillRect(0, 0, 320, 360);
  context.fillStyle = '#ffffff';
  context.fillRect(320, 0, 320, 360);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
  return [...(await greyPicture(new Uint8Array(await blob.arrayBuffer())))];
}

/** One full-size read of a picture through a canvas: decoded, drawn and its pixels taken. */
async function canvasRead(jpeg: Uint8Array, width: number, height: number): Promise<void> {
  const bitmap = await createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>]));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true })!;
  context.drawImage(bitmap, 0, 0);
  context.getImageData(0, 0, width, height);
  bitmap.close();
}

/**
 * `runs` watch passes over `count` printers' pictures of `width` × `height`, each printer with a
 * minute of kept pictures, beside one canvas read; `alerts`: how many the last pass would tell.
 */
async function watchPassTimes(count: number, runs: number, width: number, height: number) {
  const pictures = await Promise.all(Array.from({ length: count }, (_, at) => cameraJpeg(width, height, at * 37)));
  // A minute ago: the same picture, or (every other printer) a black one.
  const before = await Promise.all(pictures.map((jpeg, at) => (at % 2 === 0 ? greyPicture(jpeg) : Promise.resolve(new Uint8Array(GREY_WIDTH * GREY_HEIGHT)))));
  const pass: number[] = [];
  const read: number[] = [];
  let alerts = 0;
  for (let run = 0; run < runs; run++) {
    const now = COMPARED_AGE_MS + PASS_EVERY_MS;
    const watched: WatchedPrint[] = before.map((grey) => ({ pictures: Array.from({ length: 11 }, (_, at) => ({ at: at * PASS_EVERY_MS, grey })), alertedAt: null }));
    const started = performance.now();
    const greys = await Promise.all(pictures.map(greyPicture));
    alerts = greys.filter((grey, at) => takePicture(watched[at]!, grey, now)).length;
    pass.push(performance.now() - started);
    const reading = performance.now();
    await canvasRead(pictures[0]!, width, height);
    read.push(performance.now() - reading);
  }
  return { pass, read, alerts };
}

Object.assign(window, { watchChecks: { halvesGrey, watchPassTimes } });
