import 'fake-indexeddb/auto';

import { createStore, entries } from 'idb-keyval';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ONLINE_ONLY, type ModelReader } from '../platform/types';
import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import { handleModelRequest } from './modelRequests';
import { sameShape, shapeFingerprint, type ShapeFingerprint } from './shapeFingerprint';
import { disjointGroups, fingerprintLibrary, groupSameShapes, indexedDbCache, isShapeGroup, SHAPE_KEY_PREFIX, type ShapeFinderParts } from './shapes';
import { bracketBinaryStl, bracketObj, bracketTriangles } from './testing/bracket';
import { box, wedge } from './testing/shapes';

const sha = (n: number) => n.toString(16).padStart(64, '0');
const bracket = shapeFingerprint(bracketTriangles)!;
const cube = shapeFingerprint(box([0, 0, 0], [20, 20, 20]))!;
const otherWedge = shapeFingerprint(wedge())!;

describe('grouping models by shape', () => {
  const stl = testItem({ displayName: 'Bracket', sha256: sha(1), importedAt: '2025-01-01T00:00:00.000Z' });
  const stlAgain = testItem({ displayName: 'Bracket copy', sha256: sha(1).toUpperCase(), importedAt: '2025-03-01T00:00:00.000Z' });
  const obj = testItem({ displayName: 'Bracket OBJ', sha256: sha(2), ext: 'obj', importedAt: '2025-02-01T00:00:00.000Z', isStarred: true });
  const cubeA = testItem({ displayName: 'Cube', sha256: sha(3) });
  const cubeB = testItem({ displayName: 'Cube moved', sha256: sha(4) });
  const lone = testItem({ displayName: 'Wedge', sha256: sha(5) });
  const prints = new Map<string, unknown>([
    [sha(1), bracket],
    [sha(2), { ...bracket, area: bracket.area * 1.0005 }],
    [sha(3), cube],
    [sha(4), cube],
    [sha(5), otherWedge],
  ]);

  it('makes one group per shape of two or more files, most copies first, keyed by the keeper', () => {
    const groups = groupSameShapes([cubeA, stl, lone, obj, cubeB, stlAgain], prints);
    expect(groups.map((group) => [group.sha256, group.keeper.displayName, group.extras.map((item) => item.displayName)])).toEqual([
      [`shape-${sha(2)}`, 'Bracket OBJ', ['Bracket', 'Bracket copy']],
      [`shape-${sha(3)}`, 'Cube', ['Cube moved']],
    ]);
    expect(groups.every(isShapeGroup)).toBe(true);
  });

  it('finds no group among one file held twice, one fingerprinted file, or fingerprints that are no fingerprints', () => {
    expect(groupSameShapes([stl, stlAgain], prints)).toEqual([]);
    expect(groupSameShapes([stl, obj], new Map<string, unknown>([[sha(1), bracket], [sha(2), 'none']]))).toEqual([]);
  });

  it('joins matches through a file between them though the ends lie outside each other’s tolerance', () => {
    const step = (n: number): ShapeFingerprint => ({ ...cube, area: cube.area * (1 + 0.0015 * n) });
    expect(sameShape(step(0), step(2))).toBe(false);
    const items = [cubeA, cubeB, lone];
    const groups = groupSameShapes(items, new Map([[sha(3), step(0)], [sha(4), step(2)], [sha(5), step(1)]]));
    expect(groups).toHaveLength(1);
    expect(groups[0]!.extras).toHaveLength(2);
  });

  it('finds the sets that comparing every pair finds, among near copies and equal areas', () => {
    // 400 boxes of 60 sizes, each turned slightly larger or smaller, so that some copies fall
    // inside the tolerances and some outside; every tenth file has an area another one has too.
    let seed = 3;
    const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
    const sizes = Array.from({ length: 60 }, () => [10 + 30 * random(), 10 + 30 * random(), 10 + 30 * random()] as const);
    const files = Array.from({ length: 400 }, (_, at) => {
      const [x, y, z] = sizes[at % 60]!;
      const scale = 1 + 0.003 * (random() - 0.5);
      const print = shapeFingerprint(box([0, 0, 0], [x * scale, y * scale, z * scale]))!;
      return { item: testItem({ sha256: sha(1000 + at) }), print: at % 10 === 9 ? { ...print, area: cube.area } : print };
    });
    const parents = files.map((_, at) => at);
    const root = (at: number): number => (parents[at] === at ? at : root(parents[at]!));
    files.forEach((a, i) => files.slice(i + 1).forEach((b, k) => sameShape(a.print, b.print) && (parents[root(i + 1 + k)] = root(i))));
    const bySet = new Map<number, string[]>();
    files.forEach(({ item }, at) => bySet.set(root(at), [...(bySet.get(root(at)) ?? []), item.id]));
    const wanted = [...bySet.values()].filter((set) => set.length > 1).map((set) => set.sort());

    const prints = new Map(files.map(({ item, print }) => [item.sha256, print]));
    const found = groupSameShapes(files.map(({ item }) => item), prints).map((group) => [group.keeper, ...group.extras].map((item) => item.id).sort());
    expect(wanted.length).toBeGreaterThan(20);
    expect(found.sort()).toEqual(wanted.sort());
  });

  it('keeps a shape group before the exact group of two of its models, and the others after it', () => {
    const shapes = groupSameShapes([stl, stlAgain, obj, cubeA, cubeB], prints);
    const exact = { sha256: sha(1), keeper: stl, extras: [stlAgain] };
    const unrelated = { sha256: sha(9), keeper: lone, extras: [testItem()] };
    const kept = disjointGroups([exact, unrelated, ...shapes]);
    expect(kept.map((group) => group.sha256)).toEqual([`shape-${sha(2)}`, `shape-${sha(3)}`, sha(9)]);
    expect(kept[0]!.extras).toHaveLength(2);
  });
});

/** A reader of fixture files by SHA-256 that counts its reads. */
function fixtureReader(files: Record<string, Uint8Array>): ModelReader & { reads: string[] } {
  const reads: string[] = [];
  const read = async (item: { sha256: string }) => {
    reads.push(item.sha256);
    const bytes = files[item.sha256];
    return bytes ? bytes.slice() : null;
  };
  return Object.assign(read, { reads });
}

const workerFingerprint: ShapeFinderParts['fingerprint'] = async (bytes, ext) => {
  const { answer } = await handleModelRequest({ id: 1, kind: 'fingerprint', bytes, ext });
  return answer.ok && 'fingerprint' in answer ? answer.fingerprint : null;
};

let databases = 0;
function finderParts(): ShapeFinderParts & { database: string } {
  const database = `shapes-test-${(databases += 1)}`;
  return { database, cache: indexedDbCache(database), fingerprint: workerFingerprint, pause: () => Promise.resolve() };
}

async function cachedEntries(database: string): Promise<Record<string, unknown>> {
  return Object.fromEntries(await entries(createStore(database, 'fingerprints')));
}

const always = () => true;
const noProgress = () => undefined;

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('fingerprinting the library', () => {
  const asStl = testItem({ displayName: 'Bracket', sha256: sha(11) });
  const asObj = testItem({ displayName: 'Bracket OBJ', sha256: sha(12), ext: 'obj' });
  const gcode = testItem({ sha256: sha(13), ext: 'gcode' });
  const step = testItem({ sha256: sha(14), ext: 'step' });
  const unhashed = testItem({ sha256: '', linkID: 'ln-1', linkPath: 'a.stl' });
  const noNumber = testItem({ displayName: 'Broken', sha256: sha(15) });
  const brokenStl = new Uint8Array(bracketBinaryStl());
  new DataView(brokenStl.buffer).setFloat32(84 + 12, Number.NaN, true);
  const files = { [sha(11)]: bracketBinaryStl(), [sha(12)]: bracketObj(), [sha(15)]: brokenStl };

  it('reads each file once, skips G-code, STEP and unhashed models, caches "none" for a file without a shape', async () => {
    const parts = finderParts();
    const reader = fixtureReader(files);
    const progress: [number, number][] = [];
    const items = [asStl, gcode, asObj, step, unhashed, noNumber, { ...asStl, id: 'again' }];
    const found = await fingerprintLibrary(items, always, reader, (done, total) => progress.push([done, total]), parts);
    expect(progress).toEqual([[0, 3], [1, 3], [2, 3], [3, 3]]);
    expect(reader.reads).toEqual([sha(11), sha(12), sha(15)]);
    expect(found.skipped).toBe(4);
    expect([...found.fingerprints.keys()]).toEqual([sha(11), sha(12)]);
    expect(groupSameShapes(items, found.fingerprints).map((group) => group.extras.length + 1)).toEqual([3]);

    const stored = await cachedEntries(parts.database);
    expect(Object.keys(stored).sort()).toEqual([sha(11), sha(12), sha(15)].map((key) => SHAPE_KEY_PREFIX + key));
    expect(stored[SHAPE_KEY_PREFIX + sha(15)]).toBe('none');
    expect(JSON.parse(stored[SHAPE_KEY_PREFIX + sha(11)] as string)).toEqual(found.fingerprints.get(sha(11)));
    expect(Object.keys(localStorage)).toEqual([]);

    const again = fixtureReader(files);
    const second = await fingerprintLibrary(items, always, again, noProgress, { ...parts, cache: indexedDbCache(parts.database) });
    expect(again.reads).toEqual([]);
    expect(second).toEqual(found);
  });

  it.each<[string, (item: ItemView) => boolean, ModelReader]>([
    ['a cloud placeholder that may not be read', (item) => item !== asObj, fixtureReader(files)],
    ['a file gone back to the cloud since the scan', always, async (item) => (item === asObj ? Promise.reject(new Error(ONLINE_ONLY)) : fixtureReader(files)(item))],
    ['a file whose bytes are missing', always, fixtureReader({ [sha(11)]: files[sha(11)]! })],
  ])('caches nothing for %s, and fingerprints it once it is here', async (_, mayRead, readModel) => {
    const parts = finderParts();
    const first = await fingerprintLibrary([asStl, asObj], mayRead, readModel, noProgress, parts);
    expect(first.skipped).toBe(1);
    expect(Object.keys(await cachedEntries(parts.database))).toEqual([SHAPE_KEY_PREFIX + sha(11)]);
    const later = await fingerprintLibrary([asStl, asObj], always, fixtureReader(files), noProgress, parts);
    expect(later.skipped).toBe(0);
    expect(groupSameShapes([asStl, asObj], later.fingerprints)).toHaveLength(1);
  });

  it('caches nothing when the worker fails, and tries again next time', async () => {
    const parts = finderParts();
    const failing = { ...parts, fingerprint: () => Promise.reject(new Error('the worker failed: start')) };
    expect((await fingerprintLibrary([asStl], always, fixtureReader(files), noProgress, failing)).skipped).toBe(1);
    expect(await cachedEntries(parts.database)).toEqual({});
  });

  it('still finds the groups when IndexedDB cannot be opened, caching nothing', async () => {
    vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    });
    const parts = finderParts();
    const reader = fixtureReader(files);
    const found = await fingerprintLibrary([asStl, asObj], always, reader, noProgress, parts);
    expect(groupSameShapes([asStl, asObj], found.fingerprints)).toHaveLength(1);
    vi.restoreAllMocks();
    expect(await cachedEntries(parts.database)).toEqual({});
    expect(Object.keys(localStorage)).toEqual([]);
  });

  it('reads again a file whose cached entry is not a fingerprint', async () => {
    const parts = finderParts();
    await fingerprintLibrary([asStl], always, fixtureReader(files), noProgress, parts);
    const { set } = await import('idb-keyval');
    await set(SHAPE_KEY_PREFIX + sha(11), '{"area": 3}', createStore(parts.database, 'fingerprints'));
    const reader = fixtureReader(files);
    const found = await fingerprintLibrary([asStl], always, reader, noProgress, { ...parts, cache: indexedDbCache(parts.database) });
    expect(reader.reads).toEqual([sha(11)]);
    expect(found.fingerprints.get(sha(11))).toEqual(bracket);
  });
});
