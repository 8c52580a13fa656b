// Models of the same shape in different files, in the real window: "Find Same Shapes…" from the
// palette reads each file once, groups only the bracket saved as STL and as OBJ (not turned, not
// mirrored), keeps the fingerprints in IndexedDB across a restart, merges the group, and is offered
// only where it can run.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { daysAgo, stampOf, writeBlob, writeLibraryFile, writeRecord } from '../support/libraryFolder.mjs';
import { boxTriangles, bracketObj, bracketTriangles, objOf, stlOf } from '../support/shapeModels.mjs';
import { pressButton, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const CONTROL = '\uE009';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const SHAPE_GROUP = '2 entries with the same shape in different files';
/** Files the search reads: 30 boxes, 4 tetrahedra and the bracket four times. */
const FILES = 38;

/** A record id made of the name: record ids hold no spaces. */
const recordId = (name) => name.toLowerCase().replaceAll(' ', '-');

function writeMarkerFile(library, minReaderVersion) {
  writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-shapes', minReaderVersion }));
}

/** 40 models: boxes and tetrahedra of different sizes, a G-code and a STEP file, the bracket in four forms. */
function writeLibrary(library) {
  writeMarkerFile(library, 1);
  let day = 40;
  const item = (name, blob, fields = {}) =>
    writeRecord(library, 'item', recordId(name), { importedAt: daysAgo((day -= 0.5)), category: 'Uncategorized', tags: [], displayName: name, ...blob, ...fields }, stampOf(DEVICE));
  for (let i = 0; i < 30; i += 1) {
    const size = { triangles: 12, size: [10 + i, 12 + 2 * i, 5 + i], volume: (10 + i) * (12 + 2 * i) * (5 + i) };
    item(`Box ${i + 1}`, writeBlob(library, `box${i + 1}.stl`, stlOf(boxTriangles(...size.size))), i % 2 ? { measurements: size } : {});
  }
  for (let i = 0; i < 4; i += 1) {
    const s = 20 + 7 * i;
    const tetrahedron = [[[0, 0, 0], [0, s, 0], [s, 0, 0]], [[0, 0, 0], [s, 0, 0], [0, 0, s]], [[0, 0, 0], [0, 0, s], [0, s, 0]], [[s, 0, 0], [0, s, 0], [0, 0, s]]];
    item(`Tetrahedron ${i + 1}`, writeBlob(library, `tetra${i + 1}.obj`, objOf(tetrahedron)));
  }
  item('Print', writeBlob(library, 'print.gcode', 'G1 X1 Y1\n'));
  item('Housing', writeBlob(library, 'housing.step', 'ISO-10303-21;\nEND-ISO-10303-21;\n'));
  item('Bracket STL', writeBlob(library, 'bracket.stl', stlOf(bracketTriangles())));
  item('Bracket OBJ', writeBlob(library, 'bracket.obj', bracketObj()));
  item('Bracket turned', writeBlob(library, 'bracket-turned.stl', stlOf(bracketTriangles({ turned: true }))));
  item('Bracket mirrored', writeBlob(library, 'bracket-mirrored.stl', stlOf(bracketTriangles({ mirrored: true }))));
}

/** The keys of the page's fingerprint store in IndexedDB. */
const storedKeys = (desktop) =>
  desktop.executeAsyncScript(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open('corvantile-shapes');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const db = opening.result;
          if (!db.objectStoreNames.contains('fingerprints')) return resolve([]);
          const keys = db.transaction('fingerprints').objectStore('fingerprints').getAllKeys();
          keys.onsuccess = () => {
            db.close();
            resolve(keys.result);
          };
          keys.onerror = () => reject(keys.error);
        };
      }),
  );

const localShapeKeys = (desktop) => desktop.executeScript(() => Object.keys(localStorage).filter((key) => key.startsWith('cn_shape_v1_')));

/** The palette's rows for the query. */
async function paletteRows(desktop, query) {
  await desktop.pressKeys(CONTROL, 'k');
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="palette"] input') !== null), { message: 'the palette' });
  await desktop.type(await desktop.find('[data-testid="palette"] input'), query);
  return desktop.executeScript(() => [...document.querySelectorAll('[data-testid="palette"] [role="option"] > span:first-child')].map((row) => row.textContent));
}

/** Runs "Find Same Shapes…" from the palette, noting each text the search box shows, and waits for its end. */
async function findSameShapes(desktop) {
  await desktop.executeScript(() => {
    const texts = [];
    window.shapeSearchTexts = texts;
    new MutationObserver(() => {
      const text = document.querySelector('[data-testid="shape-search"] p')?.textContent;
      if (text && texts.at(-1) !== text) texts.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  assert.deepEqual(await paletteRows(desktop, 'Find Same Shapes'), ['Find Same Shapes…']);
  await desktop.pressKeys(ENTER);
  await waitFor(() => desktop.executeScript(() => window.shapeSearchTexts.at(-1)?.startsWith('Looked for')), { timeoutMs: 60000, message: 'the search to end' });
  return desktop.executeScript(() => window.shapeSearchTexts);
}

/** Each group's line and its entries' names. */
const shownGroups = (desktop) =>
  desktop.executeScript(() =>
    [...document.querySelectorAll('[data-testid="duplicate-group"]')].map((group) => [
      group.querySelector('label span').textContent,
      [...group.querySelectorAll('li .truncate.text-fg')].map((name) => name.textContent).sort(),
    ]),
  );

/** Starts the program again and waits for its library view. */
async function restarted(desktop) {
  await desktop.restart();
  await windowSize(desktop, 1280, 820);
  await libraryShown(desktop);
}

const libraryShown = (desktop) =>
  waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="count"]') !== null), { timeoutMs: 30000, message: 'the library' });

const BRACKET_GROUP = [[SHAPE_GROUP, ['Bracket OBJ', 'Bracket STL']]];
const LEFT_OUT = 'Looked for the same shape in different files; 2 models were left out (not on this PC, or not a shape Corvantile reads).';

describe('finding models of the same shape in the real window', () => {
  let desktop;
  let env;
  let library;
  before(async () => {
    env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    writeLibrary(library);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env });
    await windowSize(desktop, 1280, 820);
    await libraryShown(desktop);
  });
  after(() => desktop?.close());

  it('reads each file once and groups only the bracket as STL and as OBJ', async () => {
    const texts = await findSameShapes(desktop);
    assert.ok(texts.includes(`Reading 1 of ${FILES}…`), texts.join(' | '));
    assert.equal(texts.at(-1), LEFT_OUT);
    assert.deepEqual(await shownGroups(desktop), BRACKET_GROUP);
    const keys = await storedKeys(desktop);
    assert.equal(keys.length, FILES);
    assert.ok(keys.every((key) => /^cn_shape_v1_[0-9a-f]{64}$/.test(key)), keys.join(' '));
    assert.deepEqual(await localShapeKeys(desktop), []);
  });

  it('looks right in both themes at both sizes', async () => {
    mkdirSync(screenshots, { recursive: true });
    for (const theme of ['dark', 'light']) {
      await desktop.pressKeys(ESCAPE);
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await libraryShown(desktop);
      await findSameShapes(desktop);
      for (const [width, height] of [[1280, 820], [900, 600]]) {
        await windowSize(desktop, width, height);
        await desktop.screenshot(join(screenshots, `same-shapes-${width}x${height}-${theme}.png`));
      }
    }
    await windowSize(desktop, 1280, 820);
  });

  it('finds the same groups from the cache after a restart, and merges them', async () => {
    await desktop.executeScript(() => localStorage.setItem('cn_theme_mode', 'dark'));
    await restarted(desktop);
    const texts = await findSameShapes(desktop);
    assert.equal(texts.at(-1), LEFT_OUT);
    assert.deepEqual(await shownGroups(desktop), BRACKET_GROUP);
    assert.equal((await storedKeys(desktop)).length, FILES);
    await pressButton(desktop, 'Merge 1 Group (1 copy to Recently Deleted)');
    await waitFor(() => desktop.executeScript(() => document.body.textContent.includes('Merged 1 group of duplicates. 1 copy is in Recently Deleted.')), {
      message: 'the merge report',
    });
  });

  it('offers the shape search in the sidebar’s duplicates dialog', async () => {
    writeRecord(library, 'item', recordId('Box 1 again'), { ...writeBlob(library, 'box1.stl', stlOf(boxTriangles(10, 12, 5))), importedAt: daysAgo(1), displayName: 'Box 1 again' }, stampOf(DEVICE, 1));
    await restarted(desktop);
    await desktop.executeScript(() => document.querySelector('[data-testid="open-duplicates"]').click());
    await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="duplicates"] [data-testid="shape-search"]') !== null), {
      message: 'the shape search in the dialog',
    });
    await desktop.pressKeys(ESCAPE);
  });

  it('is not offered in a read-only library, nor with one model', async () => {
    writeMarkerFile(library, 2);
    await restarted(desktop);
    assert.deepEqual(await paletteRows(desktop, 'Find Same Shapes'), []);
    await desktop.pressKeys(ESCAPE);

    const single = join(env.HOME, 'One Model');
    writeMarkerFile(single, 1);
    writeRecord(single, 'item', 'Only', { ...writeBlob(single, 'only.stl', stlOf(boxTriangles(5, 5, 5))), importedAt: daysAgo(1), displayName: 'Only' }, stampOf(DEVICE));
    writeSettings(env, { libraryFolder: single, deviceId: DEVICE });
    await restarted(desktop);
    assert.deepEqual(await paletteRows(desktop, 'Find Same Shapes'), []);
  });
});
