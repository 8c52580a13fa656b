// The 3D view on a model's page in the real window (WebKitGTK, Mesa llvmpipe under Xvfb), over a
// library the test writes: the L bracket as STL and STEP, a damaged STL, two hostile 3MF files (a
// lattice of components and a deep nesting) with a bracket after them, and thirty brackets in a row.
// A card opens the page; the record on disk, the page's texts and the drawn pixels are checked.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { importPage, writeSettings } from '../harness/page.mjs';
import { readRecord, stampOf, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { bedEdge, cropPixels, difference, litModel, share } from '../support/pixels.mjs';
import { chooseBed as chooseBedIn, closeModelPage, dragAcross, openModelCard, pressButton } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const STAMP = stampOf(DEVICE, 1);
const ROWS = 30;
const bracket = { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 };
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');

/** A model of the library: its blob and its record, added `order` minutes after the first. */
function addModel(library, id, name, bytes, order) {
  const file = writeBlob(library, name, bytes);
  writeRecord(library, 'item', id, {
    displayName: id === 'bracket' ? 'Bracket' : name.replace(/\.\w+$/, ''),
    ...file,
    importedAt: new Date(Date.UTC(2025, 2, 5) + order * 60_000).toISOString(),
    category: 'Functional',
    tags: [],
  }, STAMP);
  return file.sha256;
}

describe('the 3D view on the model page in the real window', () => {
  let desktop;
  let library;
  let firstSha;
  let unreadable;

  before(async () => {
    const page = await importPage('viewer/testing/bracket.ts', 'viewer/stl.ts', 'viewer/modelErrors.ts');
    unreadable = page.MODEL_UNREADABLE;
    const env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    writeMarker(library, 'e2e-3d');
    // Newest first on the grid: the bracket, its STEP twin, the damaged one, then the row.
    firstSha = addModel(library, 'bracket', 'bracket.stl', page.bracketBinaryStl(), 100);
    addModel(library, 'housing', 'Bracket STEP.step', page.bracketStep(), 99);
    addModel(library, 'damaged', 'Damaged bracket.stl', page.damagedBracketStl(), 98);
    // 26 levels of two components each over an empty mesh, and 150,000 nested elements.
    addModel(library, 'lattice', 'Lattice.3mf', page.latticeThreeMf(26), 97);
    addModel(library, 'nested', 'Nested.3mf', page.nestedThreeMf(150_000), 96);
    addModel(library, 'after', 'After them.stl', page.writeBinaryStl(page.bracketTriangles, new TextEncoder().encode('after')), 95);
    for (let i = 1; i <= ROWS; i += 1) {
      const header = new TextEncoder().encode(`row ${i}`);
      addModel(library, `row-${i}`, `Row ${String(i).padStart(2, '0')}.stl`, page.writeBinaryStl(page.bracketTriangles, header), 50 - i);
    }
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env });
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await desktop.navigate(await desktop.url());
    await windowSize(1280, 820);
    await desktop.waitForPage(() => document.documentElement.dataset.theme === 'dark', { message: 'the dark theme' });
    mkdirSync(screenshots, { recursive: true });
  });
  after(() => desktop?.close());

  const windowSize = async (width, height) => {
    execFileSync('xdotool', ['windowsize', '--sync', desktop.windows()[0], String(width), String(height)]);
    await until(`a ${width}×${height} page`, (w, h) => innerWidth === w && innerHeight === h, width, height);
  };
  const until = (message, script, ...args) => waitFor(() => desktop.executeScript(script, ...args), { message, timeoutMs: 30000 });
  const textOf = (selector) => desktop.executeScript((found) => document.querySelector(found)?.textContent ?? null, selector);
  const press = (label, within) => pressButton(desktop, label, within);
  const openCard = (name) => openModelCard(desktop, name);
  const closePage = () => closeModelPage(desktop);
  /** Waits until the view in `scope` draws a model it had not drawn when `markSeen` last ran. */
  const drawn = (scope = '[data-testid="detail"]') =>
    until('a drawn model', (selector) => {
      const view = document.querySelector(`${selector} [data-testid="model-viewer"]`);
      const canvas = view?.querySelector('canvas');
      return view?.dataset.state === 'ready' && canvas && !canvas.dataset.seen;
    }, scope);
  const markSeen = () => desktop.executeScript(() => document.querySelectorAll('canvas').forEach((canvas) => (canvas.dataset.seen = '1')));
  const chooseBed = (id) => chooseBedIn(desktop, id);
  /** The canvas's rectangle above the controls bar. */
  const canvasRect = (scope = '[data-testid="detail"]') =>
    desktop.executeScript((selector) => {
      const view = document.querySelector(`${selector} [data-testid="model-viewer"]`);
      const { x, y, width, height } = view.querySelector('canvas').getBoundingClientRect();
      const bar = view.querySelector('[role="group"]').parentElement.getBoundingClientRect();
      return { x, y, width, height: Math.min(height, bar.top - y) };
    }, scope);
  /** The picture once two captures in a row agree (the camera's glide has settled). */
  const picture = async (scope) => {
    let last = null;
    for (let tries = 0; tries < 60; tries += 1) {
      const now = cropPixels(await desktop.screenshot(), await canvasRect(scope));
      if (last && difference(now, last) < 0.05) return now;
      last = now;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error('the picture did not settle');
  };
  const infoRow = (label) =>
    desktop.executeScript(
      (text) => [...document.querySelectorAll('[data-testid="detail"] dt')].find((term) => term.textContent === text)?.nextElementSibling.textContent ?? null,
      label,
    );

  it('draws the STL lit on its page and keeps its measurements on the record', async () => {
    await openCard('Bracket');
    await drawn();
    await waitFor(() => readRecord(library, 'items', 'bracket').measurements, { message: 'measurements on disk' });
    assert.deepEqual(readRecord(library, 'items', 'bracket').measurements, bracket);
    const first = await picture();
    assert.ok(share(first, litModel) >= 0.02, `the lit model covers ${share(first, litModel)} of the canvas`);
    assert.equal(share(first, bedEdge), 0);
    await desktop.screenshot(join(screenshots, 'model-page-3d-dark.png'));
    await windowSize(900, 600);
    await picture();
    await desktop.screenshot(join(screenshots, 'model-page-3d-900x600-dark.png'));
    await windowSize(1280, 820);
  });

  it('draws the chosen bed with its fit note, and the page opened again keeps it', async () => {
    await chooseBed('prusa-mk4');
    await until('the fit note', () => document.querySelector('[data-testid="bed-fit"]')?.textContent === 'Fits the Prusa MK4.');
    assert.ok(share(await picture(), bedEdge) > 0.0005, 'the bed edge is drawn in the accent colour');
    await closePage();
    await openCard('Bracket');
    await drawn();
    assert.equal(await desktop.executeScript(() => document.querySelector('select[aria-label="Printer bed to show under the model"]').value), 'prusa-mk4');
    assert.ok(share(await picture(), bedEdge) > 0.0005, 'the bed is drawn again');
    await chooseBed('none');
  });

  it('turns with a drag of the real pointer and comes back on "↺ Reset view"', async () => {
    const first = await picture();
    const rect = await canvasRect();
    dragAcross(desktop, rect);
    const dragged = difference(await picture(), first);
    assert.ok(dragged > 1, `the drag changed the picture by ${dragged}`);
    await press('↺ Reset view');
    const reset = difference(await picture(), first);
    assert.ok(reset < 0.5, `the reset left a difference of ${reset}`);
  });

  it('shows full screen with its keys, and Escape leaves full screen only', async () => {
    await press('⛶ Full Screen');
    await drawn('[data-testid="fullscreen"]');
    assert.equal(await textOf('[data-testid="fullscreen"] h2'), 'Bracket');
    const layer = await desktop.find('[data-testid="fullscreen"]');
    await desktop.type(layer, '2');
    await until('Wireframe pressed', () =>
      [...document.querySelectorAll('[data-testid="fullscreen"] button')].find((button) => button.textContent === 'Wireframe')?.getAttribute('aria-pressed') === 'true',
    );
    assert.ok(share(await picture('[data-testid="fullscreen"]'), litModel) > 0, 'the wireframe is drawn');
    await desktop.screenshot(join(screenshots, 'model-page-3d-fullscreen-dark.png'));
    await desktop.type(layer, '\uE00C');
    await until('full screen to end', () => document.querySelector('[data-testid="fullscreen"]') === null);
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label')), 'Bracket');
    await drawn();
  });

  it('fits the bracket to 200 mm, says it is too big for the MINI+, saves it and puts the first file back', async () => {
    await press('⤢ Transform');
    await press('Fit 200 mm');
    await chooseBed('prusa-mini');
    await until('the fit note', () => document.querySelector('[data-testid="bed-fit"]')?.textContent === 'Too big for the Prusa MINI+: 20 mm too wide.');
    await desktop.screenshot(join(screenshots, 'model-page-3d-transform-dark.png'));
    await markSeen();
    await press('Apply & Save');
    await until('the saved note', () => [...document.querySelectorAll('[data-testid="detail"] [role="status"]')].some((note) => note.textContent === 'Saved. Undo under Info puts the earlier file back.'));
    // The page's model is the library's list entry, rebuilt in the frame after the save.
    assert.match(await until('the changed file', () => document.querySelector('[data-testid="file-changed"]')?.textContent), /^ChangedTransformed, .+Undo$/);
    assert.deepEqual(readRecord(library, 'items', 'bracket').measurements.size, [200, 150, 25]);
    await drawn();
    await chooseBed('none');
    await press('Undo', '[data-testid="file-changed"]');
    await until('the row to go', () => document.querySelector('[data-testid="file-changed"]') === null);
    const record = readRecord(library, 'items', 'bracket');
    assert.deepEqual([record.sha256, record.previousFile], [firstSha, null]);
    assert.equal((await infoRow('Dimensions')).replace(/\s/g, ' '), '40 × 30 × 5 mm');
    // The panel stays open after a save: the first Escape closes it, the next one the page.
    await desktop.type(await desktop.find('[data-testid="detail"]'), '\uE00C');
    await until('the panel to close', () => document.querySelector('[aria-label="Transform"]') === null);
    assert.ok(await desktop.executeScript(() => document.querySelector('[data-testid="detail"]') !== null), 'the page stays open');
    await closePage();
  });

  it('reads the STEP bracket through the program’s engine', async () => {
    await openCard('Bracket STEP');
    await drawn();
    assert.ok(share(await picture(), litModel) >= 0.02, 'the STEP bracket is drawn');
    await closePage();
  });

  it('repairs the damaged STL from its page', async () => {
    await openCard('Damaged bracket');
    await drawn();
    await until('Problems', () => document.querySelector('[data-testid="mesh-health"] .font-semibold')?.textContent === 'Problems');
    await press('Repair…', '[data-testid="mesh-health"]');
    await press('Repair Now', '[data-testid="repair"]');
    const tiles = await until('the repair result', () => {
      const result = document.querySelector('[data-testid="repair-result"]');
      return result && [...result.children].map((tile) => [tile.children[0].textContent, tile.children[1].textContent]);
    });
    assert.deepEqual(tiles, [['Before', '24'], ['After', '20'], ['Fixed', '4']]);
    await desktop.screenshot(join(screenshots, 'model-page-3d-repair-dark.png'));
    await press('Save Repaired File', '[data-testid="repair"]');
    await until('Clean', () => document.querySelector('[data-testid="mesh-health"] .font-semibold')?.textContent === 'Clean');
    assert.equal(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="mesh-health"] button')].length), 0);
    assert.deepEqual(readRecord(library, 'items', 'damaged').measurements, bracket);
    await closePage();
  });

  it('ends a lattice of components and a deep nesting each in a sentence, and the next model still draws and measures', async (t) => {
    for (const name of ['Lattice', 'Nested']) {
      const started = Date.now();
      await openCard(name);
      const text = await until(`the sentence of ${name}`, () => {
        const view = document.querySelector('[data-testid="detail"] [data-testid="model-viewer"]');
        return view?.dataset.state === 'message' && view.querySelector('p').textContent;
      });
      t.diagnostic(`${name}: the sentence after ${Date.now() - started} ms`);
      assert.equal(text, unreadable);
      if (name === 'Lattice') await desktop.screenshot(join(screenshots, 'model-page-3d-lattice-dark.png'));
      await closePage();
    }
    const started = Date.now();
    await openCard('After them');
    await drawn();
    await waitFor(() => readRecord(library, 'items', 'after').measurements, { message: 'measurements on disk' });
    t.diagnostic(`the next model drawn and measured after ${Date.now() - started} ms`);
    assert.deepEqual(readRecord(library, 'items', 'after').measurements, bracket);
    await closePage();
  });

  it('opens thirty models one after another, and the last one draws', async () => {
    await openCard('Row 01');
    await drawn();
    for (let i = 2; i <= ROWS; i += 1) {
      await markSeen();
      await press('Next model');
      const name = `Row ${String(i).padStart(2, '0')}`;
      await until(`the page of ${name}`, (text) => document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label') === text, name);
      await drawn();
    }
    assert.equal(await desktop.executeScript(() => document.querySelectorAll('canvas').length), 1);
    assert.ok(share(await picture(), litModel) >= 0.02, 'the last model is drawn');
    await closePage();
  });

  it('draws the page in the light theme too', async () => {
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'light'));
    await desktop.navigate(await desktop.url());
    await until('the light theme', () => document.documentElement.dataset.theme === 'light');
    await openCard('Bracket');
    await drawn();
    await picture();
    await desktop.screenshot(join(screenshots, 'model-page-3d-light.png'));
  });
});
