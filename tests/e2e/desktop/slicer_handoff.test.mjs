// A model opened in a slicer from the real window, and the G-code the slicer exports beside it
// kept as the model's sliced file: announced in the status line, not offered again after a
// restart, and kept again when the slicer writes it anew.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeRecord } from '../support/libraryFolder.mjs';
import { cubeStl, sliceCube } from '../support/slicing.mjs';
import { windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');

describe('a slicer export kept with its model in the real window', () => {
  let desktop;
  let env;
  let library;
  let gcode;
  const models = {};
  before(async () => {
    env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-handoff', minReaderVersion: 1 }));
    for (const [id, name, size] of [['benchy', 'Benchy', 20], ['gear', 'Gear', 10]]) {
      const blob = writeBlob(library, `${name}.stl`, cubeStl(size));
      models[id] = { sha256: blob.sha256, ext: blob.ext, name, link: null, path: null };
      writeRecord(library, 'item', id, { ...blob, displayName: name, importedAt: daysAgo(2), category: 'Uncategorized', tags: [] }, stampOf(DEVICE));
    }
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    gcode = join(env.HOME, 'sliced.gcode');
    writeFileSync(gcode, sliceCube(join(env.HOME, 'slicing')));
    const bin = join(env.HOME, 'bin');
    mkdirSync(bin);
    copyFileSync(new URL('../support/fake_slicer.sh', import.meta.url), join(bin, 'orca-slicer'));
    const extraEnv = { PATH: `${bin}:${process.env.PATH}`, FAKE_PROGRAM_LOG: join(env.HOME, 'programs.log'), FAKE_EXPORT_FROM: gcode, FAKE_EXPORT_DELAY: '1' };
    desktop = await startDesktop({ env, extraEnv });
    await windowSize(desktop, 1280, 820);
  });
  after(() => desktop?.close());

  const status = () => desktop.executeScript(() => document.querySelector('[data-testid="status"] span')?.textContent ?? null);
  const waitStatus = (text) => waitFor(async () => (await status()) === text, { timeoutMs: 10000, message: `the status "${text}"` });
  const openPage = (name) =>
    waitFor(
      () =>
        desktop.executeScript((text) => {
        const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((element) => element.querySelector('p')?.textContent === text);
        card?.querySelector('button').click();
        return document.querySelector('[data-testid="detail"]')?.getAttribute('aria-label') === text;
      }, name),
      { message: `the page of ${name}` },
    );
  /** Opens the model in "OrcaSlicer" as the page's openIn sends it. */
  const openInOrca = async (id) => assert.deepEqual(await desktop.invoke('model_open', { model: models[id], slicer: 'orca', itemId: id }), { ok: null });
  const handoffRecord = (id) => JSON.parse(readFileSync(join(env.XDG_DATA_HOME, 'app.corvantile.desktop', 'Handoffs', `${id}.json`), 'utf8'));
  const opened = (id) => join(env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Opened', models[id].sha256.slice(0, 12));

  it('keeps the G-code the slicer exports beside the opened copy as the model\'s sliced file', async () => {
    await openPage('Benchy');
    await openInOrca('benchy');
    await waitStatus('Kept Benchy.gcode from OrcaSlicer with Benchy.');
    const { slicedFile } = readRecord(library, 'items', 'benchy');
    const bytes = readFileSync(gcode);
    assert.deepEqual([slicedFile.ext, slicedFile.name, slicedFile.byteCount], ['gcode', 'Benchy.gcode', bytes.length]);
    assert.deepEqual(readFileSync(join(library, 'blobs', `${slicedFile.sha256}.gcode`)), bytes);
    assert.ok(handoffRecord('benchy').attached['Benchy.gcode'] > 0);
    // The status line lies under the model's page.
    await desktop.type(await desktop.find('[data-testid="detail"]'), '\uE00C');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail"]') === null, { message: 'the page to close' });
    mkdirSync(screenshots, { recursive: true });
    await desktop.screenshot(join(screenshots, 'slicer-handoff-kept.png'));
  });

  it('after a restart keeps another model\'s export and never offers the one already kept', async () => {
    const before = { sliced: readRecord(library, 'items', 'benchy').slicedFile, attached: handoffRecord('benchy').attached };
    await desktop.restart();
    await openPage('Gear');
    await openInOrca('gear');
    await waitStatus('Kept Gear.gcode from OrcaSlicer with Gear.');
    assert.equal(readRecord(library, 'items', 'gear').slicedFile.name, 'Gear.gcode');
    assert.deepEqual(readRecord(library, 'items', 'benchy').slicedFile, before.sliced);
    assert.deepEqual(handoffRecord('benchy').attached, before.attached);
    assert.equal(await status(), 'Kept Gear.gcode from OrcaSlicer with Gear.');
  });

  it('keeps the export again, as a new blob, once the slicer writes new bytes to it', async () => {
    const first = readRecord(library, 'items', 'benchy').slicedFile;
    const exported = join(opened('benchy'), 'Benchy.gcode');
    assert.ok(existsSync(exported));
    writeFileSync(exported, Buffer.concat([readFileSync(gcode), Buffer.from('; exported again\n')]));
    await waitStatus('Kept Benchy.gcode from OrcaSlicer with Benchy.');
    const again = readRecord(library, 'items', 'benchy').slicedFile;
    assert.notEqual(again.sha256, first.sha256);
    assert.equal(again.byteCount, first.byteCount + '; exported again\n'.length);
  });
});
