import { describe, expect, it, vi } from 'vitest';

import { NEWER_VERSION_REASON } from '../store/marker';
import { LibraryStore } from '../store/store';
import { measureTriangles } from '../viewer/measurements';
import { readStlTriangles, writeBinaryStl } from '../viewer/stl';
import { bracketBinaryStl, bracketMeasurements, damagedBracketStl } from '../viewer/testing/bracket';
import { repairStl } from '../viewer/repair';
import { defaultTransformOptions, transformStl } from '../viewer/transform';
import {
  canUndoReplace,
  EARLIER_FILE_GONE,
  LINKED_FILE_REASON,
  ONLY_STL_REASON,
  replaceBlockReason,
  replaceModelFile,
  undoReplace,
} from './fileReplacement';
import { ITEM, itemView, type ItemView } from './itemView';
import { addItem } from './items';
import { openTestLibrary } from './testing/testLibrary';
import { testItem } from './testing/testItems';

const NOW = Date.parse('2025-03-04T05:06:07.000Z');
const doubled = () => transformStl(bracketBinaryStl(), { ...defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 });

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
    const changed = await replaceModelFile(store, item, repaired, 'repair', NOW);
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
    const changed = await replaceModelFile(store, item, doubled(), 'transform', NOW);
    const logs = logFiles();
    const fileCount = files.files.size;
    const again = await replaceModelFile(store, changed, doubled(), 'repair', NOW + 1000);
    expect(again).toBe(changed);
    expect(again.previousFile?.change).toBe('transform');
    expect([logFiles(), files.files.size]).toEqual([logs, fileCount]);
  });

  it('keeps the repaired file as the earlier one when a transform follows at once, and one undo brings it back', async () => {
    const { store, item } = await libraryWith(damagedBracketStl());
    const repaired = repairStl(damagedBracketStl()).bytes;
    const afterRepair = await replaceModelFile(store, item, repaired, 'repair', NOW);
    // The transform's caller still holds the view from before the repair.
    const turned = transformStl(repaired, { ...defaultTransformOptions, rotateZ: 90 });
    const afterTransform = await replaceModelFile(store, item, turned, 'transform', NOW + 1000);
    expect(afterTransform.previousFile).toMatchObject({ sha256: afterRepair.sha256, byteCount: repaired.length, change: 'transform' });
    expect(afterTransform.previousFile?.measurements).toEqual(bracketMeasurements);
    expect(canUndoReplace(store, afterTransform)).toBe(true);

    const undone = await undoReplace(store, afterTransform);
    expect([undone.sha256, undone.byteCount, undone.previousFile]).toEqual([afterRepair.sha256, repaired.length, null]);
    expect(undone.measurements).toEqual(bracketMeasurements);
    expect(canUndoReplace(store, undone)).toBe(false);
    await expect(undoReplace(store, undone)).rejects.toThrow(EARLIER_FILE_GONE);
  });

  it('runs replacements of one store one after another, each over what the one before wrote', async () => {
    const { store, item } = await libraryWith(bracketBinaryStl());
    const put = store.put.bind(store);
    // The first write is slow to finish; the second replacement must still see it.
    vi.spyOn(store, 'put').mockImplementationOnce(async (...args) => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      return put(...args);
    });
    const [first, second] = await Promise.all([
      replaceModelFile(store, item, doubled(), 'transform', NOW),
      replaceModelFile(store, item, transformStl(bracketBinaryStl(), { ...defaultTransformOptions, mirrorX: true }), 'transform', NOW),
    ]);
    expect(second.previousFile?.sha256).toBe(first.sha256);
    expect(itemView(store.get(ITEM, item.id)!).sha256).toBe(second.sha256);
  });

  it('offers no undo when the earlier blob is not in the library folder', async () => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const changed = await replaceModelFile(store, item, doubled(), 'transform', NOW);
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
    await expect(replaceModelFile(store, { ...item, ...change }, doubled(), 'transform', NOW)).rejects.toThrow(reason);
    expect(files.files.size).toBe(count);
  });

  it('refuses bytes that are not an STL with the reading\'s message and stores nothing', async () => {
    const { store, item, files } = await libraryWith(bracketBinaryStl());
    const count = files.files.size;
    await expect(replaceModelFile(store, item, new Uint8Array(40), 'repair', NOW)).rejects.toThrow('This STL file is too short to hold a shape.');
    expect(files.files.size).toBe(count);
  });

  it('refuses a read-only library with its reason', async () => {
    const { item, files } = await libraryWith(bracketBinaryStl());
    const marker = JSON.parse(new TextDecoder().decode(files.files.get('corvantile.json')!));
    await files.writeText('corvantile.json', JSON.stringify({ ...marker, minReaderVersion: 2 }));
    const readOnly = await LibraryStore.open(files, 'winOTHER1');
    const count = files.files.size;
    await expect(replaceModelFile(readOnly, item, doubled(), 'transform', NOW)).rejects.toThrow(NEWER_VERSION_REASON);
    expect(files.files.size).toBe(count);
  });

  it('keeps an earlier file without measurements as null and undo leaves the model unmeasured', async () => {
    const library = await openTestLibrary();
    const blob = await library.store.addBlob(bracketBinaryStl(), 'bracket.stl');
    const { item } = await addItem(library.store, blob);
    const changed = await replaceModelFile(library.store, item, writeBinaryStl(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0])), 'transform', NOW);
    expect(changed.previousFile?.measurements).toBeNull();
    expect((await undoReplace(library.store, changed)).measurements).toBeNull();
  });
});
