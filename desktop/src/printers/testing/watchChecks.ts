// Checks of the test page (`vite build --mode checks`) for the print watch's pictures, run by
// chromium on pictures it makes as JPEGs, on the page's thread and in the print watch's workers;
// bench/monitor.mjs takes its watch figures here.

import { greyPictureWorkers } from '../greyPictureWorkers';
import { COMPARED_AGE_MS, GREY_HEIGHT, GREY_WIDTH, greyPicture, takePicture, type GreyPicture, type WatchedPrint } from '../printWatch';

const PASS_EVERY_MS = 6_000;

/** Where a picture is shrunk: on the page's thread, or in the print watch's workers as the program does. */
type Where = 'page' | 'workers';
const inWorkers = greyPictureWorkers();
const shrinking: Record<Where, (bytes: Uint8Array) => Promise<GreyPicture>> = { page: greyPicture, workers: inWorkers };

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
async function halvesGrey(where: Where = 'page'): Promise<number[]> {
  const canvas = new OffscreenCanvas(640, 360);
  const context = canvas.getContext('2d')!;
  context.fillStyle = '#000000';
  context.fillRect(0, 0, 320, 360);
  context.fillStyle = '#ffffff';
  context.fillRect(320, 0, 320, 360);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
  return [...(await shrinking[where](new Uint8Array(await blob.arrayBuffer())))];
}

/** What shrinking bytes that are no picture in the workers ends with: its failure's text, or "shrunk". */
async function unreadableInWorkers(): Promise<string> {
  return inWorkers(new TextEncoder().encode('no picture')).then(
    () => 'shrunk',
    (error: unknown) => (error instanceof Error ? error.message : String(error)),
  );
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

let pass: { pictures: Uint8Array[]; before: GreyPicture[] } | null = null;

/** Makes `count` printers' pictures of `width` × `height`; a minute before, every other one was black. */
async function preparePass(count: number, width: number, height: number): Promise<void> {
  const pictures = await Promise.all(Array.from({ length: count }, (_, at) => cameraJpeg(width, height, at * 37)));
  const before = await Promise.all(pictures.map((jpeg, at) => (at % 2 === 0 ? greyPicture(jpeg) : Promise.resolve(new Uint8Array(GREY_WIDTH * GREY_HEIGHT)))));
  pass = { pictures, before };
}

/** Resolves in a task of its own, as a camera answer arrives. */
const nextTask = () =>
  new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(0);
  });

/**
 * One watch pass over the prepared printers, each with a minute of kept pictures: its time and how
 * many it tells. `oneByOne` asks each picture a task after the one before, else all at once.
 */
async function onePass(where: Where, oneByOne = false): Promise<{ ms: number; alerts: number }> {
  const { pictures, before } = pass!;
  const now = COMPARED_AGE_MS + PASS_EVERY_MS;
  const watched: WatchedPrint[] = before.map((grey) => ({ pictures: Array.from({ length: 11 }, (_, at) => ({ at: at * PASS_EVERY_MS, grey })), alertedAt: null }));
  const started = performance.now();
  const asked: Promise<GreyPicture>[] = [];
  for (const jpeg of pictures) {
    asked.push(shrinking[where](jpeg));
    if (oneByOne) await nextTask();
  }
  const greys = await Promise.all(asked);
  const alerts = greys.filter((grey, at) => takePicture(watched[at]!, grey, now)).length;
  return { ms: performance.now() - started, alerts };
}

/** One canvas read of the first prepared picture, in milliseconds. */
async function oneRead(width: number, height: number): Promise<number> {
  const started = performance.now();
  await canvasRead(pass!.pictures[0]!, width, height);
  return performance.now() - started;
}

Object.assign(window, { watchChecks: { halvesGrey, unreadableInWorkers, preparePass, onePass, oneRead } });
