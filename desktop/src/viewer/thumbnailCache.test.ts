import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { ModelReader } from '../platform/types';
import { ITEM, itemView, type ItemView, type Measurements } from '../records/itemView';
import type { Json } from '../store/canonical';
import { type HeldFile, MemoryFiles, sha256Hex, thumbPath } from '../store/files';
import type { LibraryStore, Operation } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import type { LoadedModel } from './modelGeometry';
import { THUMBNAIL_NOT_ENCODED } from './renderThumbnail';
import { ThumbnailCache, type ThumbnailSource } from './thumbnailCache';

const MIB = 1024 * 1024;
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xd9]);
const MEASURED: Measurements = { triangles: 12, size: [20, 20, 20], volume: 8000, invalid: 0, degenerate: 0 };

let made: string[];
let revoked: string[];

beforeEach(() => {
  made = [];
  revoked = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    const url = `blob:thumb-${made.length + 1}`;
    made.push(url);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
});

afterEach(() => vi.restoreAllMocks());

async function addModel(store: LibraryStore, id: string, fields: Record<string, Json>): Promise<ItemView> {
  const record = await store.put(ITEM, id, { displayName: id, originalFilename: `${id}.stl`, sha256: `${id}`.padEnd(64, '0'), ext: 'stl', byteCount: 100, ...fields });
  return itemView(record);
}

interface Fakes {
  read?: ModelReader;
  readHeld?: NonNullable<ThumbnailSource['readHeldModel']>;
  mayRead?: (item: ItemView) => boolean;
  load?: (file: HeldFile, ext: string) => Promise<LoadedModel>;
  render?: () => Promise<Uint8Array>;
}

function cacheOver(store: LibraryStore, fakes: Fakes = {}) {
  const read = vi.fn(fakes.read ?? (() => Promise.resolve(new Uint8Array([1, 2, 3]))));
  const disposed = vi.fn();
  const load = vi.fn(fakes.load ?? (() => Promise.resolve({ geometry: { dispose: disposed }, measurements: MEASURED } as unknown as LoadedModel)));
  const render = vi.fn(fakes.render ?? (() => Promise.resolve(JPEG)));
  const readHeld = fakes.readHeld && vi.fn(fakes.readHeld);
  const source: ThumbnailSource = { readModel: read, readHeldModel: readHeld, mayRead: fakes.mayRead ?? (() => true) };
  const cache = new ThumbnailCache({ store, source: () => source, load, render, nextTurn: () => Promise.resolve() });
  return { cache, read, readHeld, load, render, disposed };
}

describe('looking up a model picture', () => {
  it('shows a stored picture without reading the model file', async () => {
    const { store, files } = await openTestLibrary();
    const item = await addModel(store, 'a', {});
    await files.writeBytes(thumbPath(item.sha256), JPEG);
    const { cache, read } = cacheOver(store);
    expect(await cache.url(item)).toBe('blob:thumb-1');
    expect(read).not.toHaveBeenCalled();
  });

  it.each([
    ['a G-code file', { ext: 'gcode', originalFilename: 'a.gcode' }, false],
    ['an STL of 150 MiB', { byteCount: 150 * MIB }, true],
    ['an STL one byte over 150 MiB', { byteCount: 150 * MIB + 1 }, false],
    ['a STEP file of 39 MiB', { ext: 'step', byteCount: 39 * MIB }, true],
    ['a STEP file one byte over 40 MiB', { ext: 'stp', byteCount: 40 * MIB + 1 }, false],
  ])('draws %s only within its kind and size', async (_, fields, drawn) => {
    const { store, files } = await openTestLibrary();
    const item = await addModel(store, 'a', fields);
    const { cache, read } = cacheOver(store);
    expect(await cache.url(item)).toBe(drawn ? 'blob:thumb-1' : null);
    expect(read).toHaveBeenCalledTimes(drawn ? 1 : 0);
    expect(files.files.has(thumbPath(item.sha256))).toBe(drawn);
  });

  it('stores the drawn picture and the measurements of a model that had none', async () => {
    const { store, files } = await openTestLibrary();
    const item = await addModel(store, 'a', {});
    const { cache, disposed } = cacheOver(store);
    await cache.url(item);
    expect(files.files.get(thumbPath(item.sha256))).toEqual(JPEG);
    expect(itemView(store.get(ITEM, 'a')!).measurements).toEqual(MEASURED);
    expect(disposed).toHaveBeenCalledTimes(1);
  });

  it('asks again after "online-only", and while the model may not be read', async () => {
    const { store } = await openTestLibrary();
    const item = await addModel(store, 'a', {});
    let readable = false;
    const read = vi.fn().mockRejectedValueOnce(new Error('online-only')).mockResolvedValue(new Uint8Array([1]));
    const { cache } = cacheOver(store, { read, mayRead: () => readable });
    expect(await cache.url(item)).toBeNull();
    expect(read).not.toHaveBeenCalled();
    readable = true;
    expect(await cache.url(item)).toBeNull();
    expect(await cache.url(item)).toBe('blob:thumb-1');
    expect(read).toHaveBeenCalledTimes(2);
  });

  it('tries a missing file again after the next retry, telling each listener once', async () => {
    const { store } = await openTestLibrary();
    const item = await addModel(store, 'a', {});
    const read = vi.fn().mockResolvedValueOnce(null).mockResolvedValue(new Uint8Array([1]));
    const { cache } = cacheOver(store, { read });
    const listener = vi.fn();
    const stop = cache.onRetry(listener);
    cache.retryMissing();
    expect(cache.generation).toBe(0);
    expect(await cache.url(item)).toBeNull();
    cache.retryMissing();
    expect([cache.generation, listener.mock.calls.length]).toEqual([1, 1]);
    cache.retryMissing();
    expect(cache.generation).toBe(1);
    expect(await cache.url(item)).toBe('blob:thumb-1');
    stop();
  });

  it.each([
    ['a model of 4 MiB + 1 with its hash', { byteCount: 4 * MIB + 1 }, false, 'held'],
    ['a model of 4 MiB with its hash, which the page takes faster', { byteCount: 4 * MIB }, false, 'bytes'],
    ['a large linked model without a hash, which is hashed from its bytes', { sha256: '', linkID: 'l1', linkPath: 'a.stl', byteCount: 5 * MIB }, false, 'bytes'],
    ['a large model without a hash in a read-only library, which is not hashed', { sha256: '', linkID: 'l1', linkPath: 'a.stl', byteCount: 5 * MIB }, true, 'held'],
  ])('reads %s with the right reader and hands the loader what it gives', async (_, fields, readOnly, reader) => {
    const files = new MemoryFiles();
    const { store: writable } = await openTestLibrary(files);
    await addModel(writable, 'a', fields);
    if (readOnly) await files.writeText('corvantile.json', JSON.stringify({ ...JSON.parse((await files.readText('corvantile.json'))!), minReaderVersion: 2 }));
    const { store } = await openTestLibrary(files);
    const held = { address: 'http://127.0.0.1:4000/ticket' };
    const bytes = new Uint8Array([4, 5, 6]);
    const { cache, read, readHeld, load } = cacheOver(store, { read: () => Promise.resolve(bytes), readHeld: () => Promise.resolve(held) });
    expect(await cache.url(itemView(store.get(ITEM, 'a')!))).toMatch(/^blob:/);
    expect([read.mock.calls.length, readHeld!.mock.calls.length]).toEqual(reader === 'held' ? [0, 1] : [1, 0]);
    expect(load.mock.calls[0]![0]).toEqual(reader === 'held' ? held : bytes);
  });

  it('tries a model that the held reader finds missing again after the next retry', async () => {
    const { store } = await openTestLibrary();
    const item = await addModel(store, 'a', { byteCount: 5 * MIB });
    const readHeld = vi.fn().mockResolvedValueOnce(null).mockResolvedValue({ address: 'http://127.0.0.1:4000/ticket' });
    const { cache } = cacheOver(store, { readHeld });
    expect(await cache.url(item)).toBeNull();
    cache.retryMissing();
    expect(cache.generation).toBe(1);
    expect(await cache.url(item)).toBe('blob:thumb-1');
  });

  it('draws and shows in a read-only library but writes nothing', async () => {
    const files = new MemoryFiles();
    const { store: writable } = await openTestLibrary(files);
    await addModel(writable, 'a', { sha256: '', linkID: 'l1', linkPath: 'a.stl' });
    const marker = JSON.parse((await files.readText('corvantile.json'))!) as Record<string, Json>;
    await files.writeText('corvantile.json', JSON.stringify({ ...marker, minReaderVersion: 2 }));
    const { store } = await openTestLibrary(files);
    expect(store.readOnlyReason).not.toBeNull();
    const put = vi.spyOn(store, 'put');
    const written = vi.spyOn(files, 'writeBytes');
    const { cache } = cacheOver(store);
    expect(await cache.url(itemView(store.get(ITEM, 'a')!))).toBe('blob:thumb-1');
    expect([put.mock.calls.length, written.mock.calls.length]).toEqual([0, 0]);
  });

  it('gives a linked model without a hash its hash, and finds the stored picture by it next time', async () => {
    const { store, files } = await openTestLibrary();
    const bytes = new Uint8Array([7, 7, 7]);
    const item = await addModel(store, 'a', { sha256: '', linkID: 'l1', linkPath: 'a.stl' });
    // The loader moves what it is given; the hash must come from the bytes as read.
    const load = vi.fn((given: HeldFile) => {
      (given as Uint8Array).fill(0);
      return Promise.resolve({ geometry: { dispose: () => undefined }, measurements: MEASURED } as unknown as LoadedModel);
    });
    const { cache, read } = cacheOver(store, { read: () => Promise.resolve(bytes), load });
    await cache.url(item);
    const sha256 = await sha256Hex(new Uint8Array([7, 7, 7]));
    const hashed = itemView(store.get(ITEM, 'a')!);
    expect(hashed.sha256).toBe(sha256);
    expect(files.files.has(thumbPath(sha256))).toBe(true);
    expect(await cache.url(hashed)).toBe('blob:thumb-2');
    expect(read).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['a file that does not load', { load: () => Promise.reject(new Error('That file is not a 3D model.')) }],
    ['a picture that does not encode', { render: () => Promise.reject(new Error(THUMBNAIL_NOT_ENCODED)) }],
  ])('answers none for %s and does not draw it again', async (_, fakes) => {
    const { store, files } = await openTestLibrary();
    const item = await addModel(store, 'a', {});
    const { cache, read } = cacheOver(store, fakes);
    expect(await cache.url(item)).toBeNull();
    expect(await cache.url(item)).toBeNull();
    expect(read).toHaveBeenCalledTimes(1);
    expect(files.files.has(thumbPath(item.sha256))).toBe(false);
  });
});

/** A promise and its resolver. */
function gate<T>() {
  let open!: (value: T) => void;
  const promise = new Promise<T>((resolve) => (open = resolve));
  return { promise, open };
}

describe('the drawing queue', () => {
  it('draws twenty models one at a time, in the order asked, past a failure', async () => {
    const { store } = await openTestLibrary();
    const items = await Promise.all(Array.from({ length: 20 }, (_, i) => addModel(store, `m${String(i).padStart(2, '0')}`, {})));
    let drawing = 0;
    let most = 0;
    const order: string[] = [];
    const read = async (item: { id: string }) => {
      drawing += 1;
      most = Math.max(most, drawing);
      order.push(item.id);
      await new Promise((resolve) => setTimeout(resolve, 1));
      if (item.id !== 'm03') return new Uint8Array([1]);
      drawing -= 1;
      throw new Error('unreadable');
    };
    const render = async () => {
      await new Promise((resolve) => setTimeout(resolve, 1));
      drawing -= 1;
      return JPEG;
    };
    const { cache } = cacheOver(store, { read, render });
    const answers = await Promise.all(items.map((item) => cache.url(item)));
    expect(most).toBe(1);
    expect(order).toEqual(items.map((item) => item.id));
    expect(answers.filter((url) => url === null)).toHaveLength(1);
    expect(answers[3]).toBeNull();
    expect(cache.url(items[0]!)).toBe(cache.url(items[0]!));
  });

  /** The sizes of the store batches that saved measurements. */
  function measurementBatches(store: LibraryStore) {
    const apply = vi.spyOn(store, 'apply');
    return () =>
      apply.mock.calls
        .map(([operations]) => (operations as Operation[]).filter((operation) => operation.changes?.measurements !== undefined).length)
        .filter((count) => count > 0);
  }

  it.each([
    [3, [3]],
    [25, [20, 5]],
  ])('saves the measurements of %i models asked for at once in batches of %j', async (count, sizes) => {
    const { store } = await openTestLibrary();
    const items = await Promise.all(Array.from({ length: count }, (_, i) => addModel(store, `m${String(i).padStart(2, '0')}`, {})));
    const batches = measurementBatches(store);
    const { cache } = cacheOver(store);
    const answers = await Promise.all(items.map((item) => cache.url(item)));
    expect(answers.every((url) => url !== null)).toBe(true);
    expect(batches()).toEqual(sizes);
    expect(items.every((item) => itemView(store.get(ITEM, item.id)!).measurements !== null)).toBe(true);
  });

  it('saves the measurements a second after the first while the next drawing is still under way', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const { store } = await openTestLibrary();
      const [first, second] = [await addModel(store, 'a', {}), await addModel(store, 'b', {})];
      const batches = measurementBatches(store);
      const reading = gate<Uint8Array>();
      const { cache } = cacheOver(store, { read: (item) => (item.id === 'b' ? reading.promise : Promise.resolve(new Uint8Array([1]))) });
      const shown = cache.url(first);
      const later = cache.url(second);
      await vi.advanceTimersByTimeAsync(999);
      expect(batches()).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(await shown).toBe('blob:thumb-1');
      expect(batches()).toEqual([1]);
      reading.open(new Uint8Array([1]));
      expect(await later).toBe('blob:thumb-2');
      expect(batches()).toEqual([1, 1]);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['dispose', 'dispose', []],
    ['a failed save', 'fail', [2]],
  ])('answers none for the pictures whose measurements wait at %s', async (_, ending, saved) => {
    const { store, files } = await openTestLibrary();
    const [first, second] = [await addModel(store, 'a', {}), await addModel(store, 'b', {})];
    const batches = measurementBatches(store);
    if (ending === 'fail') vi.mocked(store.apply).mockRejectedValueOnce(new Error('The disk is full.'));
    const reading = gate<Uint8Array>();
    const { cache } = cacheOver(store, { read: (item) => (item.id === 'b' ? reading.promise : Promise.resolve(new Uint8Array([1]))) });
    const answers = Promise.all([cache.url(first), cache.url(second)]);
    await vi.waitFor(() => expect(files.files.has(thumbPath(first.sha256))).toBe(true));
    if (ending === 'dispose') cache.dispose();
    reading.open(new Uint8Array([1]));
    expect(await answers).toEqual([null, null]);
    expect(batches()).toEqual(saved);
    expect([first, second].map((item) => itemView(store.get(ITEM, item.id)!).measurements)).toEqual([null, null]);
  });

  it('stops at dispose: releases each address once, starts nothing queued, writes nothing in flight', async () => {
    const { store, files } = await openTestLibrary();
    const [shown, inFlight, queued] = [await addModel(store, 'a', {}), await addModel(store, 'b', {}), await addModel(store, 'c', {})];
    await files.writeBytes(thumbPath(shown.sha256), JPEG);
    const rendered = gate<Uint8Array>();
    const { cache, read, disposed } = cacheOver(store, { render: () => rendered.promise });
    const put = vi.spyOn(store, 'put');
    expect(await cache.url(shown)).toBe('blob:thumb-1');
    const drawing = cache.url(inFlight);
    const waiting = cache.url(queued);
    await vi.waitFor(() => expect(read).toHaveBeenCalledTimes(1));
    cache.dispose();
    cache.dispose();
    rendered.open(JPEG);
    expect([await drawing, await waiting]).toEqual([null, null]);
    expect(revoked).toEqual(['blob:thumb-1']);
    expect(made).toHaveLength(1);
    expect(read).toHaveBeenCalledTimes(1);
    expect(disposed).toHaveBeenCalledTimes(1);
    expect(files.files.has(thumbPath(inFlight.sha256))).toBe(false);
    expect(put).not.toHaveBeenCalled();
  });
});
