// The page's linked and watched folders and Recently Deleted over the real native layer: the
// page's own modules scan, read and import through the command harness and keep their records and
// blobs in a real library folder. Linked trees are only ever read.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  appendFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { freshHome, startHarness } from './harness.mjs';
import { bridgeToHarness, controllerSettled, importPage, writeSettings } from './page.mjs';

const page = await importPage(
  'store/store.ts',
  'platform/nativeFiles.ts',
  'platform/DesktopAdapter.ts',
  'linkedFolders/addFolder.ts',
  'linkedFolders/linkedFolderController.ts',
  'records/links.ts',
  'linkedFolders/reconcileLink.ts',
  'linkedFolders/copyInFolder.ts',
  'linkedFolders/linkMessages.ts',
  'records/recentlyDeleted.ts',
  'records/items.ts',
  'records/itemView.ts',
);

const FILE_TIME = new Date('2025-03-04T05:06:07.000Z');
const DAY = 86_400_000;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const linkedId = (linkId, path) => `lk-${sha256(`${linkId}\n${path}`).slice(0, 40)}`;

/** Writes files (name to bytes or a byte count) with one fixed time, as a copy from elsewhere has. */
function writeTree(folder, files) {
  for (const [name, content] of Object.entries(files)) {
    const path = join(folder, name);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, typeof content === 'number' ? Buffer.alloc(content, name) : content);
    utimesSync(path, FILE_TIME, FILE_TIME);
  }
}

/** Every entry below `folder` with what a change would alter: name, kind, size, time, inode. */
const treeFacts = (folder) => execFileSync('find', [folder, '-printf', '%P %y %s %T@ %i\n']).toString().split('\n').sort();

/** The names and texts of the files below a folder of the library. */
function folderTexts(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true })
    .sort()
    .map((name) => [name, statSync(join(folder, name)).isDirectory() ? '' : readFileSync(join(folder, name), 'utf8')]);
}

const blobNames = (library) => (existsSync(join(library, 'blobs')) ? readdirSync(join(library, 'blobs')).sort() : []);

/**
 * One computer: its own HOME and device id, a harness with scripted dialogs and online-only list,
 * and the page's store and links over it. `use()` points the page's bridge at it.
 */
async function computer({ library, deviceId, env = freshHome(), dialogs = [], onlineOnly = [] }) {
  mkdirSync(library, { recursive: true });
  writeSettings(env, { libraryFolder: library, deviceId });
  const listFile = join(env.HOME, 'online-only.json');
  writeFileSync(listFile, JSON.stringify(onlineOnly));
  const harness = startHarness({ env, dialogs, extraEnv: { CORVANTILE_TEST_ONLINE_ONLY: listFile } });
  const use = () => bridgeToHarness(harness);
  use();
  const store = await page.LibraryStore.open(new page.NativeFiles(), deviceId);
  const adapter = new page.DesktopAdapter();
  const { links } = adapter;
  const status = [];
  const report = (text) => status.push(text);
  /** A pass over a linked folder with a new scan: its result and its text. */
  async function pass(link, scan) {
    const result = await page.reconcileLink(store, link, scan ?? (await links.scan(link.id)));
    return { result, text: page.reconcileMessage(link, result) };
  }
  const setOnlineOnly = (paths) => writeFileSync(listFile, JSON.stringify(paths));
  /** Links the folder `library_choose` left waiting, as "Show These Models" does, through a controller that then stops. */
  async function adoptWaiting() {
    const controller = page.linkedFolderController({ store, platform: adapter, status: report });
    await controller.adoptPicked();
    await controllerSettled(controller);
    controller.dispose();
  }
  return { env, harness, store, links, status, report, pass, setOnlineOnly, adoptWaiting, use, close: () => harness.close() };
}

const itemAt = (store, path) =>
  [...store.records('item'), ...store.deletedRecords('item')].find((record) => record.fields.linkPath?.v === path);
const fieldsOf = (record) => Object.fromEntries(Object.entries(record.fields).map(([name, field]) => [name, field.v]));

/** A library whose computer has linked Prints/ the way the folder offer's "Show These Models" does. */
async function linkedPrints(files = { 'a.stl': 100, 'sub/b.stl': 200, 'c.3mf': 300, 'notes.txt': 'notes' }) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  const prints = join(env.HOME, 'Prints');
  writeTree(prints, files);
  const pc = await computer({ env, library, deviceId: 'winLINKS01', dialogs: [prints], onlineOnly: [join(prints, 'c.3mf')] });
  assert.equal((await pc.harness.call('library_choose')).ok.offer.path, prints);
  const tree = treeFacts(prints);
  await pc.adoptWaiting();
  const [link] = page.allLinks(pc.store);
  return { ...pc, library, prints, tree, link };
}

describe('a linked folder on the page', () => {
  it('links the folder the library choice left waiting, with models that point into it', async () => {
    const pc = await linkedPrints();
    try {
      assert.deepEqual(pc.status, ['Reading Prints\u2026', 'Prints: found 3 new models.']);
      const places = (await pc.harness.call('links_places')).ok;
      assert.deepEqual(places, [{ id: pc.link.id, path: pc.prints, exists: true }]);
      assert.deepEqual(pc.link, { id: pc.link.id, name: 'Prints', createdAt: pc.link.createdAt, mode: 'link' });
      for (const [path, size, folder] of [
        ['a.stl', 100, 'Prints'],
        ['sub/b.stl', 200, 'Prints/sub'],
        ['c.3mf', 300, 'Prints'],
      ]) {
        const record = itemAt(pc.store, path);
        assert.equal(record.id, linkedId(pc.link.id, path));
        assert.deepEqual(
          [record.fields.linkPath.v, record.fields.linkModifiedMs.v, record.fields.byteCount.v, record.fields.sha256.v, record.fields.folderPaths.v],
          [path, FILE_TIME.getTime(), size, '', [folder]],
        );
      }
      assert.deepEqual(blobNames(pc.library), []);
      assert.deepEqual(treeFacts(pc.prints), pc.tree);
      const { result, text } = await pc.pass(pc.link);
      assert.equal(text, null);
      assert.deepEqual(result.onlineOnly, [itemAt(pc.store, 'c.3mf').id]);
      assert.deepEqual(result.onDisk.sort(), [itemAt(pc.store, 'a.stl').id, itemAt(pc.store, 'sub/b.stl').id].sort());
    } finally {
      await pc.close();
    }
  });

  it('follows moved files with their details, and untouched tags follow on the pass after', async () => {
    const pc = await linkedPrints();
    try {
      const a = itemAt(pc.store, 'a.stl');
      renameSync(join(pc.prints, 'a.stl'), join(pc.prints, 'sub', 'd.stl'));
      assert.equal((await pc.pass(pc.link)).text, 'Prints: 1 model had moved inside the folder and kept its details.');
      const moved = page.itemView(pc.store.get('item', a.id));
      assert.deepEqual([moved.linkPath, moved.displayName, moved.folderPaths], ['sub/d.stl', 'd', ['Prints/sub']]);
      assert.ok(!moved.tags.includes('sub'));

      const c = page.itemView(itemAt(pc.store, 'c.3mf'));
      await page.editItem(pc.store, c, { displayName: 'Cup', category: c.category, tags: c.tags });
      renameSync(join(pc.prints, 'c.3mf'), join(pc.prints, 'sub', 'cup.3mf'));
      assert.equal((await pc.pass(pc.link)).text, 'Prints: 1 model had moved inside the folder and kept its details.');
      assert.equal(page.itemView(pc.store.get('item', c.id)).displayName, 'Cup');

      assert.equal((await pc.pass(pc.link)).text, null);
      assert.ok(page.itemView(pc.store.get('item', a.id)).tags.includes('sub'));
    } finally {
      await pc.close();
    }
  });

  it('sends a model whose file left to Recently Deleted and brings it back with its file', async () => {
    const pc = await linkedPrints();
    try {
      const file = join(pc.prints, 'sub', 'b.stl');
      const bytes = readFileSync(file);
      rmSync(file);
      assert.equal((await pc.pass(pc.link)).text, 'Prints: 1 model whose file left the folder is now in Recently Deleted.');
      const b = itemAt(pc.store, 'sub/b.stl');
      assert.equal(b.fields.linkGone.v, true);
      assert.deepEqual(page.recentlyDeleted(pc.store).map((item) => item.id), [b.id]);
      writeTree(pc.prints, { 'sub/b.stl': bytes });
      assert.equal((await pc.pass(pc.link)).text, 'Prints: 1 model came back.');
      assert.deepEqual([pc.store.get('item', b.id).deleted.v, pc.store.get('item', b.id).fields.linkGone.v], [false, false]);
      assert.deepEqual(page.recentlyDeleted(pc.store), []);
    } finally {
      await pc.close();
    }
  });

  it('forgets the hash and measurements of a changed file, and keeps a model the user deleted deleted', async () => {
    const pc = await linkedPrints();
    try {
      const a = page.itemView(itemAt(pc.store, 'a.stl'));
      const bytes = await pc.links.read(pc.link.id, 'a.stl');
      assert.equal(await page.fillLinkedHash(pc.store, a, bytes), sha256(readFileSync(join(pc.prints, 'a.stl'))));
      await pc.store.put('item', a.id, { measurements: { triangles: 12, size: [1, 1, 1], volume: 1 } });
      appendFileSync(join(pc.prints, 'a.stl'), 'x');
      utimesSync(join(pc.prints, 'a.stl'), FILE_TIME, FILE_TIME);
      assert.equal((await pc.pass(pc.link)).text, 'Prints: 1 file had changed.');
      assert.deepEqual(
        [pc.store.get('item', a.id).fields.sha256.v, pc.store.get('item', a.id).fields.measurements.v, pc.store.get('item', a.id).fields.byteCount.v],
        ['', null, 101],
      );

      await page.changeItems(pc.store, [page.itemView(pc.store.get('item', a.id))], { kind: 'delete' });
      for (let i = 0; i < 2; i += 1) assert.equal((await pc.pass(pc.link)).text, null);
      assert.equal(pc.store.get('item', a.id).deleted.v, true);
    } finally {
      await pc.close();
    }
  });

  it('guesses no move between files of one size and time, and changes nothing while the folder looks empty', async () => {
    const pc = await linkedPrints({ 'x1.stl': 'same bytes', 'x2.stl': 'same bytes' });
    try {
      assert.deepEqual(pc.status, ['Reading Prints\u2026', 'Prints: found 2 new models.']);
      for (const n of [1, 2]) renameSync(join(pc.prints, `x${n}.stl`), join(pc.prints, `y${n}.stl`));
      assert.equal(
        (await pc.pass(pc.link)).text,
        'Prints: found 2 new models; 2 models whose files left the folder are now in Recently Deleted.',
      );
      for (const n of [1, 2]) rmSync(join(pc.prints, `y${n}.stl`));
      writeTree(pc.prints, { 'readme.txt': 'r' });
      const before = [folderTexts(join(pc.library, 'items')), folderTexts(join(pc.library, 'changes'))];
      assert.equal(
        (await pc.pass(pc.link)).text,
        'Prints looks empty right now, so nothing was changed. If its drive is still signing in, it will be read again shortly.',
      );
      assert.deepEqual([folderTexts(join(pc.library, 'items')), folderTexts(join(pc.library, 'changes'))], before);
    } finally {
      await pc.close();
    }
  });

  it('takes a link away with its 3 live models, leaving none in Recently Deleted and copied-in models as they are', async () => {
    const pc = await linkedPrints({ 'a.stl': 1, 'b.stl': 2, 'c.stl': 3, 'd.stl': 4, 'e.stl': 5 });
    try {
      await page.changeItems(pc.store, ['d.stl', 'e.stl'].map((path) => page.itemView(itemAt(pc.store, path))), { kind: 'delete' });
      const blob = await pc.store.addBlob(new TextEncoder().encode('solid copy\nendsolid\n'), 'copy.stl');
      const { item: copied } = await page.addItem(pc.store, blob, Date.now(), 'Prints');
      const copiedFile = join(pc.library, 'items', `${copied.id}.json`);
      const copiedText = readFileSync(copiedFile, 'utf8');
      assert.equal(await page.removeLink(pc.store, pc.link), 3);
      assert.deepEqual(page.recentlyDeleted(pc.store), []);
      assert.equal(readFileSync(copiedFile, 'utf8'), copiedText);
      const reopened = await page.LibraryStore.open(new page.NativeFiles(), 'winLINKS01');
      assert.deepEqual(page.recentlyDeleted(reopened), []);
      assert.deepEqual(reopened.records('item').map((record) => record.id), [copied.id]);
      assert.deepEqual(page.allLinks(reopened), []);
      assert.deepEqual(treeFacts(pc.prints), pc.tree);
    } finally {
      await pc.close();
    }
  });
});

describe('one linked folder on two computers', () => {
  it('matches the second computer\u2019s copy by its files, in either normal form, and makes each new file one model', async () => {
    const library = join(freshHome().HOME, 'Shared Library');
    const source = join(freshHome().HOME, 'Prints');
    writeTree(source, { 'Caf\u00e9/t\u00eate.stl': 'solid tete\nendsolid\n', 'top.stl': 'solid top\nendsolid\n' });
    const [envA, envB] = [freshHome(), freshHome()];
    const [printsA, printsB] = [join(envA.HOME, 'Prints'), join(envB.HOME, 'Prints')];
    execFileSync('cp', ['-a', source, printsA]);
    execFileSync('cp', ['-a', source, printsB]);
    renameSync(join(printsB, 'Caf\u00e9', 't\u00eate.stl'), join(printsB, 'Caf\u00e9', 'te\u0302te.stl'));
    renameSync(join(printsB, 'Caf\u00e9'), join(printsB, 'Cafe\u0301'));

    const a = await computer({ env: envA, library, deviceId: 'winCOMPA01', dialogs: [printsA] });
    const b = await computer({ env: envB, library, deviceId: 'winCOMPB01', dialogs: [printsB] });
    try {
      a.use();
      await a.harness.call('library_choose');
      await a.adoptWaiting();
      assert.deepEqual(a.status, ['Reading Prints\u2026', 'Prints: found 2 new models.']);
      const [link] = page.allLinks(a.store);

      b.use();
      await b.store.load();
      await b.harness.call('library_choose');
      await b.adoptWaiting();
      assert.deepEqual(b.status, [
        'Reading Prints\u2026',
        'Prints is already in the library. Its models were matched by where they are in the folder, so none were added twice.',
      ]);
      assert.deepEqual((await b.harness.call('links_places')).ok, [{ id: link.id, path: printsB, exists: true }]);
      assert.deepEqual((await b.links.scan(link.id)).map((entry) => entry.path), ['Cafe\u0301/te\u0302te.stl', 'top.stl']);
      assert.equal(b.store.records('item').length, 2);
      assert.equal(existsSync(join(library, 'changes', 'winCOMPB01')), false, 'the second computer wrote nothing');

      writeTree(printsA, { 'new.stl': 'solid new\nendsolid\n' });
      writeTree(printsB, { 'new.stl': 'solid new\nendsolid\n' });
      a.use();
      assert.equal((await a.pass(link)).text, 'Prints: found 1 new model.');
      b.use();
      assert.equal((await b.pass(link)).text, 'Prints: found 1 new model.');
      await b.store.load();
      a.use();
      await a.store.load();
      assert.deepEqual(readdirSync(join(library, 'items')).length, 3);
      assert.deepEqual(a.store.records('item').map((record) => record.id).sort(), b.store.records('item').map((record) => record.id).sort());

      const fromA = itemAt(a.store, 'Caf\u00e9/t\u00eate.stl');
      b.use();
      const read = await b.links.read(link.id, fromA.fields.linkPath.v);
      assert.equal(new TextDecoder().decode(read), 'solid tete\nendsolid\n');
    } finally {
      await a.close();
      await b.close();
    }
  });
});

describe('a watched folder on the page', () => {
  it('copies each new file in once, waits for files still in the cloud and passes over files gone', async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    const downloads = join(env.HOME, 'Downloads');
    writeTree(downloads, { 'a.stl': 'solid a\nendsolid\n', 'b.stl': 'solid b\nendsolid\n', 'notes.txt': 'n' });
    const pc = await computer({ env, library, deviceId: 'winWATCH01', dialogs: [downloads] });
    const handled = new Set();
    const copyIn = async (link, scan) => {
      const result = await page.copyInFolder(pc.store, link, scan ?? (await pc.links.scan(link.id)), handled, (path) =>
        pc.links.copyIn(pc.store, link.id, path),
      );
      for (const key of result.handled) handled.add(key);
      const text = page.copyInMessage(link, result);
      if (text !== null) pc.report(text);
      return text;
    };
    try {
      await page.addFolder({ store: pc.store, links: pc.links, status: pc.report, pass: copyIn }, 'import', (id) => pc.links.choose(id));
      assert.deepEqual(pc.status, ['Reading Downloads\u2026', 'Downloads: copied in 2 new models.']);
      const [link] = page.allLinks(pc.store);
      assert.equal(link.mode, 'import');
      const sums = execFileSync('sha256sum', ['a.stl', 'b.stl'], { cwd: downloads }).toString().trim().split('\n');
      assert.deepEqual(blobNames(library), sums.map((line) => `${line.split(' ')[0]}.stl`).sort());
      assert.equal(await copyIn(link), null, 'handled files are not copied again');

      writeTree(downloads, { 'sub/again.stl': 'solid a\nendsolid\n' });
      assert.equal(await copyIn(link), 'Downloads: 1 file was already in the library.');
      const a = page.allItems(pc.store).find((item) => item.originalFilename === 'a.stl');
      assert.deepEqual(a.folderPaths, ['Downloads', 'Downloads/sub']);

      const waiting = 'Downloads: 1 file is still in the cloud and will be copied once on this PC (set your cloud drive to keep this folder available offline).';
      writeTree(downloads, { 'c.stl': 'solid c\nendsolid\n' });
      pc.setOnlineOnly([join(downloads, 'c.stl')]);
      assert.equal(await copyIn(link), waiting);
      pc.setOnlineOnly([]);
      const scan = await pc.links.scan(link.id);
      pc.setOnlineOnly([join(downloads, 'c.stl')]);
      assert.equal(await copyIn(link, scan), waiting, 'the import finds it online-only after the scan');
      pc.setOnlineOnly([]);
      assert.equal(await copyIn(link), 'Downloads: copied in 1 new model.');

      writeTree(downloads, { 'd.stl': 'solid d\nendsolid\n' });
      const withD = await pc.links.scan(link.id);
      rmSync(join(downloads, 'd.stl'));
      assert.equal(await copyIn(link, withD), null);
      assert.equal(page.allItems(pc.store).length, 3);
      assert.equal(blobNames(library).length, 3);
    } finally {
      await pc.close();
    }
  });
});

describe('purging over the native layer', () => {
  /** A computer with one deleted model whose file was imported an hour ago, and its thumbnail. */
  async function deletedModel({ otherComputer = false } = {}) {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    const prints = join(env.HOME, 'Prints');
    const bytes = 'solid cube\nendsolid\n';
    writeTree(prints, { 'cube.stl': bytes });
    const pc = await computer({ env, library, deviceId: 'winPURGE01', dialogs: [prints] });
    if (otherComputer) writeTree(join(library, 'changes', 'winOTHER01'), { '00000001.json': '[]\n' });
    const blob = await pc.store.addBlob(new TextEncoder().encode(bytes), 'cube.stl');
    const { item } = await page.addItem(pc.store, blob, Date.now());
    await pc.store.fs.writeBytes(`thumbs/${blob.sha256}.jpg`, new Uint8Array([0xff, 0xd8]));
    const blobFile = join(library, 'blobs', `${blob.sha256}.stl`);
    const anHourAgo = new Date(Date.now() - 3_600_000);
    utimesSync(blobFile, anHourAgo, anHourAgo);
    await page.changeItems(pc.store, [item], { kind: 'delete' });
    const thumbFile = join(library, 'thumbs', `${blob.sha256}.jpg`);
    return { ...pc, item, prints, blobFile, thumbFile, onDisk: () => [existsSync(blobFile), existsSync(thumbFile)] };
  }

  it('removes the file and thumbnail at once on a library of one computer', async () => {
    const pc = await deletedModel();
    try {
      assert.deepEqual(await page.purgeItems(pc.store, [pc.item]), { purged: 1, removed: 1, waiting: 0 });
      assert.deepEqual(pc.onDisk(), [false, false]);
    } finally {
      await pc.close();
    }
  });

  it('lets the file wait a week for another computer, then removes it', async () => {
    const pc = await deletedModel({ otherComputer: true });
    try {
      const purgedAt = Date.now();
      assert.deepEqual(await page.purgeItems(pc.store, [pc.item], () => purgedAt), { purged: 1, removed: 0, waiting: 1 });
      assert.deepEqual(pc.onDisk(), [true, true]);
      assert.deepEqual(await page.cleanUpBlobs(pc.store, purgedAt + 7 * DAY), { removed: 1, waiting: 0 });
      assert.deepEqual(pc.onDisk(), [false, false]);
    } finally {
      await pc.close();
    }
  });

  it('keeps a file whose bytes were imported again after the purge, as for a model of another computer', async () => {
    const pc = await deletedModel({ otherComputer: true });
    try {
      const purgedAt = Date.now() - 60_000;
      await page.purgeItems(pc.store, [pc.item], () => purgedAt);
      const place = await pc.links.choose('ln-1-0001');
      assert.equal(place.path, pc.prints);
      const again = await pc.links.copyIn(pc.store, 'ln-1-0001', 'cube.stl');
      assert.deepEqual([again.sha256, again.added], [pc.item.sha256, false]);
      assert.deepEqual(await page.cleanUpBlobs(pc.store, purgedAt + 8 * DAY), { removed: 0, waiting: 0 });
      assert.deepEqual(pc.onDisk(), [true, true]);
    } finally {
      await pc.close();
    }
  });
});
