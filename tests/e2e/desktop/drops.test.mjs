// Files dropped on the real window reach the intake, which answers with "models-dropped".
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { startDesktop } from './driver.mjs';

function makeDropFixture(home) {
  const models = join(home, 'Models');
  for (const folder of ['.hidden', 'Sub']) mkdirSync(join(models, folder), { recursive: true });
  for (const file of ['a.stl', 'B.stl', 'notes.txt', '.hidden/c.stl', 'Sub/d.obj', 'pack.zip', 'old.cvbackup'])
    writeFileSync(join(models, file), 'solid x\nendsolid x\n');
  symlinkSync(join(models, 'a.stl'), join(models, 'linked.stl'));
  symlinkSync(join(models, 'Sub'), join(models, 'linkdir'));
  const backup = join(home, 'solo.cvbackup');
  writeFileSync(backup, 'PK');
  return { models, backup };
}

describe('file drops on the real window', () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  });
  after(() => desktop?.close());

  it('sends the shell drop and then "models-dropped" with the files in walk order and their folders', async () => {
    const { models, backup } = makeDropFixture(desktop.env.HOME);
    const uriList = [models, backup, 'https://example.com/x.stl'].map((path) => (path.startsWith('/') ? pathToFileURL(path).href : path)).join('\r\n');
    await desktop.executeAsyncScript(async () => {
      window.__heard = {};
      for (const name of ['shell:drag-drop', 'models-dropped'])
        await window.__CORVANTILE_INTERNALS__.listen(name, ({ payload }) => {
          window.__heard[name] = payload;
        });
    });
    await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), uriList);
    const heard = await desktop.waitForPage(() => window.__heard['models-dropped'] && window.__heard, {
      message: 'models-dropped',
    });
    assert.deepEqual(heard['shell:drag-drop'], { x: 0, y: 0, paths: [models, backup] });
    const dropped = heard['models-dropped'];
    assert.deepEqual(
      dropped.map(({ name, folder }) => ({ name, folder })),
      [
        { name: 'B.stl', folder: 'Models' },
        { name: 'd.obj', folder: 'Models/Sub' },
        { name: 'a.stl', folder: 'Models' },
        { name: 'pack.zip', folder: 'Models' },
        { name: 'solo.cvbackup', folder: undefined },
      ],
    );
    assert.equal(new Set(dropped.map((file) => file.source)).size, 5);
    for (const file of dropped) assert.match(file.source, /^file-\d+$/);
  });
});
