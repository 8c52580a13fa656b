// Sliced files on their model pages in the real window: the 20 mm cube, sliced by slice_model through
// the command harness, drawn layer by layer in place of its picture with its print facts, and a
// sliced 3MF project around the cube with its 3D view, its plates' layers and its plates with the
// slicer's pictures.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { startHarness } from '../harness/harness.mjs';
import { importPage, libraryHome } from '../harness/page.mjs';
import { stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { bedEdge as accentLine, cropPixels, litModel, share } from '../support/pixels.mjs';
import { slicedCube } from '../support/slicedFiles.mjs';
import { cubeStl, writeSlicerSettings } from '../support/slicing.mjs';
import { closeModelPage, modelPageParts, openModelCard, windowSize } from './controls.mjs';
import { startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const HOSTILE_NAME = '<img src=x onerror=alert(1)>';

/** The cube sliced by slice_model with the MK3S presets into the library of `home` (libraryHome's); answers the G-code's bytes. */
async function sliceCubeInLibrary({ env, library, work }) {
  writeSlicerSettings(env);
  const stl = join(work, 'cube.stl');
  writeFileSync(stl, cubeStl());
  const harness = startHarness({ env, dialogs: [[stl]] });
  try {
    const [picked] = (await harness.call('models_pick')).ok;
    const model = (await harness.call('model_import', { source: picked.source, entry: null })).ok;
    const answer = await harness.call('slice_model', { model: { sha256: model.sha256, ext: model.ext, name: 'cube.stl' } });
    assert.ok(answer.ok, JSON.stringify(answer));
    return readFileSync(join(library, 'blobs', `${answer.ok.sha256}.${answer.ok.ext}`));
  } finally {
    await harness.close();
  }
}

describe('sliced files on their model pages in the real window', () => {
  let desktop;

  before(async () => {
    const { cubeProject } = await importPage('printing/testing/slicedFixtures.ts');
    const home = libraryHome(DEVICE);
    const { env, library, work } = home;
    const gcode = await sliceCubeInLibrary(home);
    const { model3mf } = slicedCube(join(work, 'model'));
    writeMarker(library, 'e2e-sliced');
    const models = [
      ['gcode', 'Cube', 'cube.gcode', gcode],
      ['project', 'Cube project', 'cube.gcode.3mf', Buffer.from(cubeProject(gcode, model3mf))],
    ];
    models.forEach(([id, displayName, name, bytes], order) => {
      writeRecord(library, 'item', id, { displayName, ...writeBlob(library, name, bytes), importedAt: new Date(Date.UTC(2025, 2, 5) + order * 60_000).toISOString(), category: 'Functional', tags: [] }, stampOf(DEVICE, 1));
    });
    desktop = await startDesktop({ env });
    await theme('dark');
    await windowSize(desktop, 1280, 820);
    mkdirSync(screenshots, { recursive: true });
  });
  after(() => desktop?.close());

  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30000 });
  async function theme(mode) {
    await desktop.executeScript((chosen) => localStorage.setItem('cn_theme_mode', chosen), mode);
    await desktop.navigate(await desktop.url());
    await until(`the ${mode} theme`, (chosen) => document.documentElement.dataset.theme === chosen, mode);
  }
  const openCard = (name) => openModelCard(desktop, name);
  const closePage = () => closeModelPage(desktop);
  const layerLabel = (scope) => until('the layer label', (selector) => document.querySelector(`${selector} [data-testid="layer-label"]`)?.textContent, scope);
  /** The rows of the print facts: [label, value]. */
  const facts = () =>
    until('the print facts', () => {
      const list = document.querySelector('[data-testid="gcode-facts"]');
      return list && [...list.querySelectorAll('dt')].map((term) => [term.textContent, term.nextElementSibling.textContent]);
    });
  const canvasRect = () =>
    desktop.executeScript((canvas) => {
      const { x, y, width, height } = document.querySelector(canvas).getBoundingClientRect();
      return { x, y, width, height };
    }, modelPageParts.layerCanvas);
  /** Waits until the drawings wholly in view show again after a change of size. */
  const drawnAgain = async () => {
    const visible = (selector) =>
      desktop.executeScript((found) => {
        const element = document.querySelector(found);
        if (!element) return null;
        const { x, y, width, height } = element.getBoundingClientRect();
        return y >= 0 && y + height <= innerHeight ? { x, y, width, height } : null;
      }, selector);
    for (const [selector, drawn] of [['[data-testid="model-viewer"] canvas', litModel], ['[data-testid="layer-canvas"]', accentLine]]) {
      if ((await visible(selector)) === null) continue;
      await waitFor(async () => share(cropPixels(await desktop.screenshot(), await visible(selector)), drawn) > 0.0005, { message: `${selector} drawn again` });
    }
  };
  /** Screenshots in both window sizes, with `scrolled` (a selector) scrolled to the panel's top. */
  const shots = async (name, scrolled = null) => {
    // The panel alone scrolls, as under the wheel (scrollIntoView would shift the clipped main area too).
    const scroll = () =>
      scrolled &&
      desktop.executeScript((selector) => {
        const panel = document.querySelector('[data-testid="detail-panel"]');
        panel.scrollTop += document.querySelector(selector).getBoundingClientRect().top - panel.getBoundingClientRect().top - 16;
      }, scrolled);
    for (const [width, height] of [[1280, 820], [900, 600]]) {
      await windowSize(desktop, width, height);
      await scroll();
      await drawnAgain();
      await desktop.screenshot(join(screenshots, `${name}-${width}x${height}-${await currentTheme()}.png`));
    }
    await windowSize(desktop, 1280, 820);
  };
  const currentTheme = () => desktop.executeScript(() => document.documentElement.dataset.theme);

  it('draws the cube’s G-code layer by layer where its picture was, with its print facts', async () => {
    await openCard('Cube');
    const placement = await until('the preview in the main area', () => {
      const preview = document.querySelector('[data-testid="detail"] [data-testid="layer-preview"]');
      const panel = document.querySelector('[data-testid="detail-panel"]');
      return preview && { inPanel: panel.contains(preview), viewer: document.querySelector('[data-testid="model-viewer"]') !== null, width: preview.getBoundingClientRect().width };
    });
    assert.deepEqual([placement.inPanel, placement.viewer], [false, false]);
    assert.ok(placement.width > 600, `the preview is ${placement.width} pixels wide`);
    assert.equal(await layerLabel('[data-testid="detail"]'), 'Layer 100 of 100 · Z 20.00 mm');
    assert.deepEqual(await facts(), [
      ['Print time', '28m'],
      ['Filament', '3.7 g · 1.25 m'],
      ['Material', 'PLA'],
      ['Layer height', '0.2 mm'],
      ['Infill', '15%'],
      ['Supports', 'Off'],
      ['Sliced with', 'PrusaSlicer'],
    ]);
    const top = await waitFor(async () => {
      const pixels = cropPixels(await desktop.screenshot(), await canvasRect());
      return share(pixels, accentLine) > 0.001 && pixels;
    }, { message: 'the top layer in the accent colour' });
    assert.ok(share(top, accentLine) > 0.001, `the top layer covers ${share(top, accentLine)} of the canvas`);
    await shots('sliced-gcode');
    await desktop.type(await desktop.find(modelPageParts.layerSlider), '\uE011');
    await until('the first layer', () => document.querySelector('[data-testid="layer-label"]')?.textContent === 'Layer 1 of 100 · Z 0.20 mm');
    const first = await waitFor(async () => {
      const pixels = cropPixels(await desktop.screenshot(), await canvasRect());
      return share(pixels, accentLine) > 0.001 && pixels;
    }, { message: 'the first layer in the accent colour' });
    assert.ok(share(first, accentLine) > 0.001);
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label')), 'Cube', 'the arrow keys of the slider stay on the page');
    await closePage();
  });

  it('shows the project’s 3D view, its first plate’s facts, its plates’ layers and its plates with the hostile name as text', async () => {
    await openCard('Cube project');
    const info = await until('the format row', () => {
      const term = [...document.querySelectorAll('[data-testid="detail-info"] dt')].find((found) => found.textContent === 'Format');
      return term?.nextElementSibling.textContent;
    });
    assert.equal(info, '3MF, sliced project');
    await until('the 3D view drawn', () => document.querySelector('[data-testid="model-viewer"]')?.dataset.state === 'ready');
    const rows = Object.fromEntries(await facts());
    assert.deepEqual([rows['Print time'], rows.Material, rows['Sliced with']], ['28m', 'PLA', 'Bambu Studio']);
    const layers = await until('the plates of the layers', () => {
      const preview = document.querySelector('[data-testid="detail-panel"] [data-testid="layer-preview"]');
      const buttons = preview && [...preview.querySelectorAll('[role="group"][aria-label="Plate to show"] button')];
      const summary = preview && [...preview.querySelectorAll('p')].find((line) => line.textContent.startsWith('This plate: '));
      return buttons?.length && summary && preview.querySelector('[data-testid="layer-canvas"]') && { buttons: buttons.map((button) => [button.dataset.testid, button.textContent, button.getAttribute('aria-pressed')]), summary: summary.textContent };
    });
    assert.deepEqual(layers, {
      buttons: [['layer-plate-1', HOSTILE_NAME, 'true'], ['layer-plate-2', 'Plate 2', 'false']],
      summary: 'This plate: 28m · 3.7 g · PLA',
    });
    const plates = await until('the plates', () => {
      const section = document.querySelector('[data-testid="detail-plates"]');
      const pictures = section && [...section.querySelectorAll('img')];
      return pictures?.length === 2 && pictures.every((picture) => picture.complete && picture.naturalWidth === 16) && {
        heading: section.querySelector('h3').textContent,
        pictures: pictures.map((picture) => picture.alt),
        third: section.querySelector('[data-testid="detail-plate-3"]').textContent,
        name: section.querySelector('[data-testid="detail-plate-1"] [title]').textContent,
        planted: document.querySelectorAll('img[src="x"]').length,
      };
    });
    assert.deepEqual(plates, {
      heading: 'Plates · 3',
      pictures: [`The slicer's picture of ${HOSTILE_NAME}`, "The slicer's picture of Plate 2"],
      third: 'No picturePlate 3Spare cube',
      name: HOSTILE_NAME,
      planted: 0,
    });
    await shots('sliced-project-layers', '[data-testid="detail-panel"] [data-testid="layer-preview"]');
    await shots('sliced-project-plates', '[data-testid="detail-plates"]');
    await desktop.executeScript(() => document.querySelector('[data-testid="layer-plate-2"]').click());
    await until('plate 2 shown', () => document.querySelector('[data-testid="layer-plate-2"]')?.getAttribute('aria-pressed') === 'true' && document.querySelector('[data-testid="detail-panel"] [data-testid="layer-canvas"]') !== null);
    assert.equal(await layerLabel('[data-testid="detail-panel"]'), 'Layer 100 of 100 · Z 20.00 mm');
    await closePage();
  });

  it('draws both pages in the light theme too', async () => {
    await theme('light');
    await openCard('Cube');
    await layerLabel('[data-testid="detail"]');
    await facts();
    await shots('sliced-gcode');
    await closePage();
    await openCard('Cube project');
    await until('the plates', () => document.querySelectorAll('[data-testid="detail-plates"] img').length === 2);
    await until('the 3D view drawn', () => document.querySelector('[data-testid="model-viewer"]')?.dataset.state === 'ready');
    await until('the layers', () => document.querySelector('[data-testid="detail-panel"] [data-testid="layer-canvas"]') !== null);
    await shots('sliced-project-layers', '[data-testid="detail-panel"] [data-testid="layer-preview"]');
    await shots('sliced-project-plates', '[data-testid="detail-plates"]');
    await closePage();
  });
});
