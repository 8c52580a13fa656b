import { describe, expect, it } from 'vitest';

import { canonicalJson, type Json } from '../store/canonical';
import { MemoryFiles } from '../store/files';
import type { StoreRecord } from '../store/record';
import { LibraryStore } from '../store/store';
import { openTestLibrary, TEST_DEVICE } from '../store/testing/testLibrary';
import { DISK_FULL, WatchedFiles } from '../store/testing/watchedFiles';
import { blobsOfItem, cleanUpBlobs, isPurged, onlyThisDevice, PURGE_WAIT_MS, purgeItems, recentlyDeleted } from './recentlyDeleted';

const T0 = Date.UTC(2025, 5, 1);
const DAY = 86_400_000;
const [X, Y, Z] = ['a', 'b', 'c'].map((digit) => digit.repeat(64)) as [string, string, string];

function stamped(fields: Record<string, Json>, deletedAt?: number, t = 10): StoreRecord {
  const stamp = (n: number) => `${String(n).padStart(15, '0')}-0000-winTEST1`;
  const record: StoreRecord = {
    format: 1,
    id: 'i1',
    kind: 'item',
    fields: Object.fromEntries(Object.entries(fields).map(([name, v]) => [name, { v, t: stamp(t) }])),
  };
  if (deletedAt !== undefined) record.deleted = { v: true, t: stamp(deletedAt) };
  return record;
}

/** A library on one computer, or beside another one, whose blobs and thumbnails are real files. */
async function library({ otherComputer = false } = {}) {
  const memory = new MemoryFiles();
  const watched = new WatchedFiles(memory);
  let time = T0;
  const store = await LibraryStore.open(watched, TEST_DEVICE, () => (time += 1));
  if (otherComputer) await memory.writeText('changes/winOTHER1/00000001.json', '[]\n');
  const onDisk = (path: string) => memory.files.has(path);
  async function file(sha256: string, ext = 'stl') {
    await memory.writeBytes(`blobs/${sha256}.${ext}`, new Uint8Array([1]));
    await memory.writeBytes(`thumbs/${sha256}.jpg`, new Uint8Array([2]));
    store.noteBlob({ sha256, ext });
  }
  async function model(id: string, fields: Record<string, Json>, deleted = false) {
    await store.put('item', id, { ext: 'stl', ...fields });
    if (deleted) await store.setDeleted('item', id, true);
    return { id };
  }
  return { store, memory, watched, onDisk, file, model, at: (ms: number) => () => ms };
}

describe('what counts as purged', () => {
  it.each<[string, StoreRecord, boolean]>([
    ['deleted, then purged', stamped({ purgedAt: '2025-06-01T00:00:00.000Z' }, 5, 10), true],
    ['purged, then restored and deleted again', stamped({ purgedAt: '2025-06-01T00:00:00.000Z' }, 20, 10), false],
    ['purged at the stamp of its deletion', stamped({ purgedAt: '2025-06-01T00:00:00.000Z' }, 10, 10), false],
    ['a purge time that is not text', stamped({ purgedAt: 5 }, 5, 10), false],
    ['a purge time but not deleted', stamped({ purgedAt: '2025-06-01T00:00:00.000Z' }), false],
  ])('%s: %s', (_, record, purged) => {
    expect(isPurged(record)).toBe(purged);
  });

  it.each<[string, Record<string, Json>, string[]]>([
    ['its own file, then the sliced and the replaced one', { sha256: X, ext: 'stl', slicedFile: { sha256: Y, ext: 'gcode' }, previousFile: { sha256: Z, ext: 'stl' } }, [`${X}.stl`, `${Y}.gcode`, `${Z}.stl`]],
    ['no own file in a linked folder', { sha256: X, ext: 'stl', linkID: 'ln-1', slicedFile: { sha256: Y, ext: 'gcode' } }, [`${Y}.gcode`]],
    ['an own file when the link id is empty or not text', { sha256: X, ext: 'stl', linkID: 7 }, [`${X}.stl`]],
    ['no file without a hash or kind', { sha256: '', ext: 'stl', slicedFile: { sha256: Y, ext: '' } }, []],
    ['no file from a list or null', { sha256: X, ext: '', slicedFile: [Y, 'gcode'], previousFile: null }, []],
  ])('a model uses %s', (_, fields, blobs) => {
    expect(blobsOfItem(stamped(fields)).map((blob) => `${blob.sha256}.${blob.ext}`)).toEqual(blobs);
  });

  it.each([
    ['no change logs at all', [], true],
    ['only its own change log', ['changes/winTEST1/00000001.json'], true],
    ['a stray file beside its own log', ['changes/notes.txt'], true],
    ['another computer\u2019s log', ['changes/winTEST1/00000001.json', 'changes/winOTHER1/00000001.json'], false],
  ])('a library with %s is this computer\u2019s alone: %s', async (_, paths, alone) => {
    const memory = new MemoryFiles();
    const { store } = await openTestLibrary(memory);
    for (const path of paths) await memory.writeText(path, '[]\n');
    expect(await onlyThisDevice(store)).toBe(alone);
  });
});

describe('purging', () => {
  it('removes the file and thumbnail that only the purged model used at once on a library of one computer', async () => {
    const { store, file, model, onDisk, at } = await library();
    await file(X);
    const old = await model('old', { sha256: X }, true);
    expect(recentlyDeleted(store).map((item) => item.id)).toEqual(['old']);
    expect(await purgeItems(store, [old], at(T0 + DAY))).toEqual({ purged: 1, removed: 1, waiting: 0 });
    expect([onDisk(`blobs/${X}.stl`), onDisk(`thumbs/${X}.jpg`), store.hasBlob(X, 'stl')]).toEqual([false, false, false]);
    expect(store.get('item', 'old')!.fields.purgedAt!.v).toBe('2025-06-02T00:00:00.000Z');
    expect(recentlyDeleted(store)).toEqual([]);
  });

  it('lets the file wait a week for the other computers, counted from the purge', async () => {
    const { store, file, model, onDisk, at } = await library({ otherComputer: true });
    await file(X);
    const old = await model('old', { sha256: X }, true);
    expect(await purgeItems(store, [old], at(T0))).toEqual({ purged: 1, removed: 0, waiting: 1 });
    expect(await cleanUpBlobs(store, T0 + PURGE_WAIT_MS - 1)).toEqual({ removed: 0, waiting: 1 });
    expect(onDisk(`blobs/${X}.stl`)).toBe(true);
    expect(await cleanUpBlobs(store, T0 + PURGE_WAIT_MS)).toEqual({ removed: 1, waiting: 0 });
    expect(onDisk(`blobs/${X}.stl`)).toBe(false);
  });

  it('purges several models in one batch with one stamp, and passes over models not in Recently Deleted', async () => {
    const { store, model, memory, at } = await library();
    const gone = [await model('a', { sha256: X }, true), await model('b', { sha256: Y }, true)];
    const live = await model('live', { sha256: Z });
    const logs = () => [...memory.files.keys()].filter((path) => path.startsWith('changes/')).length;
    const before = logs();
    expect(await purgeItems(store, [...gone, live, gone[0]!], at(T0))).toMatchObject({ purged: 2 });
    expect(logs()).toBe(before + 1);
    expect(store.get('item', 'a')!.fields.purgedAt!.t).toBe(store.get('item', 'b')!.fields.purgedAt!.t);
    expect(await purgeItems(store, [...gone, live], at(T0))).toEqual({ purged: 0, removed: 0, waiting: 0 });
    expect(logs()).toBe(before + 1);
    expect(store.get('item', 'live')!.fields).not.toHaveProperty('purgedAt');
  });

  it.each<[string, (lib: Awaited<ReturnType<typeof library>>) => Promise<unknown>, boolean, boolean]>([
    ['a model that is only deleted, which may still be restored', (lib) => lib.model('kept', { sha256: X }, true), true, true],
    ['a live model', (lib) => lib.model('kept', { sha256: X }), true, true],
    ['a live model that uses it as its sliced file', (lib) => lib.model('kept', { sha256: Y, slicedFile: { sha256: X, ext: 'stl' } }), true, true],
    ['a live linked model of the same bytes', (lib) => lib.model('kept', { sha256: X, linkID: 'ln-1', linkPath: 'a.stl' }), false, true],
  ])('keeps a purged model\u2019s file shared with %s', async (_, other, fileStays, thumbnailStays) => {
    const lib = await library();
    await lib.file(X);
    await other(lib);
    const old = await lib.model('old', { sha256: X }, true);
    await purgeItems(lib.store, [old], lib.at(T0));
    expect([lib.onDisk(`blobs/${X}.stl`), lib.onDisk(`thumbs/${X}.jpg`)]).toEqual([fileStays, thumbnailStays]);
  });

  it('uses the files again of a model purged, then restored and deleted again', async () => {
    const { store, file, model, onDisk, at } = await library({ otherComputer: true });
    await file(X);
    const old = await model('old', { sha256: X }, true);
    await purgeItems(store, [old], at(T0));
    await store.setDeleted('item', 'old', false);
    await store.setDeleted('item', 'old', true);
    expect(recentlyDeleted(store).map((item) => item.id)).toEqual(['old']);
    expect(await cleanUpBlobs(store, T0 + 30 * DAY)).toEqual({ removed: 0, waiting: 0 });
    expect(onDisk(`blobs/${X}.stl`)).toBe(true);
  });

  it('never removes a linked model\u2019s own file, but removes its sliced and replaced files', async () => {
    const { store, file, model, onDisk, at } = await library();
    for (const [sha, ext] of [[X, 'stl'], [Y, 'gcode'], [Z, 'stl']] as const) await file(sha, ext);
    const linked = await model('lk', { sha256: X, linkID: 'ln-1', slicedFile: { sha256: Y, ext: 'gcode' }, previousFile: { sha256: Z, ext: 'stl' } }, true);
    expect(await purgeItems(store, [linked], at(T0))).toEqual({ purged: 1, removed: 2, waiting: 0 });
    expect([onDisk(`blobs/${X}.stl`), onDisk(`blobs/${Y}.gcode`), onDisk(`blobs/${Z}.stl`)]).toEqual([true, false, false]);
  });

  it('keeps a file written again after its purge, which a model on another computer may need', async () => {
    const { store, file, model, memory, onDisk, at } = await library({ otherComputer: true });
    await file(X);
    const old = await model('old', { sha256: X }, true);
    await purgeItems(store, [old], at(T0));
    memory.modified.set(`blobs/${X}.stl`, T0 + 1);
    expect(await cleanUpBlobs(store, T0 + 8 * DAY)).toEqual({ removed: 0, waiting: 0 });
    expect(onDisk(`blobs/${X}.stl`)).toBe(true);
  });

  it('counts the latest purge of a shared file, and waits for one whose purge time reads as no date', async () => {
    const { store, file, model, at } = await library({ otherComputer: true });
    await file(X);
    await file(Y);
    await purgeItems(store, [await model('first', { sha256: X }, true)], at(T0));
    await purgeItems(store, [await model('second', { sha256: X }, true)], at(T0 + 3 * DAY));
    await model('odd', { sha256: Y }, true);
    await store.put('item', 'odd', { purgedAt: 'yesterday' });
    expect(await cleanUpBlobs(store, T0 + 8 * DAY)).toEqual({ removed: 0, waiting: 2 });
    expect(await cleanUpBlobs(store, T0 + 10 * DAY)).toEqual({ removed: 1, waiting: 1 });
  });

  it('stops at a file it cannot remove, after the purge was written, and carries on at the next clean-up', async () => {
    const { store, file, model, watched, onDisk, at } = await library();
    await file(X);
    const old = await model('old', { sha256: X }, true);
    watched.failWhen = (change) => change.op === 'remove' && change.path.startsWith('blobs/');
    await expect(purgeItems(store, [old], at(T0))).rejects.toThrow(DISK_FULL);
    expect(recentlyDeleted(store)).toEqual([]);
    watched.failWhen = undefined;
    expect(await cleanUpBlobs(store, T0)).toEqual({ removed: 1, waiting: 0 });
    expect(onDisk(`blobs/${X}.stl`)).toBe(false);
  });

  it('purges and cleans nothing in a library opened for viewing only', async () => {
    const memory = new MemoryFiles();
    await memory.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
    await memory.writeText('items/i1.json', canonicalJson(stamped({ sha256: X, ext: 'stl', purgedAt: '2025-06-01T00:00:00.000Z' }, 5, 10)));
    await memory.writeText('items/i2.json', canonicalJson({ ...stamped({ sha256: Y, ext: 'stl' }, 5), id: 'i2' }));
    await memory.writeBytes(`blobs/${X}.stl`, new Uint8Array([1]));
    const { store } = await openTestLibrary(memory);
    expect(await cleanUpBlobs(store, T0)).toEqual({ removed: 0, waiting: 0 });
    await expect(purgeItems(store, [{ id: 'i2' }])).rejects.toThrow(store.readOnlyReason!);
    expect(memory.files.has(`blobs/${X}.stl`)).toBe(true);
  });
});
