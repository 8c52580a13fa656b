// Checks of the test page (`vite build --mode checks`) for model pictures and shape fingerprints,
// run by chromium with the real model worker and WebGL; bench/shapes.mjs takes its figures here too.

import { createStore, setMany } from 'idb-keyval';

import { ITEM, itemView } from '../../records/itemView';
import { testItem } from '../../records/testing/testItems';
import { MemoryFiles, thumbPath } from '../../store/files';
import { openTestLibrary } from '../../store/testing/testLibrary';
import { readShapeFingerprint } from '../modelGeometry';
import { shapeFingerprint } from '../shapeFingerprint';
import { fingerprintLibrary, indexedDbCache, SHAPE_KEY_PREFIX } from '../shapes';
import { readStlTriangles, writeBinaryStl } from '../stl';
import { ThumbnailCache } from '../thumbnailCache';
import { bracketBinaryStl } from './bracket';
import { box, triangleRows } from './shapes';

async function sha256Of(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** The picture's pixel at its centre, as red, green and blue. */
async function centrePixel(jpeg: Uint8Array): Promise<number[]> {
  const image = await createImageBitmap(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
  const canvas = new OffscreenCanvas(image.width, image.height);
  const context = canvas.getContext('2d')!;
  context.drawImage(image, 0, 0);
  return [...context.getImageData(Math.floor(image.width / 2), Math.floor(image.height / 2), 1, 1).data.slice(0, 3)];
}

/** Draws a 20 mm cube's picture through a library's picture cache; answers where it landed and its bytes. */
async function cubePicture() {
  const files = new MemoryFiles();
  const { store } = await openTestLibrary(files);
  const stl = writeBinaryStl(box([0, 0, 0], [20, 20, 20]));
  const sha256 = await sha256Of(stl);
  const record = await store.put(ITEM, 'cube', { displayName: 'Cube', originalFilename: 'cube.stl', sha256, ext: 'stl', byteCount: stl.byteLength });
  const cache = new ThumbnailCache({ store, source: () => ({ readModel: () => Promise.resolve(stl.slice()), mayRead: () => true }) });
  const url = await cache.url(itemView(record));
  const jpeg = (await files.readBytes(thumbPath(sha256))) ?? new Uint8Array();
  cache.dispose();
  return {
    shown: url !== null,
    sha256,
    thumbs: [...files.files.keys()].filter((path) => path.startsWith('thumbs/')),
    jpeg: [...jpeg],
    centre: jpeg.byteLength > 0 ? await centrePixel(jpeg) : null,
  };
}

/** The bracket's fingerprint as the model worker takes it from its STL. */
const bracketFingerprint = () => readShapeFingerprint(bracketBinaryStl(), 'stl');

/** Milliseconds from a binary STL of `count` triangles to its fingerprint through the model worker, beside the STL reader alone on the page. */
async function fingerprintTimes(count: number, runs: number) {
  const bytes = writeBinaryStl(triangleRows(count));
  const worker: number[] = [];
  const reader: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    let started = performance.now();
    readStlTriangles(bytes);
    reader.push(performance.now() - started);
    const copy = bytes.slice();
    started = performance.now();
    await readShapeFingerprint(copy, 'stl');
    worker.push(performance.now() - started);
  }
  return { bytes: bytes.byteLength, worker, reader };
}

/**
 * Stores `count` fingerprints in the finder's IndexedDB cache: the origin's storage growth, the
 * same entries' size in local storage (two bytes a unit), and a search over them that reads no file.
 */
async function cacheFigures(count: number) {
  const database = `shape-figures-${count}`;
  const print = JSON.stringify(shapeFingerprint(box([0, 0, 0], [20, 20, 20])));
  const sha256 = (at: number) => at.toString(16).padStart(64, '0');
  const entries: [string, string][] = Array.from({ length: count }, (_, at) => [SHAPE_KEY_PREFIX + sha256(at), print]);
  const before = (await navigator.storage.estimate()).usage ?? 0;
  await setMany(entries, createStore(database, 'fingerprints'));
  const after = (await navigator.storage.estimate()).usage ?? 0;
  const items = Array.from({ length: count }, (_, at) => testItem({ sha256: sha256(at) }));
  let reads = 0;
  const readModel = () => {
    reads += 1;
    return Promise.resolve(null);
  };
  const parts = { cache: indexedDbCache(database), fingerprint: readShapeFingerprint, pause: () => Promise.resolve() };
  const started = performance.now();
  const found = await fingerprintLibrary(items, () => true, readModel, () => undefined, parts);
  return {
    indexedDbBytes: after - before,
    localStorageBytes: entries.reduce((sum, [key, value]) => sum + 2 * (key.length + value.length), 0),
    searchMs: performance.now() - started,
    reads,
    found: found.fingerprints.size,
  };
}

Object.assign(window, { pictureChecks: { cubePicture, bracketFingerprint, fingerprintTimes, cacheFigures } });
