import 'fake-indexeddb/auto';

import { get, set } from 'idb-keyval';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { forgetHandled, HANDLED_LIMIT, HANDLED_PREFIX, readHandled, saveHandled } from './handledKeys';

const storage = vi.hoisted(() => ({ failing: false }));

vi.mock('idb-keyval', async (importOriginal) => {
  const real = await importOriginal<typeof import('idb-keyval')>();
  const guarded =
    <A extends unknown[], R>(call: (...args: A) => Promise<R>) =>
    (...args: A) =>
      storage.failing ? Promise.reject(new DOMException('The quota has been exceeded.', 'QuotaExceededError')) : call(...args);
  return { ...real, get: guarded(real.get), set: guarded(real.set), del: guarded(real.del) };
});

beforeEach(() => {
  storage.failing = false;
});

let linkCount = 0;
const freshLinkId = () => `ln-1700000000000-${(linkCount += 1).toString(16).padStart(4, '0')}`;

describe('the handled keys of a watched folder', () => {
  it.each<[string, unknown, string[]]>([
    ['absent', undefined, []],
    ['not JSON', 'a.stl|1|2,', []],
    ['not a list', '{"a.stl|1|2": true}', []],
    ['a list of texts and other values', '["a.stl|1|2", 3, null, "b.stl|4|5", ["c"]]', ['a.stl|1|2', 'b.stl|4|5']],
  ])('reads a stored value that is %s', async (_, stored, keys) => {
    const id = freshLinkId();
    if (stored !== undefined) await set(HANDLED_PREFIX + id, stored);
    expect(await readHandled(id)).toEqual(keys);
  });

  it('stores the old keys followed by the new ones under the link id, keeping the newest 20,000', async () => {
    const id = freshLinkId();
    const old = Array.from({ length: HANDLED_LIMIT - 2 }, (_, i) => `old/${i}.stl|1|1`);
    await saveHandled(id, old, ['n1.stl|1|1', 'n2.stl|1|1', 'n3.stl|1|1']);
    const kept = await readHandled(id);
    expect(kept).toHaveLength(HANDLED_LIMIT);
    expect(kept.slice(0, 1)).toEqual(['old/1.stl|1|1']);
    expect(kept.slice(-3)).toEqual(['n1.stl|1|1', 'n2.stl|1|1', 'n3.stl|1|1']);
    expect(typeof (await get(`corvantile.importHandled.${id}`))).toBe('string');
  });

  it('writes nothing when a pass handled no new file', async () => {
    const id = freshLinkId();
    await saveHandled(id, ['a.stl|1|1'], []);
    expect(await get(HANDLED_PREFIX + id)).toBeUndefined();
  });

  it('keeps three folders of 20,000 keys of 200-character paths apart and whole', async () => {
    const ids = [freshLinkId(), freshLinkId(), freshLinkId()];
    const keysOf = (folder: number) =>
      Array.from({ length: HANDLED_LIMIT }, (_, i) => `${`${folder}/${i}/`.padEnd(196, 'm')}.stl|${1000 + i}|1714550000000`);
    for (const [folder, id] of ids.entries()) await saveHandled(id, [], keysOf(folder));
    for (const [folder, id] of ids.entries()) expect(await readHandled(id)).toEqual(keysOf(folder));
  });

  it('forgets a folder, so its files count as new again', async () => {
    const id = freshLinkId();
    await saveHandled(id, [], ['a.stl|1|1']);
    await forgetHandled(id);
    expect(await readHandled(id)).toEqual([]);
  });

  it('ignores storage that fails: nothing read, nothing thrown', async () => {
    const id = freshLinkId();
    await saveHandled(id, [], ['a.stl|1|1']);
    storage.failing = true;
    expect(await readHandled(id)).toEqual([]);
    await expect(saveHandled(id, [], ['b.stl|1|1'])).resolves.toBeUndefined();
    await expect(forgetHandled(id)).resolves.toBeUndefined();
    storage.failing = false;
    expect(await readHandled(id)).toEqual(['a.stl|1|1']);
  });
});
