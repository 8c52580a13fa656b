// A whole library carried by a backup from one library folder into a fresh one, through the page's
// manifest builder and merge over the real native commands; and backups written elsewhere (by hand
// in another edition's way, and by the browser edition) opened the same way.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, desktopModule, importPage, writeSettings } from './page.mjs';

const { zipSync } = await desktopModule('fflate');
const page = await importPage(
  'store/store.ts',
  'platform/nativeFiles.ts',
  'platform/DesktopAdapter.ts',
  'backups/backupManifest.ts',
  'backups/backupMerge.ts',
  'backups/testing/backupLibrary.ts',
);

/** A computer with its own library folder; `dialogs(work)` answers its dialogs in order. */
async function computer(deviceId, dialogs) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  const work = join(env.HOME, 'work');
  mkdirSync(library);
  mkdirSync(work);
  writeSettings(env, { libraryFolder: library, deviceId });
  const harness = startHarness({ env, dialogs: dialogs(work) });
  bridgeToHarness(harness);
  const store = await page.LibraryStore.open(new page.NativeFiles(), deviceId);
  return { harness, store, work, adapter: new page.DesktopAdapter() };
}

const ITEM_IDS = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/gi;
// Fields that are the time of the merge, or defaults one side writes and the other leaves out.
const VOLATILE = new Set(['defaultAt', 'attachedAt', 'manualFolderPaths', 'code', 'notes']);

/**
 * Every record of the library as plain fields, item ids in one letter case and volatile fields left
 * out; the linked model, its prints and anything pointing at it (which backups leave out) dropped.
 */
function contents(store, linkedId) {
  const kinds = ['item', 'journal', 'spool', 'preset', 'snapshot', 'collection', 'smart', 'assembly', 'search', 'comment', 'activity', 'setting'];
  const out = {};
  for (const kind of kinds) {
    for (const record of store.records(kind)) {
      if (record.id === linkedId || (kind === 'journal' && record.fields.fileID?.v === linkedId)) continue;
      const fields = {};
      for (const [name, field] of Object.entries(record.fields)) {
        if (VOLATILE.has(name) || field.v === '' || name.includes(linkedId) || field.v === linkedId) continue;
        fields[name] = name === 'slicedFile' ? { ...field.v, attachedAt: undefined } : field.v;
      }
      const key = kind === 'item' ? `item ${fields.displayName}` : `${kind} ${record.id}`;
      out[key] = JSON.parse(JSON.stringify(fields).replace(ITEM_IDS, (id) => id.toUpperCase()));
    }
  }
  return out;
}

test('a backup carries a whole library into a fresh one, once', async () => {
  const a = await computer('winAAAA0001', (work) => [join(work, 'all.cvbackup')]);
  let b;
  try {
    const now = Date.now();
    const { linked } = await page.fillBackupLibrary(a.store, now);
    const built = page.buildBackupManifest(page.backupInputOf(a.store, now));
    assert.equal(built.skipped, 1);
    const saved = await a.adapter.saveBackup(a.store, built.manifest, built.entries, page.backupFileName(now));
    assert.deepEqual(saved, { fileName: 'all.cvbackup', models: 3, missing: 0 });
    const expected = contents(a.store, linked.id);

    b = await computer('winBBBB0002', () => [join(a.work, 'all.cvbackup'), join(a.work, 'all.cvbackup')]);
    const picked = await b.adapter.pickBackup();
    const progress = [];
    const first = await page.importBackup(b.adapter, b.store, picked, (done, total) => progress.push(`${done}/${total}`));
    assert.equal(page.backupSummary(first), page.FULL_BACKUP_SUMMARY);
    assert.deepEqual(progress, ['0/3', '1/3', '2/3', '3/3']);
    const brought = contents(b.store, linked.id);
    assert.deepEqual(Object.keys(brought).sort(), Object.keys(expected).sort());
    for (const key of Object.keys(expected)) assert.deepEqual(brought[key], expected[key], key);
    const withoutSettings = (records) => Object.fromEntries(Object.entries(records).filter(([key]) => !key.startsWith('setting ')));
    assert.deepEqual(withoutSettings(brought), withoutSettings(expected));
    assert.deepEqual(brought['setting goals'], expected['setting goals']);
    assert.deepEqual(brought['setting costs'], expected['setting costs']);
    assert.deepEqual(brought['setting achievements'], expected['setting achievements']);

    const again = await page.importBackup(b.adapter, b.store, await b.adapter.pickBackup());
    assert.equal(page.backupSummary(again), '3 models were already in your library.');
  } finally {
    await a.harness.close();
    await b?.harness.close();
  }
});

test('a backup made by hand in another edition, with object pair lists, printers and maintenance logs, and one made by the browser edition open alike', async () => {
  const A = '0F8FAD5B-D9CB-469F-A165-70867728950E';
  const manifest = JSON.stringify({
    version: 2,
    exportedAt: 1_740_823_200_000,
    app: 'Corvantile for Mac',
    files: [{ id: A, displayName: 'Rocket', originalFilename: 'Rocket.stl', importedAt: 1_740_823_200_000, category: 'Decor', tags: ['space'] }],
    printing: {
      printers: [{ id: 'p1' }, { id: 'p2' }],
      maintenanceLogs: [{ id: 'm1' }],
      fileSettings: { [A]: { infill: 25 } },
      printCount: { [A]: 1 },
      journal: [{ id: 'J1', fileID: A, timestamp: 1_740_823_100_000, rating: 5 }],
    },
  });
  const b = await computer('winCCCC0003', (work) => [join(work, 'mac.cvbackup'), join(work, 'browser.cvbackup')]);
  try {
    const script = [
      'import sys, zipfile',
      'with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:',
      '    z.writestr("manifest.json", sys.argv[2])',
      `    z.writestr("stls/${A.toLowerCase()}.stl", "solid rocket")`,
    ].join('\n');
    execFileSync('python3', ['-c', script, join(b.work, 'mac.cvbackup'), manifest]);
    const mac = await page.importBackup(b.adapter, b.store, await b.adapter.pickBackup());
    assert.equal(
      page.backupSummary(mac),
      'Brought over 1 model from the backup, with 1 print and print settings for 1 model. Not brought over yet, because ' +
        'Corvantile for Linux has no place for them: 2 printers and 1 maintenance record. Open the backup again once it does; nothing is added twice.',
    );

    const rocket = b.store.records('item').find((record) => record.fields.displayName.v === 'Rocket');
    assert.deepEqual(rocket.fields.tags.v, ['space']);
    const item = { id: '7C9E6679-7425-40DE-944B-E07FC1F90AE7' };
    const browserManifest = JSON.stringify({ version: 2, files: [{ id: item.id, displayName: 'Cube', originalFilename: 'Cube.stl' }], printing: {} });
    // The browser edition's writer: every member stored, as fflate's zipSync writes at level 0.
    const members = { 'manifest.json': new TextEncoder().encode(browserManifest), [`stls/${item.id}.stl`]: new TextEncoder().encode('solid cube') };
    writeFileSync(join(b.work, 'browser.cvbackup'), zipSync(members, { level: 0 }));
    const fromBrowser = await page.importBackup(b.adapter, b.store, await b.adapter.pickBackup());
    assert.equal(page.backupSummary(fromBrowser), 'Brought over 1 model from the backup.');
  } finally {
    await b.harness.close();
  }
});
