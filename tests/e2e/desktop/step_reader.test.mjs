// The STEP worker of the embedded page in the real window: it loads the engine through the
// program's corvantile-occt scheme and reads the L bracket into its 20 triangles.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { importPage } from '../harness/page.mjs';
import { startDesktop } from './driver.mjs';

describe('STEP files in the real window', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(() => desktop?.close());

  it('reads the bracket in the page\'s STEP worker with the engine the program serves', async () => {
    const { bracketStep, stepReadParams } = await importPage('viewer/testing/bracket.ts', 'viewer/stepReader.ts');
    const answer = await desktop.executeAsyncScript(
      (bytes, params) =>
        new Promise((resolve, reject) => {
          const worker = new Worker(new URL('step-worker.js', document.baseURI));
          worker.onmessage = ({ data }) =>
            resolve({ ok: data.ok, reason: data.reason ?? null, triangles: (data.meshes ?? []).reduce((sum, mesh) => sum + mesh.index.length / 3, 0) });
          worker.onerror = (event) => reject(event.message || 'the STEP worker failed');
          const engine = window.__CORVANTILE_INTERNALS__.occtBase;
          worker.postMessage({ id: 1, engine, bytes: new Uint8Array(bytes), params });
        }),
      [...bracketStep()],
      stepReadParams,
    );
    assert.deepEqual(answer, { ok: true, reason: null, triangles: 20 });
  });
});
