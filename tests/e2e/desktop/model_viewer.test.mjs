// The 3D view in the real window (WebKitGTK, Mesa llvmpipe under Xvfb) on the geometry test page,
// which the test build serves: the lit bracket, the bed at real size, a drag of the real pointer and
// the reset, the STEP bracket through the program's engine scheme, and thirty models in a row.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { buildChecksPage } from '../harness/page.mjs';
import { bedEdge, cropPixels, difference, litModel, share } from '../support/pixels.mjs';
import { chooseBed as chooseBedIn, dragAcross } from './controls.mjs';
import { pageOrigin, startDesktop } from './driver.mjs';

const bracket = { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 };

describe('the 3D view in the real window', () => {
  let checksFolder;
  let desktop;

  const mount = (options) => desktop.executeScript((given) => window.viewerChecks.mount(given), options);
  const settled = () => desktop.executeAsyncScript(() => window.viewerChecks.settled());
  const view = () => desktop.executeScript(() => window.viewerChecks.view());
  const chooseBed = (id) => chooseBedIn(desktop, id);
  const picture = async () => {
    const rect = await desktop.executeScript(() => window.viewerChecks.canvasRect());
    return cropPixels(await desktop.screenshot(), rect);
  };
  /** Waits until the camera stops gliding. */
  const settledCamera = async () => {
    let last = null;
    for (;;) {
      const now = (await view()).position;
      if (last && now.every((value, i) => Math.abs(value - last[i]) < 1e-4)) return;
      last = now;
      await new Promise((resolve) => setTimeout(resolve, 150));
    }
  };

  before(async () => {
    checksFolder = mkdtempSync(join(tmpdir(), 'corvantile-checks-'));
    await buildChecksPage(checksFolder);
    desktop = await startDesktop({ extraEnv: { CORVANTILE_TEST_PAGES: checksFolder } });
    await desktop.navigate(`${pageOrigin}/test/geometry-checks.html`);
    await desktop.waitForPage(() => window.viewerChecks, { message: 'the geometry test page' });
  });
  after(async () => {
    await desktop?.close();
    rmSync(checksFolder, { recursive: true, force: true });
  });

  it('draws the lit bracket, then the chosen bed at real size, and keeps the bed for the next view', async () => {
    await mount({ load: 'bracket' });
    assert.equal(await settled(), 'ready');
    assert.deepEqual(await desktop.executeScript(() => window.viewerChecks.measured()), [bracket]);
    await settledCamera();
    const first = await picture();
    assert.ok(share(first, litModel) >= 0.02, `the lit model covers ${share(first, litModel)} of the canvas`);
    assert.equal(share(first, bedEdge), 0);

    await chooseBed('prusa-mk4');
    await desktop.waitForPage(() => document.querySelector('[data-testid="bed-fit"]')?.textContent === 'Fits the Prusa MK4.');
    await settledCamera();
    assert.ok(share(await picture(), bedEdge) > 0.0005, 'the bed edge is drawn in the accent colour');

    await desktop.executeScript(() => window.viewerChecks.unmount());
    await mount({ load: 'bracket', modelKey: 'again.stl' });
    await settled();
    assert.equal(await desktop.executeScript(() => document.querySelector('select[aria-label="Printer bed to show under the model"]').value), 'prusa-mk4');
    await chooseBed('none');
  });

  it('turns with a drag of the real pointer and comes back on "↺ Reset view"', async () => {
    await mount({ load: 'bracket', modelKey: 'drag.stl' });
    await settled();
    await settledCamera();
    const first = await picture();
    const rect = await desktop.executeScript(() => window.viewerChecks.canvasRect());
    dragAcross(desktop, rect);
    await settledCamera();
    const dragged = difference(await picture(), first);
    assert.ok(dragged > 1, `the drag changed the picture by ${dragged}`);

    await desktop.executeScript(() => [...document.querySelectorAll('button')].find((button) => button.textContent === '↺ Reset view').click());
    await settledCamera();
    const reset = difference(await picture(), first);
    assert.ok(reset < 0.5, `the reset left a difference of ${reset}`);
  });

  it('reads the STEP bracket through the engine the program serves', async () => {
    await mount({ load: 'step', ext: 'step' });
    assert.equal(await settled(), 'ready');
    assert.deepEqual(await desktop.executeScript(() => window.viewerChecks.measured()), [bracket]);
  });

  it('gives back each context and still draws after thirty models in a row', async () => {
    await desktop.executeScript(() => window.viewerChecks.unmount());
    const before = await desktop.executeScript(() => window.viewerChecks.contexts());
    for (let i = 0; i < 30; i += 1) {
      await mount({ load: 'bracket', modelKey: `row-${i}.stl` });
      assert.equal(await settled(), 'ready', `model ${i}`);
    }
    const after = await desktop.executeScript(() => window.viewerChecks.contexts());
    assert.deepEqual({ lost: after.lost - before.lost, live: after.live }, { lost: 29, live: 1 });
    await settledCamera();
    assert.ok(share(await picture(), litModel) >= 0.02, 'the last model is drawn');
  });
});
