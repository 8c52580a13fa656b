import { describe, expect, it, vi } from 'vitest';

import { MODEL_FILE_CHANGED } from '../platform/edition';
import { addItem } from '../records/items';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import { NEWER_VERSION_REASON } from '../store/marker';
import { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { measureTriangles } from '../viewer/measurements';
import { repairStl } from '../viewer/repair';
import { readStlTriangles, writeBinaryStl } from '../viewer/stl';
import { bracketBinaryStl, bracketMeasurements, damagedBracketStl } from '../viewer/testing/bracket';
import { defaultTransformOptions, transformStl } from '../viewer/transform';
import {
  canUndoReplace,
  EARLIER_FILE_GONE,
  LINKED_FILE_REASON,
  ONLY_STL_REASON,
  replaceBlockReason,
  replaceModelFile,
  undoReplace,
  type NewModelFile,
} from './fileReplacement';

const NOW = Date.parse('2025-03-04T05:06:07.000Z');
const doubled = () => transformStl(bracketBinaryStl(), { ...defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 });
const mirrored = () => transformStl(bracketBinaryStl(), { ...defaultTransformOptions, mirrorX: true });
/** New bytes made from the file `from`, measured as the model worker measures them. */
const made = (bytes: Uint8Array, from: string): NewModelFile => ({ bytes, measurements: measureTriangles(readStlTriangles(bytes)), from });

async function libraryWith(bytes: Uint8Array, name = 'bracket.stl') {
  const library = await openTestLibrary();
  const blob = await library.store.addBlob(bytes, name);
  const { item } = await addItem(library.store, blob);
  const measured = itemView(await library.store.put(ITEM, item.id, { measurements: measureTriangles(readStlTriangles(bytes)) as never }));
  return { ...library, item: measured };
}

describe('replaceBlockReason', () => {
  it.each<[string, Partial<ItemView>, string | null]>([
    ['an STL of the library', {}, null],
    ['a linked STL', { linkID: 'link-1', linkPath: 'a.stl' }, LINKED_FILE_REASON],
    ['a linked 3MF', { linkID: 'link-1', ext: '3mf' }, LINKED_FILE_REASON],
    ['a 3MF', { ext: '3mf' }, ONLY_STL_REASON],
    ['an upper-case extension', { ext: 'STL' }, ONLY_STL_REASON],
  ])('%s', (_, change, reason) => {
    expect(replaceBlockReason(testItem(change))).toBe(reason);
  });
});

describe('replaceModelFile', () => {
  it('stores the new file as "{id}.stl", measures it and keeps the one it replaces', async () => {
    const { store, item } = await libraryWith(damagedBracketStl());
    const addBlob = vi.spyOn(store, 'addBlob');
    const repaired = repairStl(damagedBracketStl()).bytes;
    const changed = await replaceModelFile(store, item, made(repaired, item.sha256), 'repair', NOW);
    expect(addBlob).toHaveBeenCalledWith(repaired, `${item.id}.stl`);
    expect(changed.sha256).not.toBe(item.sha256);
    expect(changed.byteCount).toBe(repaired.length);
    expect(changed.ext).toBe('stl');
    expect(changed.measurements).toEqual(bracketMeasurements);
    expect(changed.previousFile).toEqual({
      sha256: item.sha256,
      ext: 'stl',
      byteCount: item.byteCount,
      measurements: item.measurements,
      replacedAt: '2025-03-04T05:06:07.000Z',
      change: 'repair',
    });
    expect(store.hasBlob(changed.sha256, 'stl')).toBe(true);
    expect(itemView(store.get(ITEM, item.id)!)).toBe(changed);
  });

  it('writes nothing for identical bytes and keeps the earlier file', async () => {
    const { store, item, files, logFiles } = await libraryWith(bracketBinaryStl());
    const changed = await replaceModelFile(store, item, made(doubled(), item.sha256), 'transform', NOW);
    const logs = logFiles();
    const fileCount = files.files.size;
    // The same bytes made again from the file they now are.
    const again = await replaceModelFile(store, changed, made(doubled(), changed.sha256), 'repair', NOW + 1000);
    expect(again).toBe(changed);
    expect(again.previousFile?.change).toBe('transform');
    expect([logFiles(), files.files.size]).toEqual([logs, fileCount]);
  });

  it('keeps the repaired file as the earlier one when a transform made from it follows at once, and one undo brings it back', async () => {
    const { store, item } = await libraryWith(damagedBracketStl());
    const repaired = repairStl(damagedBracketStl()).bytes;
    const afterRepair = await replaceModelFile(store, item, made(repaired, item.sha256), 'repair', NOW);
    // The transform's caller still holds the view from before the repair.
    const turned = transformStl(repaired, { ...defaultTransformOptions, rotateZ: 90 });
    const afterTransform = await replaceModelFile(store, item, made(turned, afterRepair.sha256), 'transform', NOW + 1000);
    expect(afterTransform.previousFile).toMatchObject({ sha256: afterRepair.sha256, byteCount: repaired.length, change: 'transform' });
    expect(afterTransform.previousFile?.measurements).toEqual(bracketMeasurements);
    expect(canUndoReplace(store, afterTransform)).toBe(true);

    const undone = await undoReplace(store, afterTransform);
    expect([undone.sha256, undone.byteCount, undone.previousFile]).toEqual([afterRepair.sha256, repaired.length, null]);
    expect(undone.measurements).toEqual(bracketMeasurements);
    expect(canUndoReplace(store, undone)).toBe(false);
    await expect(undoReplace(store, undone)).rejects.toThrow(EARLIER_FILE_GONE);
  });

  it('runs replacements of one store one after another, and one made from the file the one before replaced writes nothing', async () => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const put = store.put.bind(store);
    // The first write is slow to finish; the second replacement must still see it.
    vi.spyOn(store, 'put').mockImplementationOnce(async (...args) => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      return put(...args);
    });
    // A scale and a mirror, both made from the file the view showed.
    const [scaled, mirror] = await Promise.allSettled([
      replaceModelFile(store, item, made(doubled(), item.sha256), 'transform', NOW),
      replaceModelFile(store, item, made(mirrored(), item.sha256), 'transform', NOW),
    ]);
    expect(mirror).toEqual({ status: 'rejected', reason: new Error(MODEL_FILE_CHANGED) });
    const first = (scaled as PromiseFulfilledResult<ItemView>).value;
    expect(itemView(store.get(ITEM, item.id)!)).toMatchObject({ sha256: first.sha256, previousFile: { sha256: item.sha256 } });
    expect([...files.files.keys()].filter((path) => path.startsWith('blobs/'))).toHaveLength(2);

    // Made again from the scaled file, the mirror goes over it.
    const again = await replaceModelFile(store, item, made(transformStl(doubled(), { ...defaultTransformOptions, mirrorX: true }), first.sha256), 'transform', NOW);
    expect(again.previousFile?.sha256).toBe(first.sha256);
  });

  it.each<[string, 'before' | 'during']>([
    ['before the replacement starts', 'before'],
    ['while the new file is being stored', 'during'],
  ])("writes no record when another computer's file arrives %s", async (_, when) => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const other = await LibraryStore.open(files, 'winOTHER1');
    const theirs = await other.addBlob(mirrored(), 'theirs.stl');
    const arrive = async () => {
      await other.put(ITEM, item.id, { sha256: theirs.sha256, byteCount: theirs.size });
      await store.load();
    };
    if (when === 'before') await arrive();
    else {
      const addBlob = store.addBlob.bind(store);
      vi.spyOn(store, 'addBlob').mockImplementationOnce(async (...args) => {
        const blob = await addBlob(...args);
        await arrive();
        return blob;
      });
    }
    const ownLogs = () => [...files.files.keys()].filter((path) => path.startsWith(`changes/${store.device}/`));
    const logs = ownLogs();
    await expect(replaceModelFile(store, item, made(doubled(), item.sha256), 'transform', NOW)).rejects.toThrow(MODEL_FILE_CHANGED);
    expect(itemView(store.get(ITEM, item.id)!)).toMatchObject({ sha256: theirs.sha256, previousFile: null });
    expect(ownLogs()).toEqual(logs);
  });

  it('offers no undo when the earlier blob is not in the library folder', async () => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const changed = await replaceModelFile(store, item, made(doubled(), item.sha256), 'transform', NOW);
    files.files.delete(`blobs/${item.sha256}.stl`);
    await store.load();
    const reloaded = itemView(store.get(ITEM, item.id)!);
    expect(reloaded.previousFile?.sha256).toBe(item.sha256);
    expect(canUndoReplace(store, reloaded)).toBe(false);
    await expect(undoReplace(store, reloaded)).rejects.toThrow(EARLIER_FILE_GONE);
    expect(itemView(store.get(ITEM, item.id)!).sha256).toBe(changed.sha256);
  });

  it.each<[string, Partial<ItemView>, string]>([
    ['a linked model', { linkID: 'link-1', linkPath: 'bracket.stl' }, LINKED_FILE_REASON],
    ['a 3MF model', { ext: '3mf' }, ONLY_STL_REASON],
  ])('refuses %s and stores nothing', async (_, change, reason) => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const count = files.files.size;
    await expect(replaceModelFile(store, { ...item, ...change }, made(doubled(), item.sha256), 'transform', NOW)).rejects.toThrow(reason);
    expect(files.files.size).toBe(count);
  });

  it('refuses a read-only library with its reason', async () => {
    const { item, files } = await libraryWith(bracketBinaryStl());
    const marker = JSON.parse(new TextDecoder().decode(files.files.get('corvantile.json')!));
    await files.writeText('corvantile.json', JSON.stringify({ ...marker, minReaderVersion: 2 }));
    const readOnly = await LibraryStore.open(files, 'winOTHER1');
    const count = files.files.size;
    await expect(replaceModelFile(readOnly, item, made(doubled(), item.sha256), 'transform', NOW)).rejects.toThrow(NEWER_VERSION_REASON);
    expect(files.files.size).toBe(count);
  });

  it('keeps an earlier file without measurements as null and undo leaves the model unmeasured', async () => {
    const library = await openTestLibrary();
    const blob = await library.store.addBlob(bracketBinaryStl(), 'bracket.stl');
    const { item } = await addItem(library.store, blob);
    const changed = await replaceModelFile(library.store, item, made(writeBinaryStl(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0])), item.sha256), 'transform', NOW);
    expect(changed.previousFile?.measurements).toBeNull();
    expect((await undoReplace(library.store, changed)).measurements).toBeNull();
  });
});
