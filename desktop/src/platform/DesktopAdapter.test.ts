import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { DesktopAdapter } from './DesktopAdapter';
import type { EventHandler } from './shell';
import type { BlobLibrary, LibraryInfo, NativePickedFile } from './types';

type Answer = (args: unknown, headers?: Record<string, string>) => unknown;

/** A shell whose commands answer from a table; a command missing from it fails as the router does. */
function fakeShell(answers: Record<string, Answer>) {
  const handlers = new Map<string, EventHandler<unknown>>();
  const pendingListens: (() => void)[] = [];
  const shell = {
    occtBase: 'corvantile-occt://localhost/',
    invoke: vi.fn(async (name: string, args: unknown, headers?: Record<string, string>) => {
      const answer = answers[name];
      if (!answer) throw `unknown command ${name}`;
      return answer(args, headers);
    }),
    listen: vi.fn(
      (event: string, handler: EventHandler<unknown>) =>
        new Promise<() => Promise<void>>((resolve) => {
          pendingListens.push(() => {
            handlers.set(event, handler);
            resolve(async () => void handlers.delete(event));
          });
        }),
    ),
  };
  window.__CORVANTILE_INTERNALS__ = shell;
  const completeListens = async () => {
    for (const complete of pendingListens.splice(0)) complete();
    await Promise.resolve();
    await Promise.resolve();
  };
  const emit = (event: string, payload: unknown) => handlers.get(event)?.({ event, payload });
  return { shell, handlers, completeListens, emit };
}

const noOffer: Omit<LibraryInfo, 'deviceId'> = { folder: '/home/u/Lib', folderExists: true, offer: null };

let adapter: DesktopAdapter;
beforeEach(() => {
  adapter = new DesktopAdapter();
});
afterEach(() => {
  delete window.__CORVANTILE_INTERNALS__;
});

describe('which library to open', () => {
  it('stores a new "win" device id once, and answers from the first native answer', async () => {
    const stored: string[] = [];
    const { shell } = fakeShell({
      library_info: () => ({ ...noOffer, deviceId: null }),
      library_set_device: (args) => {
        stored.push((args as { deviceId: string }).deviceId);
        return { folder: '/elsewhere', folderExists: false, deviceId: 'winfirst01' };
      },
    });
    const choice = await adapter.info();
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatch(/^win[0-9a-z]{8}$/);
    expect(choice.deviceId).toBe('winfirst01');
    expect(choice.location?.label).toBe('/home/u/Lib');
    expect(choice.location?.fs).toBe(adapter.fs);
    expect(choice.missingFolder).toBeNull();
    expect(shell.invoke).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ folder: '/gone', folderExists: false }, null, '/gone'],
    [{ folder: null, folderExists: false }, null, null],
    [{ folder: '/here', folderExists: true }, '/here', null],
  ])('%j gives the location %j and the missing folder %j', async (info, label, missing) => {
    fakeShell({ library_info: () => ({ ...info, deviceId: 'win12345678' }) });
    const choice = await adapter.info();
    expect(choice.location?.label ?? null).toBe(label);
    expect(choice.missingFolder).toBe(missing);
    expect(choice.offer).toBeNull();
  });

  it('passes a failure to store the device id on unchanged', async () => {
    fakeShell({
      library_info: () => ({ ...noOffer, deviceId: '' }),
      library_set_device: () => Promise.reject('settings are unavailable'),
    });
    await expect(adapter.info()).rejects.toBe('settings are unavailable');
  });

  it('carries the offer of a chosen folder that holds models', async () => {
    const offer = { path: '/models', models: 3, more: false, defaultLibrary: '/docs/Corvantile Library' };
    fakeShell({ library_choose: () => ({ folder: null, folderExists: false, deviceId: 'win12345678', offer }) });
    expect((await adapter.chooseFolder()).offer).toEqual(offer);
  });
});

describe('picked files and packs', () => {
  it.each([
    [{ name: 'a.stl', source: 'file-1' }, { name: 'a.stl', source: 'file-1' }],
    [{ name: 'a.stl', source: 'file-1', folder: ' Parts / Box ' }, { name: 'a.stl', source: 'file-1', folder: 'Parts/Box' }],
    [{ name: 'a.stl', source: 'file-1', folder: './..' }, { name: 'a.stl', source: 'file-1' }],
  ])('a picked %j reaches the page as %j', async (picked, expected) => {
    fakeShell({ models_pick: () => [picked] });
    expect(await adapter.pickModels()).toEqual([expected]);
  });

  it('puts pack members in the place of their pack and turns failures into problems', async () => {
    const listings: Record<string, unknown> = {
      'file-1': { models: [{ index: 4, name: 'arm.stl', folder: 'Kit' }], skipped: 2 },
      'file-2': { models: [], skipped: 0 },
      'file-3': { models: [{ index: 0, name: 'leg.stl', folder: '', source: 'file-9' }], skipped: 0 },
    };
    fakeShell({
      archive_list: (args) => {
        const { source } = args as { source: string };
        if (source === 'file-4') throw 'This ZIP is damaged.';
        if (source === 'file-5') throw new Error('no text');
        if (source === 'file-6') throw '';
        return listings[source];
      },
    });
    const files: NativePickedFile[] = [
      { name: 'first.stl', source: 'file-0' },
      { name: 'kit.ZIP', source: 'file-1', folder: 'Prints/Box' },
      { name: 'empty.zip', source: 'file-2' },
      { name: 'legs.7z', source: 'file-3' },
      { name: 'broken.rar', source: 'file-4' },
      { name: 'odd.zip', source: 'file-5' },
      { name: 'blank.zip', source: 'file-6' },
      { name: 'member.zip', source: 'file-1', entry: 2 },
    ];
    expect(await adapter.expandArchives(files)).toEqual({
      sources: [
        { name: 'first.stl', source: 'file-0' },
        { name: 'arm.stl', source: 'file-1', entry: 4, folder: 'Prints/Box/Kit' },
        { name: 'leg.stl', source: 'file-9', folder: '' },
        { name: 'member.zip', source: 'file-1', entry: 2 },
      ],
      problems: [
        { name: 'empty.zip', reason: 'it holds no model files' },
        { name: 'broken.rar', reason: 'This ZIP is damaged.' },
        { name: 'odd.zip', reason: 'it could not be opened' },
        { name: 'blank.zip', reason: 'it could not be opened' },
      ],
      packs: 2,
    });
  });

  it('notes every imported blob and refuses a file that is not on disk', async () => {
    const blob = { sha256: 'ab', ext: 'stl', size: 3, originalName: 'a.stl', added: true };
    const { shell } = fakeShell({ model_import: () => blob });
    const library = { noteBlob: vi.fn() } as unknown as BlobLibrary;
    await expect(adapter.importModel(library, { name: 'a.stl', source: 'file-1', entry: 0 })).resolves.toEqual(blob);
    expect(shell.invoke).toHaveBeenCalledWith('model_import', { source: 'file-1', entry: 0 }, undefined);
    expect(library.noteBlob).toHaveBeenCalledWith(blob);
    const browserFile = { name: 'a.stl', file: new File(['x'], 'a.stl') };
    await expect(adapter.importModel(library, browserFile)).rejects.toThrow('expected a file on disk');
    expect(shell.invoke).toHaveBeenCalledTimes(1);
  });

  it('reads a linked file as bytes, a missing one as null, and passes other failures on', async () => {
    fakeShell({
      link_read_bytes: (args) => {
        const { path } = args as { path: string };
        if (path === 'gone.stl') throw 'missing';
        if (path === 'cloud.stl') throw 'online-only';
        return new Uint8Array([1, 2]);
      },
    });
    expect(await adapter.links.read('ln-1', 'a.stl')).toEqual(new Uint8Array([1, 2]));
    expect(await adapter.links.read('ln-1', 'gone.stl')).toBeNull();
    await expect(adapter.links.read('ln-1', 'cloud.stl')).rejects.toBe('online-only');
  });

  it('names a saved picture in a percent-encoded header', async () => {
    const { shell } = fakeShell({ image_export: () => 'a b.png' });
    await adapter.saveImage(new Uint8Array([0x89]), 'Stats – May');
    expect(shell.invoke).toHaveBeenCalledWith('image_export', new Uint8Array([0x89]), {
      'x-suggested-name': 'Stats%20%E2%80%93%20May',
    });
  });
});

describe('events', () => {
  it('hovers while files are dragged and hands dropped files over cleaned', async () => {
    const { completeListens, emit } = fakeShell({});
    const hover = vi.fn();
    const drop = vi.fn();
    adapter.onDrop({ hover, drop });
    await completeListens();
    emit('shell:drag-enter', { x: 1, y: 1 });
    emit('shell:drag-leave', { x: 1, y: 1 });
    emit('models-dropped', [{ name: 'a.stl', source: 'file-1', folder: 'Drop/./x' }]);
    expect(hover.mock.calls).toEqual([[true], [false]]);
    expect(drop).toHaveBeenCalledWith([{ name: 'a.stl', source: 'file-1', folder: 'Drop/x' }]);
  });

  it('leaves no listener behind when released before registration completes', async () => {
    const { completeListens, handlers, emit } = fakeShell({});
    const drop = vi.fn();
    const release = adapter.onDrop({ hover: vi.fn(), drop });
    const releaseChange = adapter.onFolderChange(vi.fn());
    release();
    releaseChange();
    await completeListens();
    emit('models-dropped', []);
    expect(handlers.size).toBe(0);
    expect(drop).not.toHaveBeenCalled();
  });

  it('removes registered listeners on release', async () => {
    const { completeListens, handlers } = fakeShell({});
    const release = adapter.onSlicerExport(vi.fn());
    await completeListens();
    expect(handlers.size).toBe(1);
    release();
    await Promise.resolve();
    expect(handlers.size).toBe(0);
  });
});
