// A folder of models and packs dropped on the real window becomes models of the library, once.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { writeSettings } from '../harness/page.mjs';
import { writeRar4 } from '../harness/rar.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

function put(root, files) {
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), data);
  }
}

function makeDropFolder(home) {
  const drop = join(home, 'Drop');
  put(drop, {
    'bracket.stl': 'solid bracket\nendsolid bracket\n',
    'Vase.3mf': 'PK vase',
    'orc.obj': 'v 0 0 0\n',
    'part.stl': 'solid part\nendsolid part\n',
    'part.gcode': 'G1 X1\n',
  });
  const packed = join(home, 'packed');
  put(packed, { 'Clips/clip.stl': 'solid clip\n', 'Models/benchy.stl': 'solid benchy\n' });
  execFileSync('zip', ['-q', '-r', join(drop, 'Clips.zip'), 'Clips'], { cwd: packed });
  execFileSync('bsdtar', ['--format', '7zip', '-cf', join(drop, 'Models.7z'), 'Models'], { cwd: packed });
  writeRar4(join(drop, 'Mini.rar'), [{ name: 'dragon.stl', data: 'solid dragon\n' }]);
  return drop;
}

/** The library's item records as {displayName: fields}. */
function itemsOn(library) {
  const folder = join(library, 'items');
  const items = {};
  for (const file of readdirSync(folder)) {
    const fields = JSON.parse(readFileSync(join(folder, file), 'utf8')).fields;
    const values = Object.fromEntries(Object.entries(fields).map(([name, { v }]) => [name, v]));
    items[values.displayName] = values;
  }
  return items;
}

describe('dropping models on the real window', () => {
  let desktop;
  let library;
  before(async () => {
    const env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
    desktop = await startDesktop({ env });
  });
  after(() => desktop?.close());

  const statusText = () => desktop.executeScript(() => document.querySelector('[role="status"]')?.textContent ?? '');
  const countText = () => desktop.executeScript(() => document.querySelector('[data-testid="count"]')?.textContent);

  async function dropAndWait(folder, summary) {
    await waitFor(async () => (await countText()) !== undefined && (await countText()) !== null, { message: 'the library view' });
    // A drop nobody listens to yet is lost: make sure the native side has a listener, after which
    // the event reaches every handler of the page, the library view's among them.
    await desktop.executeAsyncScript(async () => {
      await window.__CORVANTILE_INTERNALS__.listen('models-dropped', () => {});
      return true;
    });
    await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), pathToFileURL(folder).href);
    await waitFor(async () => (await statusText()) === summary, { message: `the summary "${summary}"`, timeoutMs: 30000 }).catch(
      async (error) => {
        throw new Error(`${error.message}; the status says "${await statusText()}"`);
      },
    );
  }

  it('makes one item per model with its names, category, tags and folder, and keeps the G-code with its model', async () => {
    const drop = makeDropFolder(desktop.env.HOME);
    await dropAndWait(drop, 'Added 7 models. Kept 1 G-code file with the model of the same name.');
    await waitFor(async () => (await countText()) === '7 models', { message: 'the count 7 models' });
    const items = itemsOn(library);
    const seen = Object.fromEntries(
      Object.entries(items).map(([name, item]) => [name, [item.category, item.tags, item.folderPaths, item.slicedFile?.name ?? null]]),
    );
    assert.deepEqual(seen, {
      bracket: ['Uncategorized', [], ['Drop'], null],
      Vase: ['Decor', ['decor', 'home'], ['Drop'], null],
      orc: ['Uncategorized', [], ['Drop'], null],
      part: ['Uncategorized', [], ['Drop'], 'part.gcode'],
      clip: ['Uncategorized', ['clips'], ['Drop/Clips'], null],
      benchy: ['Test Prints', ['calibration', 'test', 'models'], ['Drop/Models'], null],
      dragon: ['Miniatures', ['miniature', 'gaming', 'mini'], ['Drop/Mini'], null],
    });
    assert.equal(readdirSync(join(library, 'blobs')).length, 8);
  });

  it('adds nothing when the same folder is dropped again, and says so', async () => {
    await dropAndWait(join(desktop.env.HOME, 'Drop'), 'Kept 1 G-code file with the model of the same name. 7 files were already in your library.');
    await waitFor(async () => (await countText()) === '7 models', { message: 'the count 7 models' });
    assert.equal(Object.keys(itemsOn(library)).length, 7);
  });
});
