// The page's linked-folder controller and device entries over the real native layer: folders are
// linked through the scripted dialog, the native watcher's "folder-changed" reaches the controller
// through the page's bridge, and two configuration folders share one library.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, controllerSettled, desktopModule, importPage, writeSettings } from './page.mjs';

await desktopModule('fake-indexeddb/auto');
const page = await importPage(
  'store/store.ts',
  'platform/nativeFiles.ts',
  'platform/DesktopAdapter.ts',
  'platform/edition.ts',
  'linkedFolders/linkedFolderController.ts',
  'records/links.ts',
  'records/itemView.ts',
  'records/devices.ts',
);

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
const linkedId = (linkId, path) => `lk-${sha256(`${linkId}\n${path}`).slice(0, 40)}`;
const stl = (name, facets = 1) => `solid ${name}\n${'facet normal 0 0 1\nendfacet\n'.repeat(facets)}endsolid ${name}\n`;

function writeFiles(folder, files) {
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(folder, name, '..'), { recursive: true });
    writeFileSync(join(folder, name), text);
  }
}

async function waitFor(check, message, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(message);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** One computer: its configuration folder, name and harness, and the page's store and controller over them. */
async function computer({ library, deviceId, name, dialogs }) {
  const env = freshHome();
  mkdirSync(library, { recursive: true });
  writeSettings(env, { libraryFolder: library, deviceId });
  const harness = startHarness({ env, dialogs, extraEnv: { COMPUTERNAME: name } });
  const use = () => bridgeToHarness(harness);
  use();
  const store = await page.LibraryStore.open(new page.NativeFiles(), deviceId);
  const adapter = new page.DesktopAdapter();
  const status = [];
  const controller = page.linkedFolderController({ store, platform: adapter, status: (text) => status.push(text) });
  await controllerSettled(controller);
  const linkedItems = () => page.allItems(store).filter((item) => item.linkID !== null);
  const close = async () => {
    controller.dispose();
    await harness.close();
  };
  return { env, harness, store, adapter, controller, status, use, linkedItems, close };
}

describe('the linked-folder controller over the native layer', () => {
  it('links a folder, follows a file copied into it, reads a linked subfolder on request and adopts the waiting folder', async () => {
    const home = freshHome().HOME;
    const prints = join(home, 'Prints');
    const waiting = join(home, 'Offered');
    writeFiles(prints, { 'small.stl': stl('small'), 'large.stl': stl('large', 40) });
    writeFiles(waiting, { 'offered.stl': stl('offered') });
    const pc = await computer({ library: join(home, 'Corvantile Library'), deviceId: 'winCTRL001', name: 'Workshop', dialogs: [prints, waiting] });
    try {
      await pc.controller.add();
      await controllerSettled(pc.controller);
      assert.deepEqual(pc.status, ['Reading Prints\u2026', 'Prints: found 2 new models.']);
      const [link] = page.allLinks(pc.store);
      const byPath = () => Object.fromEntries(pc.linkedItems().map((item) => [item.linkPath, item]));
      assert.deepEqual(
        Object.values(byPath()).map((item) => [item.id, item.byteCount]).sort(),
        [
          [linkedId(link.id, 'large.stl'), Buffer.byteLength(stl('large', 40))],
          [linkedId(link.id, 'small.stl'), Buffer.byteLength(stl('small'))],
        ].sort(),
      );
      assert.equal(pc.controller.places.get(link.id).path, prints);

      execFileSync('cp', [join(prints, 'small.stl'), join(prints, 'copied.stl')]);
      await pc.harness.nextEvent('folder-changed');
      await waitFor(() => byPath()['copied.stl'] !== undefined, 'the copied file did not become a model');
      await controllerSettled(pc.controller);
      assert.equal(pc.status.at(-1), 'Prints: found 1 new model.');

      const elsewhere = join(home, 'Elsewhere');
      mkdirSync(elsewhere);
      symlinkSync(elsewhere, join(prints, 'linked'));
      await pc.harness.nextEvent('folder-changed');
      await controllerSettled(pc.controller);
      writeFiles(elsewhere, { 'deep.stl': stl('deep') });
      await pc.controller.rescan();
      await controllerSettled(pc.controller);
      assert.equal(byPath()['linked/deep.stl']?.id, linkedId(link.id, 'linked/deep.stl'));

      assert.equal((await pc.harness.call('library_choose')).ok.offer.path, waiting);
      await pc.controller.adoptPicked();
      await controllerSettled(pc.controller);
      const offered = page.allLinks(pc.store).find((each) => each.id !== link.id);
      assert.deepEqual([offered.name, offered.mode], ['Offered', 'link']);
      assert.equal(byPath()['offered.stl']?.id, linkedId(offered.id, 'offered.stl'));
      assert.equal(pc.status.at(-1), 'Offered: found 1 new model.');
    } finally {
      await pc.close();
    }
  });
});

describe('two computers on one library', () => {
  it("matches the second computer's copy of a linked folder to the first's link, and each lists only the other", async () => {
    const library = join(freshHome().HOME, 'Shared Library');
    const printsA = join(freshHome().HOME, 'Prints');
    writeFiles(printsA, { 'a.stl': stl('a'), 'sub/b.stl': stl('b', 3) });
    const printsB = join(freshHome().HOME, 'Prints');
    execFileSync('cp', ['-a', printsA, printsB]);

    const a = await computer({ library, deviceId: 'winCOMPA01', name: 'Workshop', dialogs: [printsA] });
    const b = await computer({ library, deviceId: 'winCOMPB01', name: 'Laptop', dialogs: [printsB] });
    /** Writes the computer's device entry with the view's heartbeat, and answers its file's text. */
    async function deviceEntry(pc, deviceId) {
      pc.use();
      const file = join(library, 'devices', `${deviceId}.json`);
      const stop = page.startHeartbeat(pc.store, pc.adapter, page.EDITION_NAME);
      try {
        await waitFor(() => {
          try {
            return readFileSync(file, 'utf8').endsWith('\n');
          } catch {
            return false;
          }
        }, `no device entry for ${deviceId}`);
      } finally {
        stop();
      }
      return readFileSync(file, 'utf8');
    }
    try {
      a.use();
      await a.controller.add();
      await controllerSettled(a.controller);
      const [link] = page.allLinks(a.store);
      a.controller.dispose();

      b.use();
      await b.store.load();
      await b.controller.add();
      await controllerSettled(b.controller);
      assert.deepEqual(b.status, [
        'Reading Prints\u2026',
        'Prints is already in the library. Its models were matched by where they are in the folder, so none were added twice.',
      ]);
      assert.deepEqual(page.allLinks(b.store), [link]);
      assert.deepEqual((await b.harness.call('links_places')).ok, [{ id: link.id, path: printsB, exists: true }]);
      const ids = (pc) => pc.linkedItems().map((item) => item.id).sort();
      assert.deepEqual(ids(b), ids(a));
      assert.deepEqual(ids(b), [linkedId(link.id, 'a.stl'), linkedId(link.id, 'sub/b.stl')].sort());
      b.controller.dispose();

      const entries = {};
      for (const [pc, deviceId, name] of [
        [a, 'winCOMPA01', 'Workshop'],
        [b, 'winCOMPB01', 'Laptop'],
      ]) {
        const text = await deviceEntry(pc, deviceId);
        const entry = JSON.parse(text);
        assert.equal(
          text,
          `{\n  "deviceID": "${deviceId}",\n  "name": "${name}",\n  "app": "Corvantile for Linux",\n  "version": "0.6.2",\n  "lastOpenedAt": "${entry.lastOpenedAt}"\n}\n`,
        );
        assert.ok(!Number.isNaN(Date.parse(entry.lastOpenedAt)));
        entries[deviceId] = entry;
      }
      a.use();
      assert.deepEqual(await page.otherDevices(a.store), [entries.winCOMPB01]);
      b.use();
      assert.deepEqual(await page.otherDevices(b.store), [entries.winCOMPA01]);
    } finally {
      await a.close();
      await b.close();
    }
  });
});
