// Merging a library model with the same file in a linked folder, over the real native layer: the
// page's own modules read the linked file, find the pair and merge it; no file is touched.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, controllerSettled, importPage, writeSettings } from './page.mjs';

const page = await importPage(
  'store/store.ts',
  'platform/nativeFiles.ts',
  'platform/DesktopAdapter.ts',
  'linkedFolders/linkedFolderController.ts',
  'records/links.ts',
  'records/items.ts',
  'records/itemView.ts',
  'library/duplicates.ts',
  'library/libraryData.ts',
  'library/openLibrary.ts',
  'records/recentlyDeleted.ts',
  'library/thumbnails.ts',
);

const DEVICE = 'winDUPES01';
const FILE_TIME = new Date('2025-03-04T05:06:07.000Z');
const LAMP = Buffer.from('solid lamp\nfacet normal 0 0 1\nendsolid lamp\n');

/** Every entry below `folder` with what a change would alter: name, kind, size, time, inode. */
const treeFacts = (folder) => execFileSync('find', [folder, '-printf', '%P %y %s %T@ %i\n']).toString().split('\n').sort();

test('a library model and its linked twin are found once the linked file is read, and merged into the linked one', async () => {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  const prints = join(env.HOME, 'Prints');
  mkdirSync(library);
  mkdirSync(prints);
  for (const [name, bytes] of [['lamp.stl', LAMP], ['cup.stl', Buffer.from('solid cup\nendsolid cup\n')]]) {
    writeFileSync(join(prints, name), bytes);
    utimesSync(join(prints, name), FILE_TIME, FILE_TIME);
  }
  const picked = join(env.HOME, 'Lamp.stl');
  writeFileSync(picked, LAMP);
  writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
  const harness = startHarness({ env, dialogs: [[picked], prints] });
  bridgeToHarness(harness);
  try {
    const store = await page.LibraryStore.open(new page.NativeFiles(), DEVICE);
    const adapter = new page.DesktopAdapter();
    const [file] = await adapter.pickModels();
    const blob = await adapter.importModel(store, file);
    const { item: copy } = await page.addItem(store, blob);
    assert.equal((await harness.call('library_choose')).ok.offer.path, prints);
    const controller = page.linkedFolderController({ store, platform: adapter, status: () => undefined });
    await controller.adoptPicked();
    await controllerSettled(controller);
    controller.dispose();
    const none = new Set();
    const open = page.openLibrary({ libraryStore: store, thumbs: page.noThumbnails(), links: adapter.links, offline: none, onDisk: none, markOnDisk: () => undefined });
    const live = () => page.deriveLibraryData(store).live;
    assert.equal(live().length, 3);
    assert.deepEqual(page.duplicateGroups(live()), [], 'the linked files were never read');

    const twin = live().find((item) => item.linkPath === 'lamp.stl');
    const bytes = await open.readModel(twin);
    assert.deepEqual(Buffer.from(bytes), LAMP);
    assert.equal(await page.fillLinkedHash(store, twin, bytes), blob.sha256);
    const groups = page.duplicateGroups(live());
    assert.deepEqual(
      groups.map((group) => [group.sha256, group.keeper.id, group.extras.map((item) => item.id)]),
      [[blob.sha256, twin.id, [copy.id]]],
    );

    const logFolder = join(library, 'changes', DEVICE);
    const logsBefore = readdirSync(logFolder);
    const tree = treeFacts(prints);
    const blobFile = join(library, 'blobs', `${blob.sha256}.stl`);
    const blobBefore = statSync(blobFile).mtimeMs;
    assert.equal(await page.mergeGroups(store, groups), 1);

    assert.deepEqual(readdirSync(logFolder).filter((name) => !logsBefore.includes(name)).length, 1);
    assert.deepEqual(treeFacts(prints), tree);
    assert.deepEqual(readFileSync(join(prints, 'lamp.stl')), LAMP);
    assert.deepEqual([readFileSync(blobFile), statSync(blobFile).mtimeMs], [LAMP, blobBefore]);
    const reopened = await page.LibraryStore.open(new page.NativeFiles(), DEVICE);
    assert.deepEqual(page.recentlyDeleted(reopened).map((item) => item.id), [copy.id]);
    assert.deepEqual(page.deriveLibraryData(reopened).live.map((item) => item.id).sort(), live().map((item) => item.id).sort());
    assert.equal(live().length, 2);
  } finally {
    await harness.close();
  }
});
