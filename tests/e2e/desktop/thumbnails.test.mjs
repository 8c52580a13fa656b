// Model pictures in the real window: drawn once into the library folder's thumbs/, shown on every
// card of each view, read from thumbs/ by a second computer, and drawn without writing read-only.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { jpegSize } from '../support/jpeg.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeRecord } from '../support/libraryFolder.mjs';
import { boxTriangles, stlOf } from '../support/shapeModels.mjs';
import { cubeStl } from '../support/slicing.mjs';
import { pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');

const TETRAHEDRON_OBJ = 'v 0 0 0\nv 30 0 0\nv 0 30 0\nv 0 0 30\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n';

/** Three drawable models of different shapes (two unmeasured), and a G-code file. */
function writeLibrary(library, minReaderVersion = 1) {
  writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-thumbs', minReaderVersion }));
  const item = (id, blob, fields = {}) =>
    writeRecord(library, 'item', id, { importedAt: daysAgo(1), category: 'Uncategorized', tags: [], displayName: id, ...blob, ...fields }, stampOf(DEVICE));
  item('Cube', writeBlob(library, 'cube.stl', cubeStl(20)));
  item('Slab', writeBlob(library, 'slab.stl', cubeStl(40)));
  item('Tetrahedron', writeBlob(library, 'tetra.obj', TETRAHEDRON_OBJ), { measurements: { triangles: 4, size: [30, 30, 30], volume: 4500 } });
  item('Print', writeBlob(library, 'print.gcode', 'G1 X1 Y1\n'));
  return ['Cube', 'Slab', 'Tetrahedron'];
}

const thumbsOf = (library) => {
  try {
    return readdirSync(join(library, 'thumbs')).sort();
  } catch {
    return [];
  }
};

async function openWindow(library, env = freshHome()) {
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
  const desktop = await startDesktop({ env });
  await windowSize(desktop, 1280, 820);
  return desktop;
}

/** Each card of the kind by its name: whether it holds a picture and whether it shows the placeholder. */
const cardPictures = (desktop, testId) =>
  desktop.executeScript(
    (id) =>
      Object.fromEntries(
        [...document.querySelectorAll(`[data-testid="${id}"]`)].map((card) => [
          card.textContent.match(/Cube|Slab|Tetrahedron|Print/)?.[0],
          [card.querySelector('img') !== null, card.querySelector('[data-testid="model-placeholder"]') !== null],
        ]),
      ),
    testId,
  );

const allPictured = (desktop, testId, drawn) =>
  waitFor(
    async () => {
      const cards = await cardPictures(desktop, testId);
      return drawn.every((name) => cards[name]?.[0] && !cards[name][1]) && cards.Print?.[1] && !cards.Print[0] ? cards : null;
    },
    { timeoutMs: 60000, message: `pictures on the ${testId}s` },
  );

/** The pictures of a dialog's models by name, as `cardPictures` gives them, once `ready` holds. */
const dialogPictures = (desktop, testId, rowSelector, ready) =>
  waitFor(
    () =>
      desktop.executeScript(
        (dialog, rows, check) => {
          const shown = document.querySelector(`[data-testid="${dialog}"]`);
          if (!shown?.textContent.includes(check)) return null;
          const pictures = [...shown.querySelectorAll(rows)].map((row) => [
            row.textContent.match(/Cube|Slab|Tetrahedron|Print/)?.[0],
            [row.querySelector('img') !== null, row.querySelector('[data-testid="model-placeholder"]') !== null],
          ]);
          // A picture still being looked up shows the placeholder; wait until each has its answer.
          return pictures.length > 0 && !shown.querySelector('[data-looking]') ? Object.fromEntries(pictures) : null;
        },
        testId,
        rowSelector,
        ready,
      ),
    { timeoutMs: 30000, message: `the ${testId} dialog's pictures` },
  );

/** Each drawable model with a picture and no placeholder, the G-code model with its placeholder only. */
function assertPictured(pictures) {
  for (const [name, [picture, placeholder]] of Object.entries(pictures)) assert.deepEqual([name, picture, placeholder], [name, name !== 'Print', name === 'Print']);
}

async function showView(desktop, mode, testId, drawn) {
  await desktop.executeScript((value) => localStorage.setItem('cn_view', value), mode);
  await desktop.navigate(await desktop.url());
  await allPictured(desktop, testId, drawn);
}

describe('model pictures in the real window', () => {
  let desktop;
  let env;
  let library;
  let drawn;
  before(async () => {
    env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    drawn = writeLibrary(library);
    desktop = await openWindow(library, env);
  });
  after(() => desktop?.close());

  it('draws each drawable model once into thumbs/ as a 480 × 360 JPEG and measures the unmeasured', async () => {
    await allPictured(desktop, 'model-card', drawn);
    const hashes = drawn.map((id) => readRecord(library, 'items', id).sha256);
    await waitFor(() => thumbsOf(library).length === 3, { message: 'three pictures in thumbs/' });
    assert.deepEqual(thumbsOf(library), hashes.map((sha) => `${sha}.jpg`).sort());
    for (const name of thumbsOf(library)) assert.deepEqual(jpegSize(readFileSync(join(library, 'thumbs', name))), [480, 360]);
    await waitFor(() => readRecord(library, 'items', 'Cube').measurements, { message: 'the cube measured' });
    assert.deepEqual(readRecord(library, 'items', 'Cube').measurements.size, [20, 20, 20]);
    assert.equal(readRecord(library, 'items', 'Print').measurements, undefined);
    mkdirSync(screenshots, { recursive: true });
    await desktop.screenshot(join(screenshots, 'thumbnails-grid.png'));
  });

  it('shows the pictures in the list and the showcase too', async () => {
    await showView(desktop, 'list', 'model-row', drawn);
    await showView(desktop, 'showcase', 'showcase-card', drawn);
    await desktop.screenshot(join(screenshots, 'thumbnails-showcase.png'));
    await showView(desktop, 'grid', 'model-card', drawn);
  });

  it('shows the pictures in Surprise Me and in the wizard’s results, in both themes at both sizes', async () => {
    const shoot = (name, width, height, theme) => desktop.screenshot(join(screenshots, `thumbnails-${name}-${width}x${height}-${theme}.png`));
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await allPictured(desktop, 'model-card', drawn);
      for (const [width, height] of [
        [1280, 820],
        [900, 600],
      ]) {
        await windowSize(desktop, width, height);
        await pressButton(desktop, 'Surprise Me');
        // Picked at random: again until a drawable model is shown, after checking the G-code one.
        let pick = await dialogPictures(desktop, 'surprise', 'div:has(> [data-testid="surprise-name"])', "Today's pick");
        for (let tries = 0; 'Print' in pick && tries < 30; tries += 1) {
          assertPictured(pick);
          await pressButton(desktop, 'Pick Again', '[data-testid="surprise"]');
          await waitFor(() => desktop.executeScript(() => !document.querySelector('[data-testid="surprise"]')?.textContent.includes("Today's pick")), {
            message: 'a new shuffle',
          });
          pick = await dialogPictures(desktop, 'surprise', 'div:has(> [data-testid="surprise-name"])', "Today's pick");
        }
        assert.equal(Object.keys(pick).length, 1);
        assertPictured(pick);
        await shoot('surprise', width, height, theme);
        await pressButton(desktop, 'Close', '[data-testid="surprise"]');

        await pressButton(desktop, 'What Should I Print?');
        await desktop.executeScript(() => document.querySelector('[data-testid="mood-surprise"]').click());
        await pressButton(desktop, 'Next', '[data-testid="wizard"]');
        await desktop.executeScript(() => document.querySelector('[data-testid="wizard-find"]').click());
        const results = await dialogPictures(desktop, 'wizard', '[data-testid="wizard-result"]', '');
        assert.deepEqual(Object.keys(results).sort(), [...drawn, 'Print'].sort());
        assertPictured(results);
        await shoot('wizard', width, height, theme);
        await pressButton(desktop, 'Close', '[data-testid="wizard"]');
      }
    }
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await windowSize(desktop, 1280, 820);
  });

  it('shows a second computer the stored pictures before the model files have arrived', async () => {
    await desktop.close();
    desktop = null;
    rmSync(join(library, 'blobs'), { recursive: true });
    mkdirSync(join(library, 'blobs'));
    const before = thumbsOf(library);
    desktop = await openWindow(library);
    await allPictured(desktop, 'model-card', drawn);
    assert.deepEqual(thumbsOf(library), before);
  });
});

describe('model pictures of a read-only library', () => {
  it('draws and shows them, writing nothing into thumbs/', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    const drawn = writeLibrary(library, 2);
    const desktop = await openWindow(library, env);
    try {
      await allPictured(desktop, 'model-card', drawn);
      assert.deepEqual(thumbsOf(library), []);
    } finally {
      await desktop.close();
    }
  });
});

describe('the picture of a model larger than one raw answer part', () => {
  it('is drawn from the parts the model worker fetches, none of them by the page', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-large-thumb', minReaderVersion: 1 }));
    // 130 × 130 boxes: 202,800 triangles, about 10 MB, so three parts of 4 MiB.
    const boxes = [];
    for (let x = 0; x < 130; x += 1)
      for (let y = 0; y < 130; y += 1) boxes.push(...boxTriangles(1, 1, 1 + ((x * y) % 7)).map((triangle) => triangle.map(([a, b, c]) => [a + 2 * x, b + 2 * y, c])));
    const bytes = stlOf(boxes);
    const blob = writeBlob(library, 'boxes.stl', bytes);
    writeRecord(library, 'item', 'Boxes', { importedAt: daysAgo(1), category: 'Uncategorized', tags: [], displayName: 'Boxes', ...blob }, stampOf(DEVICE));
    const desktop = await openWindow(library, env);
    // The page's own fetches past a raw answer's first part.
    const laterPartsOnPage = () =>
      desktop.executeScript(() => performance.getEntriesByType('resource').filter((entry) => /[?]part=[1-9]/.test(entry.name)).length);
    try {
      await waitFor(() => thumbsOf(library).includes(`${blob.sha256}.jpg`), { timeoutMs: 60000, message: 'the large model drawn' });
      assert.deepEqual(jpegSize(readFileSync(join(library, 'thumbs', `${blob.sha256}.jpg`))), [480, 360]);
      await waitFor(() => readRecord(library, 'items', 'Boxes').measurements, { message: 'the large model measured' });
      assert.equal(readRecord(library, 'items', 'Boxes').measurements.triangles, boxes.length);
      assert.equal(await laterPartsOnPage(), 0);
      // The same file read on the page comes in parts the page does see.
      const read = await desktop.executeAsyncScript(
        (path) => window.__CORVANTILE_INTERNALS__.invoke('library_read_bytes', { path }).then((answer) => answer.length),
        `blobs/${blob.sha256}.stl`,
      );
      assert.equal(read, bytes.length);
      assert.equal(await laterPartsOnPage(), 2);
    } finally {
      await desktop.close();
    }
  });
});
