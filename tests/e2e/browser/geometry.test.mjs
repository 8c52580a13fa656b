// The geometry pipeline in chromium with its real workers: a test page built from the page's own
// modules (`vite build --mode checks`) loads every form of the L bracket, STEP included, with the
// engine's files from build/occt/, draws a model's picture with WebGL and takes the bracket's shape
// fingerprint in the model worker; and the built page itself ships the STEP worker and engine.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { buildChecksPage, importPage } from '../harness/page.mjs';
import { jpegSize } from '../support/jpeg.mjs';
import { distFolder, startBrowser } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const bracket = { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 };

describe('model geometry in a browser', () => {
  let browser;
  let page;
  let checksFolder;
  before(async () => {
    checksFolder = mkdtempSync(join(tmpdir(), 'corvantile-checks-'));
    await buildChecksPage(checksFolder);
    browser = await startBrowser({ mounts: { '/': checksFolder, '/occt/': join(root, 'build', 'occt') }, path: '/geometry-checks.html' });
    page = browser.page;
    await page.waitForFunction(() => window.geometryChecks && window.pictureChecks);
  });
  after(async () => {
    await browser?.close();
    rmSync(checksFolder, { recursive: true, force: true });
  });

  it('gives every form of the bracket its measurements and places it on the floor', async () => {
    const names = await page.evaluate(() => window.geometryChecks.names);
    assert.equal(names.length, 9);
    for (const name of names) {
      const loaded = await page.evaluate((form) => window.geometryChecks.load(form), name);
      assert.deepEqual(loaded, { measurements: bracket, corners: 60, box: [-20, 0, -15, 20, 5, 15] }, name);
    }
    assert.ok(browser.requests.includes('/occt/occt-import-js.wasm'), 'the STEP engine came from occt/');
    assert.deepEqual(browser.errors, []);
  });

  it('stores a 20 mm cube’s picture as thumbs/<sha256>.jpg, a 480 × 360 JPEG with the cube at its centre', async () => {
    const picture = await page.evaluate(() => window.pictureChecks.cubePicture());
    assert.equal(picture.shown, true);
    assert.deepEqual(picture.thumbs, [`thumbs/${picture.sha256}.jpg`]);
    assert.deepEqual(jpegSize(Buffer.from(picture.jpeg)), [480, 360]);
    // The background is 0x0D0D18; JPEG leaves a few steps either way.
    const [r, g, b] = picture.centre;
    assert.ok(Math.abs(r - 0x0d) + Math.abs(g - 0x0d) + Math.abs(b - 0x18) > 24, `the centre pixel ${picture.centre} is the background`);
  });

  it('takes the bracket’s fingerprint in the model worker as node does', async () => {
    const { shapeFingerprint, bracketTriangles } = await importPage('viewer/shapeFingerprint.ts', 'viewer/testing/bracket.ts');
    assert.deepEqual(await page.evaluate(() => window.pictureChecks.bracketFingerprint()), shapeFingerprint(bracketTriangles));
  });

  it('keeps animation frames coming while a 1,000,000-triangle STL loads', async () => {
    const seen = await page.evaluate(() => window.geometryChecks.framesWhileLoading(1_000_000));
    assert.equal(seen.triangles, 1_000_000);
    assert.ok(seen.frames >= 3, `only ${seen.frames} frames in ${seen.loadMs} ms`);
    assert.ok(seen.longestGapMs < seen.loadMs / 2, `a frame waited ${seen.longestGapMs} ms of a ${seen.loadMs} ms load`);
  });
});

describe('the built page as the browser edition', () => {
  let browser;
  before(async () => {
    browser = await startBrowser({ mounts: { '/': distFolder }, path: '/' });
  });
  after(() => browser?.close());

  it('reads the STEP bracket with the worker and engine files it ships', async () => {
    const { bracketStep } = await importPage('viewer/testing/bracket.ts');
    const answer = await browser.page.evaluate(
      (bytes) =>
        new Promise((resolve, reject) => {
          const worker = new Worker(new URL('step-worker.js', document.baseURI));
          worker.onmessage = ({ data }) => resolve({ ...data, triangles: data.meshes?.reduce((sum, mesh) => sum + mesh.index.length / 3, 0) });
          worker.onerror = (event) => reject(event.message || 'the STEP worker failed');
          const params = { linearUnit: 'millimeter', linearDeflectionType: 'bounding_box_ratio', linearDeflection: 0.001, angularDeflection: 0.5 };
          worker.postMessage({ id: 1, engine: new URL('occt/', document.baseURI).href, bytes: new Uint8Array(bytes), params });
        }),
      [...bracketStep()],
    );
    assert.equal(answer.ok, true);
    assert.equal(answer.triangles, 20);
    assert.ok(browser.requests.includes('/occt/occt-import-js.js'));
  });
});
