import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, importPage, writeSettings } from './page.mjs';

/** A computer of its own (configuration folder and device id) whose settings name the shared library. */
function computer(library, deviceId) {
  const env = freshHome();
  writeSettings(env, { libraryFolder: library, deviceId });
  return { deviceId, harness: startHarness({ env }) };
}

const readJson = (path) => JSON.parse(readFileSync(path, 'utf8'));

test('collections, presets and snapshots land in the library folder, and a second computer changes membership', async () => {
  const library = join(mkdtempSync(join(tmpdir(), 'corvantile-shared-')), 'Corvantile Library');
  mkdirSync(library);
  const a = computer(library, 'winAAAA0001');
  const b = computer(library, 'winBBBB0002');
  try {
    const page = await importPage(
      'store/store.ts',
      'platform/nativeFiles.ts',
      'records/items.ts',
      'records/collections.ts',
      'records/presets.ts',
      'printRecords/snapshots.ts',
      'records/printSettings.ts',
    );
    const open = (one) => {
      bridgeToHarness(one.harness);
      return page.LibraryStore.open(new page.NativeFiles(), one.deviceId);
    };

    const storeA = await open(a);
    const models = [];
    for (const name of ['Base.stl', 'Arm.stl']) {
      const blob = await storeA.addBlob(new TextEncoder().encode(`solid ${name}\nendsolid\n`), name);
      models.push((await page.addItem(storeA, blob)).item);
    }
    const [base, arm] = models;
    const desk = await page.newCollection(storeA, 'Desk', models);
    assert.equal(await page.seedStarterPresets(storeA), true);
    const settings = page.readPrintSettings({ layerHeight: '0.2mm', material: 'PETG' });
    const snapshot = await page.takeSnapshot(storeA, base, 'First try', settings);

    const collectionFile = join(library, 'printing', 'collection', `${desk.id}.json`);
    const fields = readJson(collectionFile).fields;
    assert.deepEqual([fields[`in.${base.id}`].v, fields[`in.${arm.id}`].v], [true, true]);
    assert.deepEqual(readdirSync(join(library, 'printing', 'preset')).sort(), [
      'starter-miniature.json',
      'starter-petg-strong.json',
      'starter-pla-draft.json',
      'starter-pla-quality.json',
      'starter-pla-standard.json',
    ]);
    assert.deepEqual(readdirSync(join(library, 'printing', 'snapshot')), [`${snapshot.id}.json`]);
    assert.deepEqual(readJson(join(library, 'printing', 'snapshot', `${snapshot.id}.json`)).fields.settings.v, {
      layerHeight: '0.2mm',
      material: 'PETG',
    });

    const storeB = await open(b);
    const [deskOnB] = page.collectionsOf(storeB);
    assert.equal(deskOnB.itemIds.size, 2);
    assert.equal(await page.setInCollection(storeB, deskOnB, [base], false), 1);
    assert.ok(readdirSync(join(library, 'changes')).includes(b.deviceId));

    bridgeToHarness(a.harness);
    await storeA.load();
    assert.deepEqual([...page.collectionsOf(storeA)[0].itemIds], [arm.id]);
    const after = readJson(collectionFile).fields;
    assert.equal(after[`in.${base.id}`].v, false);
    assert.match(after[`in.${base.id}`].t, /-winBBBB0002$/);
  } finally {
    await a.harness.close();
    await b.harness.close();
  }
});
