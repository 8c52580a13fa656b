import { act, cleanup, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { seeAllAchievements } from '../journal/testing/seenAchievements';
import type { OpenLibrary } from '../library/openLibrary';
import { platform } from '../platform/platform';
import type { LinkPlace, PickedFile, ScanEntry } from '../platform/types';
import { allItems } from '../records/itemView';
import { createLink } from '../records/links';
import { MemoryFiles } from '../store/files';
import { LibraryStore } from '../store/store';
import { LibraryView } from './LibraryView';

/** The open library the view provides, as it last made it. */
const provided = vi.hoisted(() => ({ library: null as OpenLibrary | null }));
vi.mock('../library/openLibrary', async (importOriginal) => {
  const real = await importOriginal<typeof import('../library/openLibrary')>();
  return {
    ...real,
    openLibrary: (inputs: Parameters<typeof real.openLibrary>[0]) => (provided.library = real.openLibrary(inputs)),
  };
});

afterEach(cleanup);

async function shown(adopt: number, progress: { carried: number }, store: LibraryStore) {
  await seeAllAchievements(store);
  const view = (
    <StrictMode>
      <LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={adopt} adoptProgress={progress} onChangeFolder={() => {}} />
    </StrictMode>
  );
  await act(async () => void render(view));
}

describe('the library view', () => {
  it('adopts the waiting folder once per increase, also under StrictMode and when shown anew', async () => {
    const adopt = vi.spyOn(platform.links, 'adoptPicked').mockRejectedValue('No folder is waiting.');
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    const progress = { carried: 0 };
    await shown(1, progress, store);
    expect(adopt).toHaveBeenCalledTimes(1);
    expect(adopt.mock.calls[0]?.[0]).toMatch(/^ln-\d+-[0-9a-f]{4}$/);
    expect(screen.getByRole('status').textContent).toBe('No folder is waiting.');
    cleanup();
    await shown(1, progress, store);
    expect(adopt).toHaveBeenCalledTimes(1);
    cleanup();
    await shown(3, progress, store);
    expect(adopt).toHaveBeenCalledTimes(3);
    expect(screen.getByText('0 models')).toBeTruthy();
  });
});

describe('the adopt step of the library view', () => {
  const prints = { path: '/home/me/Prints', name: 'Prints' };

  /** The native links with one folder waiting: adopting it places it under the new id. */
  function fakeLinks(folder: typeof prints | null, scan: () => Promise<ScanEntry[]>) {
    vi.restoreAllMocks();
    const placed: LinkPlace[] = [];
    return {
      adoptPicked: vi.spyOn(platform.links, 'adoptPicked').mockImplementation(async (id) => {
        if (folder) placed.push({ id, path: folder.path, exists: true });
        return folder;
      }),
      scan: vi.spyOn(platform.links, 'scan').mockImplementation(scan),
      places: vi.spyOn(platform.links, 'places').mockImplementation(async () => [...placed]),
      forget: vi.spyOn(platform.links, 'forget').mockResolvedValue(),
    };
  }

  it('shows the models of the folder it links and the text of the pass', async () => {
    const links = fakeLinks(prints, async () => ['a.stl', 'sub/b.stl', 'c.3mf'].map((path) => ({ path, size: 1, modifiedMs: 1, onlineOnly: false })));
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await shown(1, { carried: 0 }, store);
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe('Prints: found 3 new models.'));
    expect(screen.getByTestId('count').textContent).toBe('3 models');
    expect(store.records('link').map((record) => record.id)).toEqual([links.adoptPicked.mock.calls[0]![0]]);
  });

  it('stores nothing and shows nothing when no folder is waiting', async () => {
    const links = fakeLinks(null, async () => []);
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await shown(1, { carried: 0 }, store);
    await vi.waitFor(() => expect(links.adoptPicked).toHaveBeenCalledTimes(1));
    expect(links.scan).not.toHaveBeenCalled();
    expect(store.records('link')).toEqual([]);
    expect(screen.getByRole('status').textContent).toBe('');
  });

  it('shows why the folder could not be read and forgets its new place', async () => {
    const notThere = 'The linked folder is not there now. Reconnect the drive it is on, or locate it again in Settings.';
    const links = fakeLinks(prints, () => Promise.reject(notThere));
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await shown(1, { carried: 0 }, store);
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(notThere));
    expect(links.forget).toHaveBeenCalledWith(links.adoptPicked.mock.calls[0]![0]);
    expect(store.records('link')).toEqual([]);
  });

  it('shows the reason of a library opened for viewing only and takes no folder', async () => {
    const links = fakeLinks(prints, async () => []);
    const files = new MemoryFiles();
    await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 9}');
    const store = await LibraryStore.open(files, 'win12345678');
    await shown(1, { carried: 0 }, store);
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(store.readOnlyReason));
    expect(links.adoptPicked).not.toHaveBeenCalled();
  });
});

describe('models handed to the library view', () => {
  function capturedDrop() {
    vi.restoreAllMocks();
    const handlers: { drop?: (files: PickedFile[]) => void } = {};
    vi.spyOn(platform, 'onDrop').mockImplementation((given) => {
      handlers.drop = given.drop;
      return () => undefined;
    });
    vi.spyOn(platform, 'startupModels').mockResolvedValue([]);
    vi.spyOn(platform, 'expandArchives').mockImplementation(async (files) => ({ sources: files, problems: [], packs: 0 }));
    vi.spyOn(platform, 'importModel').mockImplementation(async (_library, file) => ({
      sha256: file.name.padEnd(64, '0').slice(0, 64).replace(/[^0-9a-f]/g, '0'),
      ext: file.name.split('.').pop()!,
      size: 1,
      originalName: file.name,
      added: true,
    }));
    return handlers;
  }

  it('imports a drop, shows its summary and the number of models, and names what it left out', async () => {
    const handlers = capturedDrop();
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await shown(0, { carried: 0 }, store);
    const files = ['a.stl', 'notes.txt', 'b.3mf'].map((name, i) => ({ name, source: `file-${i + 1}` }));
    await act(async () => handlers.drop!(files));
    await vi.waitFor(() =>
      expect(screen.getByRole('status').textContent).toBe('Added 2 models. 1 file is not a kind Corvantile keeps: notes.txt.'),
    );
    expect(screen.getByTestId('count').textContent).toBe('2 models');
  });

  it('opens only the backup of a drop that holds one, and a shared file before the models beside it', async () => {
    const handlers = capturedDrop();
    const opened = vi.fn();
    vi.spyOn(platform, 'openBackup').mockImplementation(async (file) => {
      opened(file.name);
      return { manifest: JSON.stringify({ version: 2, files: [] }), files: [] };
    });
    vi.spyOn(platform, 'readShare').mockResolvedValue(JSON.stringify({ cvpreset: 1, label: 'Fast', settings: { infill: 10 } }));
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await shown(0, { carried: 0 }, store);
    const backupDrop = ['a.stl', 'old.cvbackup', 'b.stl', 'shared.cvpack', 'new.cvbackup'].map((name, i) => ({ name, source: `file-${i + 1}` }));
    await act(async () => handlers.drop!(backupDrop));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe('The backup holds no models.'));
    expect(opened.mock.calls).toEqual([['old.cvbackup']]);
    expect(platform.importModel).not.toHaveBeenCalled();
    expect(platform.readShare).not.toHaveBeenCalled();

    await act(async () => handlers.drop!([{ name: 'c.stl', source: 'file-9' }, { name: 'Fast.cvpreset', source: 'file-8' }]));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe('Added 1 model.'));
    expect(platform.readShare).toHaveBeenCalledTimes(1);
    expect(store.records('preset')).toHaveLength(1);
    expect(store.records('activity').map((record) => record.fields.kind!.v).sort()).toEqual(['import_pack', 'upload']);
  });

  it('shows the reason of a library opened for viewing only and imports nothing', async () => {
    const handlers = capturedDrop();
    const files = new MemoryFiles();
    await files.writeText(
      'corvantile.json',
      JSON.stringify({ libraryID: 'x', formatVersion: 9, minReaderVersion: 9, createdAt: '2025-01-01T00:00:00.000Z' }),
    );
    const store = await LibraryStore.open(files, 'win12345678');
    await shown(0, { carried: 0 }, store);
    await act(async () => handlers.drop!([{ name: 'a.stl', source: 'file-1' }]));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(store.readOnlyReason));
    expect(platform.importModel).not.toHaveBeenCalled();
  });
});

describe('the linked folders of the library view', () => {
  it('reads them when the library is shown, and tells every view which linked models may be read', async () => {
    vi.restoreAllMocks();
    const store = await LibraryStore.open(new MemoryFiles(), 'win12345678');
    await createLink(store, 'ln-1-0001', 'Prints', Date.UTC(2025, 0, 1));
    vi.spyOn(platform.links, 'places').mockResolvedValue([{ id: 'ln-1-0001', path: '/home/me/Prints', exists: true }]);
    vi.spyOn(platform.links, 'scan').mockResolvedValue([
      { path: 'here.stl', size: 1, modifiedMs: 1, onlineOnly: false },
      { path: 'cloud.stl', size: 2, modifiedMs: 2, onlineOnly: true },
    ]);
    vi.spyOn(platform.links, 'read').mockResolvedValue(new Uint8Array([1]));
    await shown(0, { carried: 0 }, store);
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe('Prints: found 2 new models.'));
    const item = (path: string) => allItems(store).find((each) => each.linkPath === path)!;
    const readable = () => ['here.stl', 'cloud.stl'].map((path) => provided.library!.mayRead(item(path)));
    await vi.waitFor(() => expect(readable()).toEqual([true, false]));
    expect([...provided.library!.offline]).toEqual([item('cloud.stl').id]);
    await act(async () => void (await provided.library!.openModel(item('cloud.stl'))));
    expect(readable()).toEqual([true, true]);
  });
});

describe("this computer's entry among the library's devices", () => {
  it('is written when the library is shown', async () => {
    vi.restoreAllMocks();
    const files = new MemoryFiles();
    const store = await LibraryStore.open(files, 'win12345678');
    await shown(0, { carried: 0 }, store);
    await vi.waitFor(async () => expect(await files.readText('devices/win12345678.json')).not.toBeNull());
    expect(JSON.parse((await files.readText('devices/win12345678.json'))!)).toMatchObject({
      deviceID: 'win12345678',
      name: 'This browser tab',
      app: 'Corvantile for Linux',
    });
  });

  it('is not written for a name that comes after the view closed', async () => {
    vi.restoreAllMocks();
    let answer: (name: string) => void = () => undefined;
    vi.spyOn(platform, 'computerName').mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const files = new MemoryFiles();
    const store = await LibraryStore.open(files, 'win12345678');
    await shown(0, { carried: 0 }, store);
    cleanup();
    answer('Workshop');
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(await files.readText('devices/win12345678.json')).toBeNull();
  });
});
