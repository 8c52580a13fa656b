import { describe, expect, it, vi } from 'vitest';

import { appLog } from '../ui/log';
import { canonicalJson } from './canonical';
import { MemoryFiles } from './files';
import { type StoreRecord, validateRecord } from './record';
import { CLOSED_REASON, LibraryStore, type StoreChange } from './store';
import { DISK_FULL, type FileOperation, WatchedFiles } from './testing/watchedFiles';

const DEVICE = 'winTEST1';
const NEWER = 'This library was last changed by a newer version of Corvantile. Update this app to make changes; until then it opens for viewing only.';

function ticking(start = 1_740_000_000_000): () => number {
  let time = start;
  return () => (time += 1);
}

async function openWatched(files = new MemoryFiles(), device = DEVICE) {
  const watched = new WatchedFiles(files);
  const store = await LibraryStore.open(watched, device, ticking());
  if (watched.changes[0]?.path === 'corvantile.json') watched.changes.shift();
  return { files, watched, store };
}

function stamped(v: unknown, t: string) {
  return { v, t };
}

const T_OLD = '001700000000000-0000-winOTHER';
const T_NEW = '001800000000000-0000-winOTHER';
/** An hour ahead of the test clock: near enough to move this device's clock. */
const T_AHEAD = '001740003600000-0000-winOTHER';

function recordText(id: string, fields: Record<string, { v: unknown; t: string }>, kind = 'item'): string {
  return canonicalJson({ format: 1, id, kind, fields });
}

async function json(files: MemoryFiles, path: string): Promise<unknown> {
  return JSON.parse((await files.readText(path))!);
}

describe('opening a library', () => {
  it('writes the marker into an empty folder and loads nothing', async () => {
    const { files, store } = await openWatched();
    const text = (await files.readText('corvantile.json'))!;
    expect(Object.keys(JSON.parse(text))).toEqual(['libraryID', 'formatVersion', 'minReaderVersion', 'createdAt']);
    expect(JSON.parse(text)).toMatchObject({ formatVersion: 1, minReaderVersion: 1, createdAt: '2025-02-19T21:20:00.001Z' });
    expect(text).toBe(`${JSON.stringify(JSON.parse(text), null, 2)}\n`);
    expect(store.identity.libraryID).toMatch(/^[0-9a-f-]{36}$/);
    expect(store.readOnlyReason).toBeNull();
    expect(store.records('item')).toEqual([]);
  });

  it.each([
    ['{"libraryID": "x", "minRe', 'This folder has a corvantile.json that cannot be read. It may still be syncing; try again in a minute.'],
    ['{"minReaderVersion": 1}', 'This folder has a corvantile.json that is not a Corvantile library.'],
    ['{"libraryID": "x", "minReaderVersion": "1"}', 'This folder has a corvantile.json that is not a Corvantile library.'],
    ['null', 'This folder has a corvantile.json that is not a Corvantile library.'],
  ])('refuses the marker %s', async (marker, message) => {
    const files = new MemoryFiles();
    await files.writeText('corvantile.json', marker);
    await expect(LibraryStore.open(files, DEVICE)).rejects.toThrow(message);
  });

  it('refuses a bad device id before touching the folder', async () => {
    const files = new MemoryFiles();
    await expect(LibraryStore.open(files, 'win_1')).rejects.toThrow('device id must be 4 to 40 letters or digits');
    expect(files.files.size).toBe(0);
  });

  it('opens a library of a newer version for viewing only and writes nothing', async () => {
    const files = new MemoryFiles();
    await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD) }));
    await files.writeText('items/abc (conflicted copy).json', recordText('abc', { size: stamped(1, T_OLD) }));
    // An edit of this device whose record file was never written: a writable store would rebuild it.
    const own = { id: 'xyz', kind: 'item', field: 'name', v: 'X', t: `001700000000000-0000-${DEVICE}` };
    await files.writeText(`changes/${DEVICE}/00000001.json`, `${JSON.stringify([own])}\n`);
    const { watched, store } = await openWatched(files);
    expect(store.readOnlyReason).toBe(NEWER);
    expect(store.get('item', 'abc')?.fields).toEqual({ name: stamped('A', T_OLD), size: stamped(1, T_OLD) });
    await expect(store.put('item', 'abc', { name: 'B' })).rejects.toThrow(NEWER);
    await expect(store.apply(() => [{ kind: 'item', id: 'abc', changes: { name: 'B' } }])).rejects.toThrow(NEWER);
    await expect(store.addBlob(new Uint8Array([1]), 'a.stl')).rejects.toThrow(NEWER);
    await store.load();
    expect(watched.changes).toEqual([]);
  });
});

describe('batches', () => {
  it('stamps a batch once, logs it before the records and builds on earlier operations', async () => {
    const { files, watched, store } = await openWatched();
    const [first, second] = await store.apply([
      { kind: 'item', id: 'abc', changes: { name: 'Benchy' } },
      { kind: 'item', id: 'abc', changes: { color: 'red' } },
    ]);
    expect(Object.keys(first!.fields)).toEqual(['name']);
    expect(second!.fields.name!.t).toBe(second!.fields.color!.t);
    expect(second!.fields).toMatchObject({ name: { v: 'Benchy' }, color: { v: 'red' } });
    expect(watched.paths('write')).toEqual(['changes/winTEST1/00000001.json', 'items/abc.json']);
    const log = (await files.readText('changes/winTEST1/00000001.json'))!;
    expect(log).toBe(
      `[{"id":"abc","kind":"item","field":"name","v":"Benchy","t":"${second!.fields.name!.t}"},` +
        `{"id":"abc","kind":"item","field":"color","v":"red","t":"${second!.fields.name!.t}"}]\n`,
    );
    expect(await files.readText('items/abc.json')).toBe(canonicalJson(second));
  });

  it('writes the records of a batch in one write after its change log, whatever its size', async () => {
    for (const size of [1, 2, 200]) {
      const { files, watched, store } = await openWatched();
      const operations: FileOperation[] = [];
      watched.after = (operation) => {
        operations.push(operation);
      };
      const ids = Array.from({ length: size }, (_, i) => `r${i}`);
      await store.apply(ids.map((id) => ({ kind: 'item', id, changes: { n: id } })));
      const writes = operations.filter((operation) => operation !== 'readText' && operation !== 'list');
      expect(writes, `${size} records`).toEqual(['createText', 'writeTexts']);
      expect(watched.paths('write').slice(1)).toEqual(ids.map((id) => `items/${id}.json`));
      for (const id of ids) expect(store.get('item', id)?.fields.n?.v).toBe(id);
      expect(JSON.parse((await files.readText('items/r0.json'))!).fields.n.v).toBe('r0');
    }
  });

  it('reads no file for a record whose id was made for the batch', async () => {
    const { watched, store } = await openWatched();
    const reads: string[] = [];
    watched.after = (operation, path) => {
      if (operation === 'readText') reads.push(path);
    };
    await store.apply([
      { kind: 'item', id: 'fresh', changes: { n: 1 }, newId: true },
      { kind: 'item', id: 'known', changes: { n: 2 } },
    ]);
    expect(reads).toEqual(['items/known.json', 'items/known.json']);
    expect(store.get('item', 'fresh')?.fields.n?.v).toBe(1);
  });

  it('logs one entry per field of a batch, with the value the batch ends with', async () => {
    const { files, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    const olderCopy = (await files.readText('items/abc.json'))!;
    await store.apply([
      { kind: 'item', id: 'abc', changes: { name: 'second' } },
      { kind: 'item', id: 'abc', changes: { name: 'third' }, deleted: true },
      { kind: 'item', id: 'abc', deleted: false },
    ]);
    const log = (await json(files, 'changes/winTEST1/00000002.json')) as { field: string; v: unknown }[];
    expect(log.map((entry) => [entry.field, entry.v])).toEqual([['name', 'third'], ['deleted', false]]);
    await files.writeText('items/abc.json', olderCopy);
    await store.load();
    expect(store.records('item').map((record) => record.fields.name?.v)).toEqual(['third']);
  });

  it('keeps other kinds under printing and deletes and restores with the marker', async () => {
    const { files, store } = await openWatched();
    await store.put('preset', 'ps-1', { name: 'Fine' });
    await store.setDeleted('preset', 'ps-1', true);
    expect(store.records('preset')).toEqual([]);
    expect(store.deletedRecords('preset').map((record) => record.id)).toEqual(['ps-1']);
    await store.setDeleted('preset', 'ps-1', false);
    expect(await json(files, 'printing/preset/ps-1.json')).toMatchObject({ deleted: { v: false } });
    expect((await files.list('changes/winTEST1')).map((entry) => entry.name)).toEqual([
      '00000001.json',
      '00000002.json',
      '00000003.json',
    ]);
  });

  it.each([
    [{ kind: 'Item', id: 'abc' }, 'not a record kind: Item'],
    [{ kind: 'item', id: 'a_b' }, 'not a record id: a_b'],
    [{ kind: 'item', id: '-ab' }, 'not a record id: -ab'],
    [{ kind: 'item', id: 'a'.repeat(65) }, `not a record id: ${'a'.repeat(65)}`],
    [{ kind: 'k'.repeat(33), id: 'abc' }, `not a record kind: ${'k'.repeat(33)}`],
    [{ kind: 'item', id: 'abc', changes: { deleted: true } }, 'a record field cannot be named "deleted"'],
    [{ kind: 'item', id: 'abc', changes: { name: undefined as unknown as null } }, 'field "name" has no value; give null to clear it'],
    [{ kind: 'item', id: 'abc', changes: { size: NaN } }, 'field "size" has no value; give null to clear it'],
    [{ kind: 'item', id: 'abc', changes: { size: Infinity } }, 'field "size" has no value; give null to clear it'],
    [{ kind: 'item', id: 'abc', changes: { size: -Infinity } }, 'field "size" has no value; give null to clear it'],
  ])('refuses %j before anything is written', async (bad, message) => {
    const { watched, store } = await openWatched();
    await expect(store.apply([{ kind: 'item', id: 'ok', changes: { a: 1 } }, bad])).rejects.toThrow(message);
    expect(watched.changes).toEqual([]);
  });

  it('merges the record file on disk before changing it, and writes over a file that is no record', async () => {
    const { files, store } = await openWatched();
    await files.writeText('items/abc.json', recordText('abc', { size: stamped(3, T_AHEAD) }));
    await files.writeText('items/bad.json', '{"half":');
    const record = await store.put('item', 'abc', { name: 'A' });
    expect(record.fields).toMatchObject({ size: { v: 3 }, name: { v: 'A' } });
    expect(record.fields.name!.t > T_AHEAD).toBe(true);
    await store.put('item', 'bad', { name: 'B' });
    expect(await json(files, 'items/bad.json')).toMatchObject({ id: 'bad', fields: { name: { v: 'B' } } });
    // Memory holds another computer's field that the file lacks: a drive put an older copy back.
    const older = recordText('old', { size: stamped(1, T_OLD) });
    await files.writeText('items/old.json', recordText('old', { size: stamped(1, T_OLD), color: stamped('red', T_NEW) }));
    await store.load();
    await files.writeText('items/old.json', older);
    const kept = await store.put('item', 'old', { name: 'C' });
    expect(kept.fields).toMatchObject({ size: { v: 1 }, color: { v: 'red' }, name: { v: 'C' } });
    expect(await files.readText('items/old.json')).toBe(canonicalJson(kept));
  });

  it('sets only the fields a record lacks, in memory or in its file, for an operation of missing fields', async () => {
    const { files, store } = await openWatched();
    await store.put('item', 'abc', { name: 'mine' });
    const held = (await json(files, 'items/abc.json')) as StoreRecord;
    await files.writeText('items/abc.json', canonicalJson({ ...held, fields: { ...held.fields, starred: stamped(true, T_OLD) } }));
    const [record] = await store.apply([{ kind: 'item', id: 'abc', changes: { name: 'new', starred: false, size: 1 }, onlyMissing: true }]);
    expect(record!.fields).toMatchObject({ name: held.fields.name, starred: stamped(true, T_OLD), size: { v: 1 } });
    const log = (await json(files, 'changes/winTEST1/00000002.json')) as { field: string }[];
    expect(log.map((entry) => entry.field)).toEqual(['size']);
  });

  it('builds a batch given as a function at the start of its turn, after the work queued before it', async () => {
    const { files, store } = await openWatched();
    await files.writeText('items/abc.json', recordText('abc', { tags: stamped(['theirs'], T_OLD) }));
    const tags = () => (store.get('item', 'abc')?.fields.tags?.v ?? []) as string[];
    const [, [record]] = await Promise.all([
      store.load(),
      store.apply(() => [{ kind: 'item', id: 'abc', changes: { tags: [...tags(), 'mine'] } }]),
    ]);
    expect(record!.fields.tags?.v).toEqual(['theirs', 'mine']);
  });

  it('runs one at a time, and a failed one does not stop the queue', async () => {
    const { watched, store } = await openWatched();
    let failures = 0;
    watched.failWhen = (change) => change.path === 'items/b.json' && failures++ === 0;
    const results = await Promise.allSettled([
      store.put('item', 'a', { n: 1 }),
      store.put('item', 'b', { n: 2 }),
      store.load(),
      store.put('item', 'a', { n: 3 }),
    ]);
    expect(results.map((result) => result.status)).toEqual(['fulfilled', 'rejected', 'fulfilled', 'fulfilled']);
    expect(store.get('item', 'a')?.fields.n?.v).toBe(3);
    expect(store.get('item', 'b')?.fields.n?.v).toBe(2);
  });

  it('tells subscribers after every load and batch until they leave', async () => {
    const { store } = await openWatched();
    const listener = vi.fn();
    const leave = store.subscribe(listener);
    await store.put('item', 'a', { n: 1 });
    await store.load();
    expect(listener).toHaveBeenCalledTimes(2);
    leave();
    await store.load();
    expect(listener).toHaveBeenCalledTimes(2);
  });
});

describe('loading', () => {
  it.each([
    ['items/abc (conflicted copy).json'],
    ['items/abc.sync-conflict-20250301-091502-ABCDEFG.json'],
    ['items/xyz.json'],
  ])('merges %s into items/abc.json and removes it', async (copy) => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('old', T_OLD), size: stamped(1, T_NEW) }));
    await files.writeText(copy, recordText('abc', { name: stamped('new', T_NEW), color: stamped('red', T_OLD) }));
    const { store } = await openWatched(files);
    const merged = { name: stamped('new', T_NEW), size: stamped(1, T_NEW), color: stamped('red', T_OLD) };
    expect(store.records('item').map((record) => record.fields)).toEqual([merged]);
    expect(await files.readText('items/abc.json')).toBe(recordText('abc', merged));
    expect(await files.readText(copy)).toBeNull();
  });

  it.each([
    ['items/abc (conflicted copy).json', 'items/abc.json'],
    ['items/zzz.json', 'items/abc.json'],
  ])('keeps both records when %s holds abc and %s holds xyz', async (abcFile, xyzFile) => {
    const files = new MemoryFiles();
    await files.writeText(abcFile, recordText('abc', { name: stamped('A', T_OLD) }));
    await files.writeText(xyzFile, recordText('xyz', { name: stamped('X', T_OLD) }));
    const { watched, store } = await openWatched(files);
    expect([...files.files.keys()].filter((path) => path.startsWith('items/')).sort()).toEqual(['items/abc.json', 'items/xyz.json']);
    expect(await files.readText('items/abc.json')).toBe(recordText('abc', { name: stamped('A', T_OLD) }));
    expect(await files.readText('items/xyz.json')).toBe(recordText('xyz', { name: stamped('X', T_OLD) }));
    watched.changes.length = 0;
    await store.load();
    expect(watched.changes).toEqual([]);
  });

  it('keeps a conflicted copy whose record file another program wrote over right after this load', async () => {
    const files = new MemoryFiles();
    const copy = 'items/abc (conflicted copy).json';
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('old', T_OLD) }));
    await files.writeText(copy, recordText('abc', { name: stamped('new', T_NEW) }));
    const watched = new WatchedFiles(files);
    watched.after = async (operation, path) => {
      if (operation !== 'writeText' || path !== 'items/abc.json') return;
      watched.after = undefined;
      await files.writeText(path, recordText('abc', { name: stamped('old', T_OLD), size: stamped(2, T_OLD) }));
    };
    const store = await LibraryStore.open(watched, DEVICE);
    expect(await files.readText(copy)).not.toBeNull();
    await store.load();
    expect(store.get('item', 'abc')?.fields).toEqual({ name: stamped('new', T_NEW), size: stamped(2, T_OLD) });
    expect(await files.readText(copy)).toBeNull();
  });

  it('leaves files that hold no valid record of the folder untouched and unshown', async () => {
    const files = new MemoryFiles();
    const strangers: [string, string][] = [
      ['items/bad.json', '{"id": "bad", "kind": "item"'],
      ['items/preset.json', recordText('preset', {}, 'preset')],
      ['items/weird.json', recordText('a_b', {})],
      ['items/notes.txt', 'hello'],
    ];
    for (const [path, text] of strangers) await files.writeText(path, text);
    const { watched, store } = await openWatched(files);
    expect(store.records('item')).toEqual([]);
    for (const [path, text] of strangers) expect(await files.readText(path)).toBe(text);
    expect(watched.changes).toEqual([]);
  });

  it('gives back this device\'s edits when an older copy came over its record', async () => {
    const { files, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    const olderCopy = (await files.readText('items/abc.json'))!;
    await store.put('item', 'abc', { name: 'second', size: 2 });
    await files.writeText('items/abc.json', olderCopy);
    await store.load();
    expect(store.get('item', 'abc')?.fields).toMatchObject({ name: { v: 'second' }, size: { v: 2 } });
    expect(await json(files, 'items/abc.json')).toMatchObject({ fields: { name: { v: 'second' }, size: { v: 2 } } });
  });

  it.each([
    ['item', 'items/abc.json'],
    ['spool', 'printing/spool/abc.json'],
  ])('restores a %s batch that failed after its log was written', async (kind, path) => {
    const { files, watched, store } = await openWatched();
    watched.failWhen = (change) => change.path === path;
    await expect(store.put(kind, 'abc', { name: 'kept' })).rejects.toThrow('The disk is full.');
    expect(await files.readText(path)).toBeNull();
    watched.failWhen = undefined;
    await store.load();
    expect(store.get(kind, 'abc')?.fields.name?.v).toBe('kept');
    expect(await json(files, path)).toMatchObject({ id: 'abc', kind, fields: { name: { v: 'kept' } } });
  });

  it('writes nothing when the library has not changed', async () => {
    const { files, watched, store } = await openWatched();
    await store.apply([
      { kind: 'item', id: 'a', changes: { name: 'A' } },
      { kind: 'spool', id: 'b', changes: { grams: 1000 }, deleted: true },
    ]);
    await files.writeBytes('blobs/aa.stl', new Uint8Array([1]));
    watched.changes.length = 0;
    await store.load();
    await store.load();
    expect(watched.changes).toEqual([]);
  });

  it('knows the blobs in the blob folder and adds new ones once', async () => {
    const files = new MemoryFiles();
    await files.writeBytes('blobs/aa.stl', new Uint8Array([1]));
    const { watched, store } = await openWatched(files);
    expect(store.hasBlob('aa', 'stl')).toBe(true);
    const bytes = new TextEncoder().encode('abc');
    const sha256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
    expect(await store.addBlob(bytes, 'Cube.STL')).toEqual({ sha256, ext: 'stl', size: 3, originalName: 'Cube.STL', added: true });
    expect(await store.addBlob(bytes, 'copy.stl')).toMatchObject({ added: false });
    expect(watched.paths('write')).toEqual([`blobs/${sha256}.stl`]);
    expect(await store.readBlob(sha256, 'stl')).toEqual(bytes);
    expect(await store.readBlob('bb', 'stl')).toBeNull();
    store.forgetBlob(sha256, 'stl');
    expect(store.hasBlob(sha256, 'stl')).toBe(false);
    store.noteBlob({ sha256: 'cc', ext: '3mf' });
    expect(store.hasBlob('cc', '3mf')).toBe(true);
  });

  it.each(['README', '.hidden', 'model.', 'Würfel.stlé', 'part.st l'])('refuses to add %s with advice and writes nothing', async (name) => {
    const { watched, store } = await openWatched();
    await expect(store.addBlob(new Uint8Array([1]), name)).rejects.toThrow(
      `${name} has no extension such as .stl that says what kind of file it is. Rename it to end in its kind and add it again.`,
    );
    expect(watched.changes).toEqual([]);
  });

  it("keeps another computer's field that memory holds when a drive puts an older file back", async () => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD), color: stamped('red', T_NEW) }));
    const { store } = await openWatched(files);
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD) }));
    await store.load();
    expect(store.get('item', 'abc')?.fields.color).toEqual(stamped('red', T_NEW));
    expect(await files.readText('items/abc.json')).toBe(canonicalJson(store.get('item', 'abc')));
  });

  it("merges the other devices' logged edits that a record file lacks, and makes no record of a log alone", async () => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD) }));
    const entry = (id: string, field: string, v: unknown, t: string) => ({ id, kind: 'item', field, v, t });
    const logged = [entry('abc', 'color', 'red', T_NEW), entry('abc', 'name', 'older', '001600000000000-0000-winOTHER'), entry('xyz', 'name', 'X', T_NEW)];
    await files.writeText('changes/winOTHER/00000001.json', `${JSON.stringify(logged)}\n`);
    await files.writeText('changes/not_a_device/00000001.json', `${JSON.stringify([entry('abc', 'size', 1, T_NEW)])}\n`);
    const { store } = await openWatched(files);
    expect(store.get('item', 'abc')?.fields).toEqual({ name: stamped('A', T_OLD), color: stamped('red', T_NEW) });
    expect(await files.readText('items/abc.json')).toBe(canonicalJson(store.get('item', 'abc')));
    // Its record file may still be on its way.
    expect(store.get('item', 'xyz')).toBeUndefined();
    expect(await files.readText('items/xyz.json')).toBeNull();
  });

  it("reads another device's log again only once its folder changed, and a file it could not read at the next load", async () => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD) }));
    const log = (name: string, v: string, t: string) =>
      files.writeText(`changes/winOTHER/${name}`, `${JSON.stringify([{ id: 'abc', kind: 'item', field: 'color', v, t }])}\n`);
    await log('00000001.json', 'red', T_OLD);
    const { watched, store } = await openWatched(files);
    let loads = 0;
    const load = () => store.load().then(() => (loads += 1));
    const readAt: number[] = [];
    watched.after = (operation, dir) => {
      if (operation === 'readTexts' && dir === 'changes/winOTHER') readAt.push(loads);
    };
    await load();
    await log('00000002.json', 'blue', T_NEW);
    watched.unreadable = (path) => path === 'changes/winOTHER/00000002.json';
    await load();
    watched.unreadable = undefined;
    await load();
    await load();
    expect(readAt).toEqual([1, 2]);
    expect(store.get('item', 'abc')?.fields.color).toEqual(stamped('blue', T_NEW));
  });

  it('keeps records in file-name order with later additions after them', async () => {
    const files = new MemoryFiles();
    for (const id of ['b', 'a', 'c']) await files.writeText(`items/${id}.json`, recordText(id, {}));
    const { store } = await openWatched(files);
    await store.put('item', '0', { n: 1 });
    expect(store.records('item').map((record: StoreRecord) => record.id)).toEqual(['a', 'b', 'c', '0']);
  });
});

describe('kinds loaded later', () => {
  async function withJournal(above = 0) {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('A', T_OLD) }));
    await files.writeText('printing/journal/j1.json', recordText('j1', { grams: stamped(5, T_OLD) }, 'journal'));
    await files.writeText('printing/journal/j1 (conflicted copy).json', recordText('j1', { rating: stamped(4, T_NEW) }, 'journal'));
    let release = () => undefined as void;
    const until = new Promise<void>((settle) => (release = settle));
    const store = await LibraryStore.open(files, DEVICE, ticking(), { later: { kinds: ['journal'], above, until } });
    return { files, store, release };
  }

  it('opens without them, then loads them in a turn of their own that every later turn waits for', async () => {
    const { files, store, release } = await withJournal();
    expect(store.records('item').map((record) => record.id)).toEqual(['abc']);
    expect(store.records('journal')).toEqual([]);
    const told: string[][] = [];
    store.subscribe((change) => told.push([...change.changed.keys()]));
    let seenAtItsTurn: StoreRecord | undefined;
    const batch = store.apply(() => {
      seenAtItsTurn = store.get('journal', 'j1');
      return [{ kind: 'journal', id: 'j1', changes: { note: 'kept' } }];
    });
    let settled = false;
    void batch.then(() => (settled = true));
    await new Promise((wait) => setTimeout(wait, 10));
    expect(settled).toBe(false);
    release();
    await batch;
    expect(seenAtItsTurn?.fields).toEqual({ grams: stamped(5, T_OLD), rating: stamped(4, T_NEW) });
    expect(told).toEqual([['journal'], ['journal']]);
    expect(await files.readText('printing/journal/j1 (conflicted copy).json')).toBeNull();
    expect(Object.keys(store.get('journal', 'j1')!.fields).sort()).toEqual(['grams', 'note', 'rating']);
  });

  it('opens with them when it found no more records than asked', async () => {
    const { store } = await withJournal(1);
    expect(store.records('item').map((record) => record.id)).toEqual(['abc']);
    expect(store.get('journal', 'j1')?.fields).toEqual({ grams: stamped(5, T_OLD), rating: stamped(4, T_NEW) });
    await store.put('item', 'abc', { name: 'B' });
    expect(store.get('journal', 'j1')?.fields).toEqual({ grams: stamped(5, T_OLD), rating: stamped(4, T_NEW) });
  });

  it('reads nothing more once closed before they were due, and fails the turns queued behind them', async () => {
    const { store } = await withJournal();
    const batch = store.put('item', 'abc', { name: 'B' });
    store.close();
    await expect(batch).rejects.toThrow(CLOSED_REASON);
    expect(store.records('journal')).toEqual([]);
  });
});

describe('the own change log', () => {
  async function withLogFiles(count: number, files = new MemoryFiles()) {
    for (let number = 1; number <= count; number += 1) {
      const t = `001740000000000-${number.toString(16).padStart(4, '0')}-${DEVICE}`;
      const entry = { id: `r${number % 3}`, kind: 'item', field: 'n', v: number, t };
      await files.writeText(`changes/${DEVICE}/${String(number).padStart(8, '0')}.json`, `${JSON.stringify([entry])}\n`);
    }
    return files;
  }

  it('compacts more than 256 files into one above the highest, before removing the others', async () => {
    const files = await withLogFiles(257);
    await files.writeText(`changes/${DEVICE}/notes.json`, 'not a log');
    await files.writeText(`changes/${DEVICE}/00000100.json`, '[{"broken": true}]');
    const { watched, store } = await openWatched(files);
    const names = (await files.list(`changes/${DEVICE}`)).map((entry) => entry.name);
    expect(names).toEqual(['00000258.json', 'notes.json']);
    expect(watched.changes[0]).toEqual({ op: 'write', path: `changes/${DEVICE}/00000258.json` });
    const compacted = (await json(files, `changes/${DEVICE}/00000258.json`)) as { id: string; v: number }[];
    expect(compacted.map((entry) => [entry.id, entry.v]).sort()).toEqual([['r0', 255], ['r1', 256], ['r2', 257]]);
    expect(store.get('item', 'r2')?.fields.n?.v).toBe(257);
    await store.put('item', 'r0', { n: 0 });
    expect(await files.readText(`changes/${DEVICE}/00000259.json`)).not.toBeNull();
  });

  it('leaves a file number too large to count on out of the numbering', async () => {
    const files = new MemoryFiles();
    await files.writeText(`changes/${DEVICE}/99999999999999999999.json`, '[]\n');
    const { store } = await openWatched(files);
    await store.put('item', 'a', { n: 1 });
    await store.put('item', 'b', { n: 2 });
    expect((await files.list(`changes/${DEVICE}`)).map((entry) => entry.name)).toEqual([
      '00000001.json',
      '00000002.json',
      '99999999999999999999.json',
    ]);
  });

  it('still gives back its own edits when their log file cannot be read in a load', async () => {
    const { files, watched, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    const older = (await files.readText('items/abc.json'))!;
    await store.put('item', 'abc', { name: 'second' });
    await files.writeText('items/abc.json', older);
    watched.unreadable = (path) => path === `changes/${DEVICE}/00000002.json`;
    await store.load();
    expect(store.get('item', 'abc')?.fields.name?.v).toBe('second');
    expect(await json(files, 'items/abc.json')).toMatchObject({ fields: { name: { v: 'second' } } });
  });

  it('does not compact again for files it cannot read', async () => {
    const files = await withLogFiles(200);
    for (let number = 201; number <= 300; number += 1) await files.writeText(`changes/${DEVICE}/${number}.json`, '{');
    const { watched, store } = await openWatched(files);
    expect(watched.paths('write').filter((path) => path.startsWith('changes/'))).toEqual([]);
    watched.changes.length = 0;
    await store.load();
    expect(watched.changes).toEqual([]);
  });

  it('leaves every file in place when the compacted file cannot be written', async () => {
    const files = await withLogFiles(257);
    const watched = new WatchedFiles(files);
    watched.failWhen = (change) => change.path.startsWith('changes/');
    await expect(LibraryStore.open(watched, DEVICE)).rejects.toThrow('The disk is full.');
    expect(await files.list(`changes/${DEVICE}`)).toHaveLength(257);
  });

  it('removes only the files it read', async () => {
    const files = await withLogFiles(257);
    const watched = new WatchedFiles(files);
    watched.after = async (operation, dir) => {
      if (operation !== 'readTexts' || dir !== `changes/${DEVICE}`) return;
      watched.after = undefined;
      await files.writeText(`changes/${DEVICE}/00000258.json`, '[]\n');
    };
    await LibraryStore.open(watched, DEVICE);
    expect((await files.list(`changes/${DEVICE}`)).map((entry) => entry.name)).toEqual(['00000258.json', '00000259.json']);
  });

  it('keeps the batch of a second copy that takes the number compaction chose', async () => {
    const files = new MemoryFiles();
    const second = await LibraryStore.open(files, DEVICE, ticking(1_750_000_000_000));
    await withLogFiles(257, files);
    const watched = new WatchedFiles(files);
    watched.beforeChange = async (change) => {
      if (change.op !== 'write' || !change.path.startsWith('changes/')) return;
      watched.beforeChange = undefined;
      await second.put('item', 'z', { n: 'second' });
    };
    await LibraryStore.open(watched, DEVICE);
    expect((await files.list(`changes/${DEVICE}`)).map((entry) => entry.name)).toEqual(['00000258.json', '00000259.json']);
    for (const path of [...files.files.keys()]) if (path.startsWith('items/')) await files.remove(path);
    const fresh = await LibraryStore.open(files, DEVICE);
    expect(['r0', 'r1', 'r2', 'z'].map((id) => fresh.get('item', id)?.fields.n?.v)).toEqual([255, 256, 257, 'second']);
  });

  it('lets two copies of the program on one device add log files without replacing each other', async () => {
    const files = new MemoryFiles();
    const first = await LibraryStore.open(files, DEVICE, ticking());
    const second = await LibraryStore.open(files, DEVICE, ticking(1_750_000_000_000));
    await first.put('item', 'a', { n: 1 });
    await second.put('item', 'b', { n: 2 });
    await first.put('item', 'c', { n: 3 });
    expect((await files.list(`changes/${DEVICE}`)).map((entry) => entry.name)).toEqual([
      '00000001.json',
      '00000002.json',
      '00000003.json',
    ]);
    await files.remove('items/a.json');
    await files.remove('items/b.json');
    const fresh = await LibraryStore.open(files, DEVICE);
    expect(fresh.records('item').map((record) => record.id).sort()).toEqual(['a', 'b', 'c']);
  });
});

/** Computer B's copy of a record that computer A (the store under test) edited too. */
async function recordOfTwoComputers() {
  const { files, watched, store } = await openWatched();
  await store.put('item', 'abc', { name: 'from A' });
  const ofA = (await json(files, 'items/abc.json')) as StoreRecord;
  const both = { ...ofA, fields: { ...ofA.fields, color: stamped('red', '001740000000500-0000-winOTHER') } };
  await files.writeText('items/abc.json', canonicalJson(both));
  return { files, watched, store, both: canonicalJson(both) };
}

describe('a load that cannot read a record file', () => {
  it.each([
    ['a store that loaded the record before', false],
    ['a store opened while the file cannot be read', true],
  ])('writes nothing over it and keeps every field it knows: %s', async (_case, reopen) => {
    const { files, watched, store: first, both } = await recordOfTwoComputers();
    if (!reopen) await first.load();
    watched.unreadable = (path) => path === 'items/abc.json';
    watched.changes.length = 0;
    const store = reopen ? await LibraryStore.open(watched, DEVICE, ticking(1_740_000_001_000)) : first;
    if (!reopen) await store.load();
    expect(watched.changes.filter((change) => change.path.startsWith('items/'))).toEqual([]);
    expect(await files.readText('items/abc.json')).toBe(both);
    expect(store.get('item', 'abc')?.fields.name?.v).toBe('from A');
    if (!reopen) expect(store.get('item', 'abc')?.fields.color?.v).toBe('red');
    watched.unreadable = undefined;
    await store.load();
    expect(store.get('item', 'abc')?.fields).toMatchObject({ name: { v: 'from A' }, color: { v: 'red' } });
    expect(await files.readText('items/abc.json')).toBe(both);
  });

  it('keeps a conflicted copy beside a record file it cannot read, for the next load', async () => {
    const { files, watched, store } = await recordOfTwoComputers();
    const copy = 'items/abc (conflicted copy).json';
    await files.writeText(copy, recordText('abc', { size: stamped(4, T_OLD) }));
    watched.unreadable = (path) => path === 'items/abc.json';
    await store.load();
    expect(store.get('item', 'abc')?.fields.size?.v).toBe(4);
    expect(await files.readText(copy)).not.toBeNull();
    watched.unreadable = undefined;
    await store.load();
    expect(store.get('item', 'abc')?.fields).toMatchObject({ name: {}, color: {}, size: { v: 4 } });
    expect(await files.readText(copy)).toBeNull();
  });

  it('still rebuilds a record from its own entries when no file of it is there at all', async () => {
    const { files, store } = await recordOfTwoComputers();
    await files.remove('items/abc.json');
    await store.load();
    expect(await json(files, 'items/abc.json')).toMatchObject({ fields: { name: { v: 'from A' } } });
  });
});

describe('a stamp from a clock far ahead', () => {
  const FAR = '999999999999999-0000-winOTHER';

  it('is followed by the stamp of an edit of its field, which the clock does not take over', async () => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('far', FAR) }));
    const { store } = await openWatched(files);
    expect((await store.put('item', 'abc', { name: 'mine' })).fields.name).toEqual(stamped('mine', '999999999999999-0001-winTEST1'));
    expect((await store.put('item', 'xyz', { n: 1 })).fields.n?.t).toMatch(/^001740000000\d{3}-0000-winTEST1$/);
  });

  it('leaves the record valid and this computer stamping and merging as before, and is logged once a load', async () => {
    const files = new MemoryFiles();
    await files.writeText('items/abc.json', recordText('abc', { name: stamped('far', FAR), size: stamped(1, FAR) }));
    const logged = () => appLog().filter((line) => line.includes(`passed over the stamp ${FAR}`)).length;
    const before = logged();
    const { store } = await openWatched(files);
    expect(logged()).toBe(before + 1);
    const record = await store.put('item', 'abc', { color: 'red' });
    expect(record.fields.color!.t).toMatch(/^001740000000\d{3}-0000-winTEST1$/);
    expect(record.fields).toMatchObject({ name: stamped('far', FAR), color: { v: 'red' } });
    const written = (await json(files, 'items/abc.json')) as StoreRecord;
    expect(() => validateRecord(written)).not.toThrow();
    expect(written.fields.color?.v).toBe('red');
    await store.put('item', 'xyz', { n: 1 });
    expect(store.get('item', 'xyz')?.fields.n?.t).toMatch(/^001740000000\d{3}-0000-winTEST1$/);
  });
});

describe('a copy that arrives while the store works', () => {
  const OTHER = (t: string) => stamped('blue', t);

  /** Each case prepares the library and answers the work that writes the record. */
  it.each<[string, (store: LibraryStore, files: MemoryFiles) => Promise<() => Promise<unknown>>]>([
    [
      'a load',
      async (store, files) => {
        const older = (await files.readText('items/abc.json'))!;
        await store.put('item', 'abc', { name: 'second' });
        await files.writeText('items/abc.json', older);
        return () => store.load();
      },
    ],
    ['a batch', async (store) => () => store.put('item', 'abc', { name: 'second' })],
  ])('is kept beside the record when it lands after the last read before %s writes, and merged next', async (_case, prepare) => {
    const { files, watched, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    const write = await prepare(store, files);
    watched.beforeChange = async (change) => {
      if (change.path !== 'items/abc.json') return;
      watched.beforeChange = undefined;
      const record = (await json(files, 'items/abc.json')) as StoreRecord;
      await files.writeText('items/abc.json', canonicalJson({ ...record, fields: { ...record.fields, color: OTHER(T_OLD) } }));
    };
    await write();
    expect(await json(files, 'items/abc (conflicted copy).json')).toMatchObject({ fields: { color: OTHER(T_OLD) } });
    expect(await json(files, 'items/abc.json')).toMatchObject({ fields: { name: { v: 'second' } } });
    await store.load();
    expect(store.get('item', 'abc')?.fields).toMatchObject({ name: { v: 'second' }, color: OTHER(T_OLD) });
    expect(await files.readText('items/abc.json')).toBe(canonicalJson(store.get('item', 'abc')));
    expect(await files.readText('items/abc (conflicted copy).json')).toBeNull();
  });

  it('is merged into a record that a load writes, not written over', async () => {
    const { files, watched, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    const older = (await files.readText('items/abc.json'))!;
    await store.put('item', 'abc', { name: 'second' });
    await files.writeText('items/abc.json', older);
    watched.after = async (operation, dir) => {
      if (operation !== 'readTexts' || dir !== 'items') return;
      watched.after = undefined;
      const record = (await json(files, 'items/abc.json')) as StoreRecord;
      await files.writeText('items/abc.json', canonicalJson({ ...record, fields: { ...record.fields, color: OTHER(T_OLD) } }));
    };
    await store.load();
    expect(await json(files, 'items/abc.json')).toMatchObject({ fields: { name: { v: 'second' }, color: OTHER(T_OLD) } });
    expect(store.get('item', 'abc')?.fields.color).toEqual(OTHER(T_OLD));
  });

  it('is merged into the record a batch writes, and the batch answers it', async () => {
    const { files, watched, store } = await openWatched();
    await store.put('item', 'abc', { name: 'first' });
    // Between the batch's first read of the record and its write: as its change log is written.
    watched.beforeChange = async (change) => {
      if (!change.path.startsWith('changes/')) return;
      watched.beforeChange = undefined;
      const record = (await json(files, 'items/abc.json')) as StoreRecord;
      await files.writeText('items/abc.json', canonicalJson({ ...record, fields: { ...record.fields, color: OTHER(T_AHEAD) } }));
    };
    const answered = await store.put('item', 'abc', { name: 'second' });
    expect(answered.fields).toMatchObject({ name: { v: 'second' }, color: OTHER(T_AHEAD) });
    expect(await files.readText('items/abc.json')).toBe(canonicalJson(answered));
  });
});

describe('the blob set', () => {
  it.each([
    ['noted', true],
    ['forgotten', false],
  ])('keeps a blob %s while a load lists the folder', async (_case, noted) => {
    const files = new MemoryFiles();
    await files.writeBytes('blobs/aa.stl', new Uint8Array([1]));
    const { watched, store } = await openWatched(files);
    watched.after = (operation, dir) => {
      if (operation !== 'list' || dir !== 'blobs') return;
      if (noted) store.noteBlob({ sha256: 'bb', ext: 'stl' });
      else store.forgetBlob('aa', 'stl');
    };
    await store.load();
    expect(store.hasBlob(noted ? 'bb' : 'aa', 'stl')).toBe(noted);
    watched.after = undefined;
    await files.remove('blobs/aa.stl');
    await store.load();
    expect(store.hasBlob('aa', 'stl')).toBe(false);
  });
});

describe('notices and shared records', () => {
  function collect(store: LibraryStore) {
    const notices: Record<string, string[]>[] = [];
    store.subscribe((change: StoreChange) =>
      notices.push(Object.fromEntries([...change.changed].map(([kind, ids]) => [kind, [...ids].sort()]))),
    );
    return notices;
  }

  it('keep the objects of unchanged records and name what a load or batch changed', async () => {
    const files = new MemoryFiles();
    for (const id of ['a', 'b', 'c']) await files.writeText(`items/${id}.json`, recordText(id, { n: stamped(1, T_OLD) }));
    await files.writeText('printing/spool/s.json', recordText('s', { grams: stamped(1000, T_OLD) }, 'spool'));
    const { store } = await openWatched(files);
    const notices = collect(store);
    const [a, b, c] = store.records('item');
    await store.load();
    expect(store.records('item')).toEqual([a, b, c]);
    expect(store.records('item').every((record, at) => record === [a, b, c][at])).toBe(true);
    await files.writeText('items/b.json', recordText('b', { n: stamped(2, T_NEW) }));
    await files.writeText('items/d.json', recordText('d', {}));
    await files.writeText('items/c.json', `  ${recordText('c', { n: stamped(1, T_OLD) })}`);
    await files.remove('printing/spool/s.json');
    await store.load();
    const [a2, b2, c2] = store.records('item');
    expect([a2 === a, b2 === b, c2 === c]).toEqual([true, false, true]);
    await store.put('item', 'a', { n: 3 });
    expect(store.get('item', 'c')).toBe(c);
    expect(notices).toEqual([{}, { item: ['b', 'd'], spool: ['s'] }, { item: ['a'] }]);
  });

  it('reach every listener though one throws, and the batch still answers as written', async () => {
    const { files, store } = await openWatched();
    const calls: string[] = [];
    store.subscribe(() => {
      calls.push('first');
      throw new Error('a view broke');
    });
    store.subscribe(() => calls.push('second'));
    const record = await store.put('item', 'a', { n: 1 });
    await store.load();
    expect(calls).toEqual(['first', 'second', 'first', 'second']);
    expect(await files.readText('items/a.json')).toBe(canonicalJson(record));
    expect(appLog().some((line) => line.includes('a view broke'))).toBe(true);
  });

  it('tell the records a failed batch wrote before it stopped', async () => {
    const { watched, store } = await openWatched();
    const notices = collect(store);
    watched.failWhen = (change) => change.path === 'items/b.json';
    await expect(store.apply([{ kind: 'item', id: 'a', changes: { n: 1 } }, { kind: 'item', id: 'b', changes: { n: 2 } }])).rejects.toThrow(DISK_FULL);
    expect(notices).toEqual([{ item: ['a'] }]);
  });
});

describe('closing the store', () => {
  it('stops its listeners and the work queued behind it, and writes nothing more', async () => {
    const { watched, store } = await openWatched();
    const listener = vi.fn();
    store.subscribe(listener);
    const queued = [store.load(), store.put('item', 'a', { n: 1 })];
    store.close();
    for (const work of queued) await expect(work).rejects.toThrow(CLOSED_REASON);
    await expect(store.load()).rejects.toThrow(CLOSED_REASON);
    await expect(store.addBlob(new Uint8Array([1]), 'a.stl')).rejects.toThrow(CLOSED_REASON);
    store.subscribe(listener);
    expect(listener).not.toHaveBeenCalled();
    expect(watched.changes).toEqual([]);
  });

  it('tells each close listener once, and a listener that comes later at once', async () => {
    const { store } = await openWatched();
    const [first, left, late] = [vi.fn(), vi.fn(), vi.fn()];
    store.onClose(first);
    store.onClose(left)();
    store.close();
    store.close();
    store.onClose(late);
    expect([first.mock.calls.length, left.mock.calls.length, late.mock.calls.length]).toEqual([1, 0, 1]);
  });

  it('fails a batch under way at its next file operation', async () => {
    const { watched, store } = await openWatched();
    watched.after = (operation) => {
      if (operation === 'readText') store.close();
    };
    await expect(store.put('item', 'a', { n: 1 })).rejects.toThrow(CLOSED_REASON);
    expect(watched.changes).toEqual([]);
  });
});
