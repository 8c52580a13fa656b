import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { DesktopAdapter } from '../platform/DesktopAdapter';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import type { Json } from '../store/canonical';
import { MemoryFiles } from '../store/files';
import type { Operation } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { NO_LIBRARY, useLibrary, useLibraryData, useThumbnailUrl } from './libraryContext';
import { deriveLibraryData, watchLibraryData, type LibraryData } from './libraryData';
import { openLibrary } from './openLibrary';
import { TestLibraryProvider, testOpenLibrary } from './testing/libraryProvider';
import type { Thumbnails } from './thumbnails';
import { noThumbnails } from './thumbnails';

afterEach(() => {
  cleanup();
  delete window.__CORVANTILE_INTERNALS__;
});

describe('the derived data of the open library', () => {
  it('gives every view one new object after a change, and the same one between changes and after an unchanged load', async () => {
    const { store } = await openTestLibrary();
    await store.put('collection', 'col-1', { name: 'Desk' });
    const seen = { a: [] as LibraryData[], b: [] as LibraryData[] };
    function Reader({ name }: { name: 'a' | 'b' }) {
      const data = useLibraryData();
      seen[name].push(data);
      return <p data-testid={name}>{data.live.length}</p>;
    }
    function Views() {
      const [, setRenders] = useState(0);
      return (
        <>
          <button onClick={() => setRenders((count) => count + 1)}>again</button>
          <Reader name="a" />
          <Reader name="b" />
        </>
      );
    }
    render(
      <TestLibraryProvider store={store}>
        <Views />
      </TestLibraryProvider>,
    );
    const first = seen.a[0]!;
    await act(async () => screen.getByText('again').click());
    await act(() => store.load());
    expect(new Set([...seen.a, ...seen.b])).toEqual(new Set([first]));

    await act(() => store.put(ITEM, 'cube', { originalFilename: 'cube.stl' }));
    const after = seen.a[seen.a.length - 1]!;
    expect(after).not.toBe(first);
    expect(seen.b[seen.b.length - 1]).toBe(after);
    expect(new Set([...seen.a, ...seen.b]).size).toBe(2);
    expect(screen.getByTestId('b').textContent).toBe('1');
    expect(after.collections).toBe(first.collections);
    expect(after.live).not.toBe(first.live);
  });

  it('fills every member from one record of each kind, leaving a purged model out of Recently Deleted', async () => {
    const { store } = await openTestLibrary();
    const record = (kind: string, id: string, fields: Record<string, Json>): Operation => ({ kind, id, changes: fields });
    await store.apply([
      record(ITEM, 'live', { originalFilename: 'live.stl' }),
      record(ITEM, 'binned', { originalFilename: 'binned.stl' }),
      record(ITEM, 'purged', { originalFilename: 'purged.stl' }),
      record('collection', 'col-1', { name: 'Desk', 'in.live': true }),
      record('journal', 'j-1', { fileID: 'live', timestamp: '2025-01-02T00:00:00.000Z' }),
      record('search', 'ss-1', { query: 'pla', createdAt: '2025-01-01T00:00:00.000Z' }),
      record('spool', 'sp-1', { brand: 'Acme', material: 'PLA' }),
      record('preset', 'ps-1', { name: 'Fine' }),
      record('link', 'ln-1', { name: 'Prints', createdAt: '2025-01-01T00:00:00.000Z' }),
      record('setting', 'costs', { materialCostPerKg: 30 }),
      record('setting', 'goals', { weeklyGoal: 3, monthlyBudget: 50 }),
      record('setting', 'achievements', { 'seen.first-print': true }),
      record('printer', 'pr-1', { createdAt: '2025-01-01T00:00:00.000Z' }),
      record('smart', 'sc-1', { name: 'Big' }),
      record('assembly', 'asm-1', { name: 'Lamp', 'part.live': true }),
      record('activity', 'act-1', { kind: 'print', timestamp: '2025-01-01T00:00:00.000Z' }),
    ]);
    await store.apply([
      { kind: ITEM, id: 'binned', deleted: true },
      { kind: ITEM, id: 'purged', deleted: true },
    ]);
    await store.put(ITEM, 'purged', { purgedAt: '2025-01-09T00:00:00.000Z' });
    const data = deriveLibraryData(store);
    const ids = (list: readonly { id: string }[]) => list.map((each) => each.id);
    expect({
      live: ids(data.live),
      deleted: ids(data.deleted),
      collections: ids(data.collections),
      journal: ids(data.journal),
      prints: [...data.prints].map(([model, prints]) => [model, ids(prints)]),
      savedSearches: ids(data.savedSearches),
      spools: ids(data.spools),
      presets: ids(data.presets),
      links: ids(data.links),
      costs: data.costs,
      printers: ids(data.printers),
      smart: ids(data.smart),
      assemblies: ids(data.assemblies),
      achievementsSeen: [...data.achievementsSeen],
      goals: data.goals,
      activity: ids(data.activity),
    }).toEqual({
      live: ['live'],
      deleted: ['binned'],
      collections: ['col-1'],
      journal: ['j-1'],
      prints: [['live', ['j-1']]],
      savedSearches: ['ss-1'],
      spools: ['sp-1'],
      presets: ['ps-1'],
      links: ['ln-1'],
      costs: { materialCostPerKg: 30 },
      printers: ['pr-1'],
      smart: ['sc-1'],
      assemblies: ['asm-1'],
      achievementsSeen: ['first-print'],
      goals: { weeklyGoal: 3, monthlyBudget: 50 },
      activity: ['act-1'],
    });
    expect(data.prints.get('live')![0]).toBe(data.journal[0]);
  });

  it('catches up with changes made before its first listener and while it had none', async () => {
    const { store } = await openTestLibrary();
    const watch = watchLibraryData(store);
    const start = watch.current();
    await store.put(ITEM, 'early', { originalFilename: 'early.stl' });
    expect(watch.current()).toBe(start);
    const told = vi.fn();
    const stop = watch.subscribe(told);
    const caughtUp = watch.current();
    expect(caughtUp.live.map((item) => item.id)).toEqual(['early']);
    stop();
    const again = watch.subscribe(told);
    expect(watch.current()).toBe(caughtUp);
    again();
    await store.put('printer', 'pr-1', { createdAt: '' });
    watch.subscribe(told);
    expect(watch.current().printers).toHaveLength(1);
    expect(watch.current().live).toBe(caughtUp.live);
  });

  it('rebuilds once for all the notices before a scheduled rebuild', async () => {
    const { store } = await openTestLibrary();
    const due: (() => void)[] = [];
    const watch = watchLibraryData(store, (rebuild) => due.push(rebuild));
    const told = vi.fn();
    watch.subscribe(told);
    const before = watch.current();
    await store.put(ITEM, 'a', { originalFilename: 'a.stl' });
    await store.put(ITEM, 'b', { originalFilename: 'b.stl' });
    await store.put('printer', 'pr-1', { createdAt: '' });
    expect([due.length, watch.current()]).toEqual([1, before]);
    due.shift()!();
    expect(told).toHaveBeenCalledTimes(1);
    expect(watch.current().live.map((item) => item.id).sort()).toEqual(['a', 'b']);
    expect(watch.current().printers).toHaveLength(1);
    await store.put(ITEM, 'c', { originalFilename: 'c.stl' });
    expect(due).toHaveLength(1);
  });

  it('refuses to be read outside an open library', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useLibrary())).toThrow(NO_LIBRARY);
    expect(() => renderHook(() => useLibraryData())).toThrow(NO_LIBRARY);
    vi.mocked(console.error).mockRestore();
  });
});

/** A cache whose answers the test gives, one question at a time. */
class FakeThumbnails implements Thumbnails {
  generation = 0;
  readonly asked: { item: ItemView; answer: (url: string | null) => void; fail: (error: Error) => void }[] = [];
  private readonly listeners = new Set<() => void>();
  url(item: ItemView) {
    return new Promise<string | null>((answer, fail) => this.asked.push({ item, answer, fail }));
  }
  retryMissing() {
    this.generation += 1;
    for (const listener of this.listeners) listener();
  }
  onRetry(listener: () => void) {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }
  dispose() {}
}

describe('the picture of a model', () => {
  function Picture({ model }: { model: ItemView }) {
    const url = useThumbnailUrl(model);
    return <p data-testid="picture">{url === undefined ? 'looking' : (url ?? 'none')}</p>;
  }

  /** Shows the model's picture; `show` draws it again with another model or set of files on disk. */
  async function shownPicture(item: ItemView) {
    const { store } = await openTestLibrary();
    const thumbs = new FakeThumbnails();
    const tree = (model: ItemView, onDisk: ReadonlySet<string>) => (
      <TestLibraryProvider store={store} library={testOpenLibrary(store, { thumbs, mayRead: (each) => each.linkID === null || onDisk.has(each.id) })}>
        <Picture model={model} />
      </TestLibraryProvider>
    );
    const view = render(tree(item, new Set()));
    const show = (model: ItemView, onDisk: ReadonlySet<string> = new Set()) => view.rerender(tree(model, onDisk));
    const picture = () => screen.getByTestId('picture').textContent;
    return { thumbs, show, picture };
  }

  it('drops an answer that comes after the file changed, and shows the answer for the new file', async () => {
    const cube = testItem();
    const { thumbs, show, picture } = await shownPicture(cube);
    expect(thumbs.asked.map((question) => question.item)).toEqual([cube]);
    expect(picture()).toBe('looking');
    show({ ...cube, sha256: 'f'.repeat(64) });
    await act(async () => thumbs.asked[0]!.answer('blob:old'));
    expect(picture()).toBe('looking');
    await act(async () => thumbs.asked[1]!.answer('blob:new'));
    expect(picture()).toBe('blob:new');
  });

  it('asks again at a retry of the cache and keeps the picture shown until the answer', async () => {
    const { thumbs, picture } = await shownPicture(testItem());
    await act(async () => thumbs.asked[0]!.answer(null));
    expect(picture()).toBe('none');
    act(() => thumbs.retryMissing());
    expect(thumbs.asked).toHaveLength(2);
    await act(async () => thumbs.asked[1]!.answer('blob:drawn'));
    expect(picture()).toBe('blob:drawn');
    act(() => thumbs.retryMissing());
    expect(thumbs.asked).toHaveLength(3);
    expect(picture()).toBe('blob:drawn');
  });

  it('shows none for a picture that could not be looked up', async () => {
    const { thumbs, picture } = await shownPicture(testItem());
    await act(async () => thumbs.asked[0]!.fail(new Error('unreadable')));
    expect(picture()).toBe('none');
  });

  it('asks again for a linked model once its file is on this computer', async () => {
    const linked = testItem({ linkID: 'ln-1', linkPath: 'cube.stl' });
    const { thumbs, show, picture } = await shownPicture(linked);
    await act(async () => thumbs.asked[0]!.answer(null));
    show(linked);
    expect(thumbs.asked).toHaveLength(1);
    show(linked, new Set([linked.id]));
    expect(thumbs.asked).toHaveLength(2);
    await act(async () => thumbs.asked[1]!.answer('blob:linked'));
    expect(picture()).toBe('blob:linked');
  });
});

describe('the readers of model files', () => {
  function desktopLinks(answers: Record<string, Uint8Array | string>) {
    const invoke = vi.fn(async (name: string, args: { path?: string }) => {
      const answer = answers[args.path ?? ''];
      if (name !== 'link_read_bytes' || answer === undefined) throw `unknown command ${name}`;
      if (typeof answer === 'string') throw answer;
      return answer;
    });
    window.__CORVANTILE_INTERNALS__ = { invoke, listen: vi.fn(), occtBase: '' } as never;
    return { links: new DesktopAdapter().links, invoke };
  }

  it('reads a linked file from its folder, fetching it only to open it, and a library model from its blob', async () => {
    const { store } = await openTestLibrary();
    const blob = await store.addBlob(new Uint8Array([7, 7]), 'cube.stl');
    const { links, invoke } = desktopLinks({ 'a.stl': new Uint8Array([1]), 'gone.stl': 'missing', 'cloud.stl': 'online-only' });
    const markOnDisk = vi.fn();
    const none = new Set<string>();
    const library = openLibrary({ libraryStore: store, thumbs: noThumbnails(), links, offline: none, onDisk: new Set(['on-disk']), markOnDisk });
    const linked = (linkPath: string, id = linkPath) => testItem({ id, linkID: 'ln-1', linkPath });

    expect(await library.readModel(linked('a.stl'))).toEqual(new Uint8Array([1]));
    expect(await library.openModel(linked('a.stl'))).toEqual(new Uint8Array([1]));
    expect(invoke.mock.calls.map(([, args]) => args)).toEqual([
      { id: 'ln-1', path: 'a.stl', download: false },
      { id: 'ln-1', path: 'a.stl', download: true },
    ]);
    expect(markOnDisk.mock.calls).toEqual([['a.stl']]);
    expect(await library.readModel(linked('gone.stl'))).toBeNull();
    expect(await library.openModel(linked('gone.stl'))).toBeNull();
    await expect(library.readModel(linked('cloud.stl'))).rejects.toBe('online-only');
    expect(markOnDisk).toHaveBeenCalledTimes(1);
    // A worker's read of a linked file is the bytes, as `readModel` gives them.
    invoke.mockClear();
    expect(await library.readHeldModel(linked('a.stl'))).toEqual(new Uint8Array([1]));
    expect(await library.readHeldModel(linked('gone.stl'))).toBeNull();
    await expect(library.readHeldModel(linked('cloud.stl'))).rejects.toBe('online-only');
    expect(invoke.mock.calls.map(([, args]) => (args as { download?: boolean }).download)).toEqual([false, false, false]);

    const inLibrary = itemView(await store.put(ITEM, 'cube', { sha256: blob.sha256, ext: 'stl' }));
    expect(await library.openModel(inLibrary)).toEqual(new Uint8Array([7, 7]));
    expect(markOnDisk).toHaveBeenCalledTimes(1);
    expect([inLibrary, linked('x.stl', 'on-disk'), linked('x.stl', 'elsewhere')].map(library.mayRead)).toEqual([true, true, false]);
    // Files that hold nothing for a worker give the blob's bytes.
    expect(await library.readHeldModel(inLibrary)).toEqual(new Uint8Array([7, 7]));
  });

  it("gives a library model's blob for a worker as the address its files hold it at, and null for a missing one", async () => {
    const held = { address: 'http://127.0.0.1:4000/ticket' };
    const files = new MemoryFiles();
    const readHeld = vi.fn(async (path: string) => ((await files.readBytes(path)) === null ? null : held));
    const { store } = await openTestLibrary(Object.assign(files, { readHeld }));
    const blob = await store.addBlob(new Uint8Array([7, 7]), 'cube.stl');
    const library = openLibrary({ libraryStore: store, thumbs: noThumbnails(), links: { read: vi.fn() }, offline: new Set(), onDisk: new Set(), markOnDisk: vi.fn() });
    expect(await library.readHeldModel(itemView(await store.put(ITEM, 'cube', { sha256: blob.sha256, ext: 'stl' })))).toEqual(held);
    expect(await library.readHeldModel(itemView(await store.put(ITEM, 'gone', { sha256: 'f'.repeat(64), ext: 'stl' })))).toBeNull();
    expect(readHeld.mock.calls).toEqual([[`blobs/${blob.sha256}.stl`], [`blobs/${'f'.repeat(64)}.stl`]]);
  });
});
