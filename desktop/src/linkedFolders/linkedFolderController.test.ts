import 'fake-indexeddb/auto';

import { afterEach, describe, expect, it, vi } from 'vitest';

import type { FolderChange, LinkPlace, PickedFolder, ScanEntry } from '../platform/types';
import { JOURNAL } from '../printRecords/journal';
import { allItems, ITEM, itemView } from '../records/itemView';
import { allLinks, createLink, type LinkMode, type LinkView } from '../records/links';
import { recentlyDeleted } from '../records/recentlyDeleted';
import { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { readHandled } from './handledKeys';
import { linkedFolderController, type LinkedFolderController } from './linkedFolderController';
import { reconcileLink } from './reconcileLink';
import { PASS_TIME, scanEntry, scanOf } from './testing/linkedFolders';
import { findTwinLink, mergeTwinLink } from './twinLinks';

/**
 * The native side's links as a test sees them: places by id, folders by path with their scans,
 * dialog answers in order, and scans that can be held open until the test lets them go.
 */
class FakeFolders {
  readonly available = true;
  readonly placed = new Map<string, LinkPlace>();
  /** The scan of each folder path, or the failure its scan gives. */
  readonly folders = new Map<string, ScanEntry[] | string | Error>();
  readonly dialog: (PickedFolder | null)[] = [];
  /** The link ids scanned, in order. */
  readonly scanned: string[] = [];
  private readonly held = new Map<string, () => void>();
  private readonly holding = new Set<string>();
  changeHandler: ((change: FolderChange) => void) | null = null;
  readonly watchFolders = vi.fn(async () => undefined);

  place(id: string, path: string, exists = true): void {
    this.placed.set(id, { id, path, exists });
  }

  /** The next scan of the link waits until `letGo`. */
  hold(id: string): void {
    this.holding.add(id);
  }

  letGo(id: string): void {
    this.held.get(id)?.();
    this.held.delete(id);
  }

  isHeld(id: string): boolean {
    return this.held.has(id);
  }

  readonly links = {
    available: true,
    choose: vi.fn(async (id: string) => this.answer(id)),
    adoptPicked: vi.fn(async (id: string) => this.answer(id)),
    places: vi.fn(async () => [...this.placed.values()]),
    forget: vi.fn(async (id: string) => void this.placed.delete(id)),
    movePlace: vi.fn(async (from: string, to: string) => {
      this.placed.set(to, { ...this.placed.get(from)!, id: to });
      this.placed.delete(from);
    }),
    scan: vi.fn(async (id: string) => {
      this.scanned.push(id);
      if (this.holding.delete(id)) await new Promise<void>((resolve) => this.held.set(id, resolve));
      const found = this.folders.get((this.placed.get(id)?.path ?? '').replace(/\/+$/, ''));
      if (found === undefined) throw 'The linked folder is not there now.';
      if (!Array.isArray(found)) throw found;
      return found;
    }),
    read: vi.fn(async () => null),
    copyIn: vi.fn(async (library: LibraryStore, _id: string, path: string) => library.addBlob(new TextEncoder().encode(`solid ${path}\n`), path)),
  };

  readonly platform = {
    links: this.links,
    watchFolders: this.watchFolders,
    onFolderChange: (handler: (change: FolderChange) => void) => {
      this.changeHandler = handler;
      return () => {
        this.changeHandler = null;
      };
    },
  };

  folderChanged(...links: string[]): void {
    this.changeHandler?.({ library: false, links });
  }

  private answer(id: string): PickedFolder | null {
    const folder = this.dialog.shift() ?? null;
    if (folder) this.place(id, folder.path);
    return folder;
  }
}

let linksMade = 0;
const controllers: LinkedFolderController[] = [];
afterEach(() => {
  for (const controller of controllers.splice(0)) controller.dispose();
});

/** A library with links (name, mode, folder files) already placed here, and its controller started. */
async function library(
  folders: [name: string, mode: LinkMode, scan: ScanEntry[] | string | Error][] = [],
  { readOnly = false } = {},
) {
  const { store } = readOnly ? await openReadOnlyLibrary() : await openTestLibrary();
  const fake = new FakeFolders();
  const links: LinkView[] = [];
  for (const [index, [name, mode, scan]] of folders.entries()) {
    // Ids differ from test to test: the handled keys of watched folders stay in IndexedDB.
    const id = `ln-${PASS_TIME + index}-${(linksMade += 1).toString(16).padStart(4, '0')}`;
    links.push(readOnly ? { id, name, mode, createdAt: '' } : await createLink(store, id, name, PASS_TIME + index, mode));
    fake.place(id, `/home/me/${name}`);
    fake.folders.set(`/home/me/${name}`, scan);
  }
  const status: string[] = [];
  let clock = 1_000;
  const controller = linkedFolderController({
    store,
    platform: fake.platform,
    status: (text) => status.push(text),
    now: () => PASS_TIME,
    monotonic: () => clock,
  });
  controllers.push(controller);
  const settled = () => vi.waitFor(() => expect(controller.scanning).toBe(false));
  await settled();
  /** Starts a pass over all that waits in the scan of the link; the scans seen so far are forgotten. */
  const passHeldAt = async (link: LinkView) => {
    fake.scanned.length = 0;
    fake.hold(link.id);
    void controller.rescan();
    await vi.waitFor(() => expect(fake.isHeld(link.id)).toBe(true));
  };
  return {
    passHeldAt,
    store,
    fake,
    links,
    status,
    controller,
    settled,
    setClock: (ms: number) => {
      clock = ms;
    },
  };
}

const liveOf = (store: LibraryStore, link: LinkView) => allItems(store).filter((item) => item.linkID === link.id);

describe('passes over the folders', () => {
  it('reads every folder when it starts, and reports each in one line', async () => {
    const { status, fake, links } = await library([
      ['Prints', 'link', scanOf('a.stl', 'b.stl')],
      ['Downloads', 'import', scanOf('c.stl')],
    ]);
    expect(fake.scanned).toEqual(links.map((link) => link.id));
    expect(status).toEqual(['Prints: found 2 new models. Downloads: copied in 1 new model.']);
  });

  it('gives two folder changes during a pass exactly one more pass, over just those two folders', async () => {
    const { passHeldAt, fake, links, settled } = await library([
      ['L0', 'link', scanOf('a.stl')],
      ['L1', 'link', scanOf('b.stl')],
      ['L2', 'link', scanOf('c.stl')],
    ]);
    await passHeldAt(links[0]!);
    fake.folderChanged(links[1]!.id);
    fake.folderChanged(links[2]!.id);
    fake.letGo(links[0]!.id);
    await settled();
    const [l0, l1, l2] = links.map((link) => link.id);
    expect(fake.scanned).toEqual([l0, l1, l2, l1, l2]);
  });

  it.each<[string, (controller: LinkedFolderController, fake: FakeFolders, ids: string[]) => void]>([
    ['two requests for all', (controller) => void (controller.rescan(), controller.rescan())],
    ['a folder change, then a request for all', (controller, fake, ids) => void (fake.folderChanged(ids[1]!), controller.rescan())],
    ['a request for all, then a folder change', (controller, fake, ids) => void (controller.rescan(), fake.folderChanged(ids[1]!))],
  ])('gives %s during a pass one more pass over all', async (_, request) => {
    const { passHeldAt, fake, links, controller, settled } = await library([
      ['L0', 'link', scanOf('a.stl')],
      ['L1', 'link', scanOf('b.stl')],
    ]);
    await passHeldAt(links[0]!);
    const ids = links.map((link) => link.id);
    request(controller, fake, ids);
    fake.letGo(ids[0]!);
    await settled();
    expect(fake.scanned).toEqual([...ids, ...ids]);
  });

  it('passes over a folder change that names no folder of this library', async () => {
    const { fake, controller } = await library([['L0', 'link', scanOf('a.stl')]]);
    fake.scanned.length = 0;
    fake.folderChanged();
    fake.folderChanged('ln-9-0009');
    expect(controller.scanning).toBe(false);
    expect(fake.scanned).toEqual([]);
  });

  it('rebuilds the folder watchers on the first pass and then only when the places change, whatever they answer', async () => {
    const { fake, links, controller, settled, status } = await library([['Prints', 'link', scanOf('a.stl')]]);
    expect(fake.watchFolders).toHaveBeenCalledTimes(1);
    await controller.rescan();
    expect(fake.watchFolders).toHaveBeenCalledTimes(1);
    fake.watchFolders.mockRejectedValue('watcher is busy');
    fake.place(links[0]!.id, '/home/me/Prints', false);
    await controller.rescan();
    await settled();
    expect(fake.watchFolders).toHaveBeenCalledTimes(2);
    fake.place(links[0]!.id, '/home/me/Prints');
    fake.folders.set('/home/me/Prints', scanOf('a.stl', 'b.stl'));
    await controller.rescan();
    expect(fake.watchFolders).toHaveBeenCalledTimes(3);
    expect(status.at(-1)).toBe('Prints: found 1 new model.');
  });

  it('watches the library folder itself from the first pass, also with no links at all', async () => {
    const { fake } = await library();
    expect(fake.watchFolders).toHaveBeenCalledTimes(1);
  });

  it.each([
    [30_000, 0],
    [60_000, 0],
    [61_000, 1],
  ])('reads every folder again on a focus %i ms after the last pass: %i passes', async (after, passes) => {
    const { fake, controller, settled, setClock } = await library([['Prints', 'link', scanOf('a.stl')]]);
    fake.scanned.length = 0;
    setClock(1_000 + after);
    controller.windowFocused();
    await settled();
    expect(fake.scanned).toHaveLength(passes);
  });

  it('reports a folder that cannot be read and goes on with the others', async () => {
    const { status, store, links } = await library([
      ['Models', 'link', 'Permission denied.'],
      ['Prints', 'link', scanOf('a.stl')],
      ['Cloud', 'link', new Error('')],
    ]);
    expect(status).toEqual(['Models could not be read: Permission denied. Prints: found 1 new model. Cloud could not be read: The folder could not be read.']);
    expect(liveOf(store, links[1]!)).toHaveLength(1);
  });

  it('passes over folders that are not on this computer now', async () => {
    const { fake, links, controller, status } = await library([['Prints', 'link', scanOf('a.stl')]]);
    fake.scanned.length = 0;
    fake.place(links[0]!.id, '/home/me/Prints', false);
    await controller.rescan();
    fake.placed.delete(links[0]!.id);
    await controller.rescan();
    expect(fake.scanned).toEqual([]);
    expect(status).toEqual(['Prints: found 1 new model.']);
  });

  it.each([
    [25, true],
    [20, false],
  ])('shows the progress of copying %i new files of a watched folder: %s', async (count, shown) => {
    const paths = Array.from({ length: count }, (_, i) => `m${i}.stl`);
    const { status } = await library([['Downloads', 'import', scanOf(...paths)]]);
    const progress = Array.from({ length: count }, (_, i) => `Copying from Downloads: ${i} of ${count} models\u2026`);
    expect(status).toEqual([...(shown ? progress : []), `Downloads: copied in ${count} new models.`]);
  });

  it('shows the progress of a linked folder with more than 400 changes, batch by batch', async () => {
    const paths = Array.from({ length: 401 }, (_, i) => `m${i}.stl`);
    const { status } = await library([['Prints', 'link', scanOf(...paths)]]);
    expect(status).toEqual([
      'Reading Prints: 0 of 401 models\u2026',
      'Reading Prints: 200 of 401 models\u2026',
      'Reading Prints: 400 of 401 models\u2026',
      'Prints: found 401 new models.',
    ]);
  });

  it('copies each file of a watched folder in once, keeping its keys per folder', async () => {
    const { controller, links, status, store } = await library([['Downloads', 'import', scanOf('a.stl', 'b.stl')]]);
    await controller.rescan();
    expect(status).toEqual(['Downloads: copied in 2 new models.']);
    expect(await readHandled(links[0]!.id)).toEqual(['a.stl|100|1000000', 'b.stl|100|1000000']);
    expect(allItems(store)).toHaveLength(2);
  });

  it('keeps the online-only and on-disk models of the last pass over all, and adds those of a pass over some', async () => {
    const { controller, fake, links, store, settled } = await library([
      ['Prints', 'link', [scanEntry('a.stl'), scanEntry('cloud.stl', { onlineOnly: true })]],
      ['Other', 'link', scanOf('b.stl')],
    ]);
    const ids = Object.fromEntries(allItems(store).map((item) => [item.linkPath, item.id]));
    const sets = () => [[...controller.offline].sort(), [...controller.onDisk].sort()];
    const idsOf = (...paths: string[]) => paths.map((path) => ids[path]).sort();
    expect(sets()).toEqual([idsOf('cloud.stl'), idsOf('a.stl', 'b.stl')]);
    controller.markOnDisk(ids['cloud.stl']!);
    expect(sets()).toEqual([[], idsOf('a.stl', 'b.stl', 'cloud.stl')]);

    fake.folders.set('/home/me/Other', [scanEntry('b.stl', { onlineOnly: true })]);
    fake.folderChanged(links[1]!.id);
    await settled();
    expect(sets()).toEqual([idsOf('b.stl'), idsOf('a.stl', 'b.stl', 'cloud.stl')]);
    await controller.rescan();
    expect(sets()).toEqual([idsOf('b.stl', 'cloud.stl'), idsOf('a.stl')]);
  });

  it('keeps its sets when a pass finds the same models, so that what is drawn from them stays', async () => {
    const { controller } = await library([['Prints', 'link', [scanEntry('a.stl'), scanEntry('cloud.stl', { onlineOnly: true })]]]);
    const { offline, onDisk } = controller;
    await controller.rescan();
    expect(controller.offline).toBe(offline);
    expect(controller.onDisk).toBe(onDisk);
  });

  it('on a library opened for viewing only reads the places and rebuilds the watchers, and changes nothing', async () => {
    const { fake, controller, status, store } = await library([['Prints', 'link', scanOf('a.stl')]], { readOnly: true });
    expect(fake.links.places).toHaveBeenCalledTimes(1);
    expect(fake.watchFolders).toHaveBeenCalledTimes(1);
    expect(fake.scanned).toEqual([]);
    expect(controller.places.size).toBe(1);
    await controller.add();
    expect(status).toEqual([store.readOnlyReason]);
    expect(fake.links.choose).not.toHaveBeenCalled();
  });

  it('passes over a link that was taken away before its turn came', async () => {
    const { passHeldAt, fake, links, store, settled } = await library([
      ['L0', 'link', scanOf('a.stl')],
      ['L1', 'link', scanOf('b.stl')],
    ]);
    await passHeldAt(links[0]!);
    fake.folderChanged(links[1]!.id);
    await store.setDeleted('link', links[1]!.id, true);
    fake.letGo(links[0]!.id);
    await settled();
    expect(fake.scanned).toEqual([links[0]!.id]);
  });
});

describe('adding a folder', () => {
  const models = { path: '/home/me/Models', name: 'Models' };

  it('stores nothing and shows nothing when the dialog is cancelled', async () => {
    const { controller, fake, store, status } = await library();
    fake.dialog.push(null);
    await controller.add();
    expect([store.records('link'), status, [...fake.placed.keys()]]).toEqual([[], [], []]);
  });

  it('links a new folder and reads it with the scan it made', async () => {
    const { controller, fake, store, status, settled } = await library();
    fake.dialog.push(models);
    fake.folders.set(models.path, scanOf('a.stl', 'sub/b.stl'));
    await controller.add();
    await settled();
    const [link] = allLinks(store);
    expect(link).toMatchObject({ name: 'Models', mode: 'link' });
    expect(fake.scanned).toEqual([link!.id]);
    expect(status).toEqual(['Reading Models\u2026', 'Models: found 2 new models.']);
    expect(controller.places.get(link!.id)).toEqual({ id: link!.id, path: models.path, exists: true });
  });

  it('recognises the same folder chosen again by its path and adds none of its models twice', async () => {
    const { controller, fake, store, status, links, settled } = await library([['Models', 'link', scanOf('a.stl', 'b.stl')]]);
    fake.dialog.push({ path: `${models.path}/`, name: 'Models' });
    await controller.add();
    await settled();
    expect(status.slice(1)).toEqual([
      'Reading Models\u2026',
      'Models is already in the library. Its models were matched by where they are in the folder, so none were added twice.',
    ]);
    expect([allLinks(store), allItems(store).length, [...fake.placed.keys()]]).toEqual([links, 2, [links[0]!.id]]);
  });

  it("moves the place to another computer's link of mostly the same files, naming both", async () => {
    const { controller, fake, store, status, settled } = await library();
    const prints = await createLink(store, 'ln-1-0001', 'Prints', PASS_TIME);
    await reconcileLink(store, prints, scanOf('a.stl', 'b.stl', 'c.stl'));
    fake.dialog.push(models);
    fake.folders.set(models.path, scanOf('a.stl', 'b.stl', 'c.stl', 'd.stl'));
    await controller.add();
    await settled();
    expect(status).toEqual([
      'Reading Models\u2026',
      'Models is already in the library as Prints. Its models were matched by where they are in the folder, so none were added twice.',
      'Prints: found 1 new model.',
    ]);
    expect(fake.links.movePlace).toHaveBeenCalledWith(fake.links.choose.mock.calls[0]![0], prints.id);
    expect([allLinks(store), liveOf(store, prints).length]).toEqual([[prints], 4]);
  });

  it('forgets the new place when the folder cannot be read, and says why', async () => {
    const { controller, fake, store, status } = await library();
    fake.dialog.push(models);
    fake.folders.set(models.path, 'Permission denied.');
    await controller.add('import');
    expect(status).toEqual(['Reading Models\u2026', 'Permission denied.']);
    expect(fake.links.forget).toHaveBeenCalledWith(fake.links.choose.mock.calls[0]![0]);
    expect([store.records('link'), fake.placed.size]).toEqual([[], 0]);
  });

  it('watches a folder and copies its models in', async () => {
    const { controller, fake, store, status, settled } = await library();
    fake.dialog.push({ path: '/home/me/Downloads', name: 'Downloads' });
    fake.folders.set('/home/me/Downloads', scanOf('a.stl'));
    await controller.add('import');
    await settled();
    expect(allLinks(store).map((link) => link.mode)).toEqual(['import']);
    expect(status).toEqual(['Reading Downloads\u2026', 'Downloads: copied in 1 new model.']);
    expect(allItems(store).map((item) => item.linkID)).toEqual([null]);
  });

  it('adopts the folder the library-folder choice left waiting as a linked folder', async () => {
    const { controller, fake, store, status, settled } = await library();
    fake.dialog.push(models);
    fake.folders.set(models.path, scanOf('a.stl', 'notes.txt'));
    await controller.adoptPicked();
    await settled();
    expect(fake.links.adoptPicked).toHaveBeenCalledWith(allLinks(store)[0]!.id);
    expect(fake.links.choose).not.toHaveBeenCalled();
    expect(status).toEqual(['Reading Models\u2026', 'Models: found 1 new model.']);
  });

  it('keeps the adopted link when its first pass fails to write, and says why', async () => {
    const files = new FailingFiles();
    const { store } = await openTestLibrary(files);
    const fake = new FakeFolders();
    const status: string[] = [];
    const controller = linkedFolderController({ store, platform: fake.platform, status: (text) => status.push(text) });
    controllers.push(controller);
    await vi.waitFor(() => expect(controller.scanning).toBe(false));
    fake.dialog.push(models);
    fake.folders.set(models.path, scanOf('a.stl'));
    files.writesLeft = 2;
    await controller.adoptPicked();
    await vi.waitFor(() => expect(status).toHaveLength(2));
    expect(status).toEqual(['Reading Models\u2026', `Models could not be read: ${FAILED_WRITE.replace(/\.$/, '')}.`]);
    expect(allLinks(store)).toHaveLength(1);
  });

  it('locates a link on this computer and reads it, and says why a dialog failed', async () => {
    const { controller, fake, store, status, settled } = await library();
    const prints = await createLink(store, 'ln-1-0001', 'Prints', PASS_TIME);
    fake.dialog.push(null);
    await controller.locate(prints);
    fake.dialog.push({ path: '/mnt/Prints', name: 'Prints' });
    fake.folders.set('/mnt/Prints', scanOf('a.stl'));
    await controller.locate(prints);
    await settled();
    expect(fake.links.choose.mock.calls).toEqual([[prints.id], [prints.id]]);
    expect(status).toEqual(['Prints: found 1 new model.']);
    fake.links.choose.mockRejectedValueOnce('This folder is inside the library folder. Choose a folder outside it.');
    await controller.locate(prints);
    expect(status.at(-1)).toBe('This folder is inside the library folder. Choose a folder outside it.');
  });
});

describe('taking a folder away', () => {
  it.each([
    [['a.stl'], 'Prints is no longer shown. 1 model left the library. The files are still in the folder.'],
    [['a.stl', 'b.stl'], 'Prints is no longer shown. 2 models left the library. The files are still in the folder.'],
  ])('stops showing a linked folder of %j', async (paths, text) => {
    const { controller, fake, links, store, status } = await library([['Prints', 'link', scanOf(...paths)]]);
    await controller.unlink(links[0]!);
    expect(status.at(-1)).toBe(text);
    expect([allItems(store), recentlyDeleted(store), allLinks(store), controller.places.size]).toEqual([[], [], [], 0]);
    expect(fake.links.forget).toHaveBeenCalledWith(links[0]!.id);
  });

  it('stops watching a folder, keeping its models, and copies its files in again when it is watched again', async () => {
    const { controller, fake, links, store, status, settled } = await library([['Downloads', 'import', scanOf('a.stl', 'b.stl')]]);
    await controller.unlink(links[0]!);
    expect(status.at(-1)).toBe(
      'Downloads is no longer watched. The models already copied in stay in the library, and the files are still in the folder.',
    );
    expect(await readHandled(links[0]!.id)).toEqual([]);
    expect(allItems(store)).toHaveLength(2);
    fake.dialog.push({ path: '/home/me/Downloads', name: 'Downloads' });
    await controller.add('import');
    await settled();
    expect(status.at(-1)).toBe('Downloads: 2 files were already in the library.');
    expect(allItems(store)).toHaveLength(2);
  });

  it("waits for the pass over the folder and goes before a queued pass, so none of the folder's models stays", async () => {
    const { passHeldAt, controller, fake, links, store, settled } = await library([
      ['Prints', 'link', scanOf('a.stl')],
      ['Other', 'link', scanOf('x.stl')],
    ]);
    fake.folders.set('/home/me/Prints', scanOf(...Array.from({ length: 450 }, (_, i) => `m${i}.stl`)));
    await passHeldAt(links[0]!);
    void controller.rescan();
    const unlinked = controller.unlink(links[0]!);
    fake.letGo(links[0]!.id);
    await unlinked;
    await settled();
    expect(liveOf(store, links[0]!)).toEqual([]);
    expect(fake.scanned).toEqual([links[0]!.id, links[1]!.id, links[1]!.id]);
  });

  it('says why a folder could not be taken away', async () => {
    const { controller, links, status, store } = await library([['Prints', 'link', scanOf('a.stl')]], { readOnly: true });
    await controller.unlink(links[0]!);
    expect(status).toEqual([store.readOnlyReason]);
  });
});

describe('twin linked folders', () => {
  async function twins(folders: { paths: string[]; here: boolean }[]) {
    const { store } = await openTestLibrary();
    const links: LinkView[] = [];
    const places = new Map<string, LinkPlace>();
    for (const [index, { paths, here }] of folders.entries()) {
      const link = await createLink(store, `ln-${index + 1}-0001`, `Folder ${index + 1}`, PASS_TIME + index);
      await reconcileLink(store, link, scanOf(...paths));
      if (here) places.set(link.id, { id: link.id, path: `/f${index}`, exists: true });
      links.push(link);
    }
    return { store, links, places };
  }

  const abc = ['a.stl', 'b.stl', 'c.stl'];

  it.each<[string, { paths: string[]; here: boolean }[], number | null]>([
    ['a partner here with the same files', [{ paths: abc, here: false }, { paths: abc, here: true }], 1],
    ['none when the folder is here itself', [{ paths: abc, here: true }, { paths: abc, here: true }], null],
    ['none when the folder has no models', [{ paths: [], here: false }, { paths: abc, here: true }], null],
    ['none when the other folder is not here either', [{ paths: abc, here: false }, { paths: abc, here: false }], null],
    ['none with only half of the files shared', [{ paths: ['a.stl', 'b.stl'], here: false }, { paths: ['a.stl', 'x.stl'], here: true }], null],
    ['none when the partner holds more than twice as many', [{ paths: abc, here: false }, { paths: [...abc, 'd.stl', 'e.stl', 'f.stl', 'g.stl'], here: true }], null],
    ['the earlier of two equal partners', [{ paths: abc, here: false }, { paths: abc, here: true }, { paths: abc, here: true }], 1],
    ['the partner sharing more', [{ paths: abc, here: false }, { paths: ['a.stl', 'b.stl'], here: true }, { paths: abc, here: true }], 2],
  ])('finds %s', async (_, folders, partner) => {
    const { store, links, places } = await twins(folders);
    const found = findTwinLink(allItems(store), links[0]!, links, places);
    expect(found?.id ?? null).toBe(partner === null ? null : links[partner]!.id);
  });

  it('finds no twin for a watched folder', async () => {
    const { store, links, places } = await twins([{ paths: abc, here: false }, { paths: abc, here: true }]);
    expect(findTwinLink(allItems(store), { ...links[0]!, mode: 'import' }, links, places)).toBeNull();
  });

  it("moves what was noted on the twin's models to the partner's and leaves no trace of the others", async () => {
    const { store } = await openTestLibrary();
    const fake = new FakeFolders();
    const twin = await createLink(store, 'ln-1-0001', 'Prints', PASS_TIME);
    const partner = await createLink(store, 'ln-2-0001', 'Prints', PASS_TIME + 1);
    await reconcileLink(store, twin, scanOf(...abc, 'only-there.stl'));
    fake.place(partner.id, '/home/me/Prints');
    fake.folders.set('/home/me/Prints', scanOf(...abc));
    const status: string[] = [];
    const controller = linkedFolderController({ store, platform: fake.platform, status: (text) => status.push(text), now: () => PASS_TIME });
    controllers.push(controller);
    await vi.waitFor(() => expect(controller.scanning).toBe(false));
    const twinItem = (path: string) => liveOf(store, twin).find((item) => item.linkPath === path)!;
    const partnerItem = (path: string) => liveOf(store, partner).find((item) => item.linkPath === path)!;
    await store.put(ITEM, twinItem('a.stl').id, { tags: ['lamp'] });
    await store.put(JOURNAL, 'j-1', { fileID: twinItem('b.stl').id, timestamp: '2025-02-01T00:00:00.000Z' });
    const [keptA, keptB] = [partnerItem('a.stl').id, partnerItem('b.stl').id];
    status.length = 0;

    await controller.mergeInto(twin, partner);
    expect(status).toEqual([
      'Removed 4 duplicates of Prints. What was noted about 2 of them now belongs to the copy that stays. The files are still in the folder.',
    ]);
    expect(itemView(store.get(ITEM, keptA)!).tags).toContain('lamp');
    expect(store.get(JOURNAL, 'j-1')!.fields.fileID!.v).toBe(keptB);
    expect(liveOf(store, twin)).toEqual([]);
    expect(recentlyDeleted(store)).toEqual([]);
    expect(allLinks(store)).toEqual([partner]);
    expect(fake.links.forget).toHaveBeenCalledWith(twin.id);
  });
});

describe('folding a twin while another computer notes something on it', () => {
  it('works out which twin models to fold after a load queued before it, so a note made elsewhere moves over', async () => {
    const { store, files } = await openTestLibrary();
    const twin = await createLink(store, 'ln-1-0001', 'Prints', PASS_TIME);
    const partner = await createLink(store, 'ln-2-0001', 'Prints', PASS_TIME + 1);
    await reconcileLink(store, twin, scanOf('a.stl', 'b.stl'));
    await reconcileLink(store, partner, scanOf('a.stl', 'b.stl'));
    const at = (link: LinkView) => liveOf(store, link).find((item) => item.linkPath === 'a.stl')!.id;
    const other = await LibraryStore.open(files, 'winOTHER1');
    await other.put(ITEM, at(twin), { tags: ['lamp'] });
    const [, folded] = await Promise.all([store.load(), mergeTwinLink(store, twin, partner, PASS_TIME)]);
    expect(folded).toEqual({ merged: 1, removed: 2 });
    expect(itemView(store.get(ITEM, at(partner))!).tags).toContain('lamp');
  });
});

describe('a disposed controller', () => {
  it('stops following folder changes, and a pass that ends later reports nothing and runs nothing queued', async () => {
    const { passHeldAt, controller, fake, links, status } = await library([['Prints', 'link', scanOf('a.stl')]]);
    fake.folders.set('/home/me/Prints', scanOf('a.stl', 'b.stl'));
    await passHeldAt(links[0]!);
    void controller.rescan();
    controller.dispose();
    expect(fake.changeHandler).toBeNull();
    fake.letGo(links[0]!.id);
    await new Promise((resolve) => setTimeout(resolve, 10));
    await controller.rescan();
    await controller.add();
    expect(fake.scanned).toEqual([links[0]!.id]);
    expect(status).toEqual(['Prints: found 1 new model.']);
    expect(fake.links.choose).not.toHaveBeenCalled();
  });
});
