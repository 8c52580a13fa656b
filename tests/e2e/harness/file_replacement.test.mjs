// A model's file replaced with a repaired and then a transformed copy, and put back, against the
// real library folder through the native commands: the blobs and the record on disk.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { importPage, libraryHarness } from './page.mjs';

const DEVICE = 'winE2E01';
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('a repair, a transform and an undo land in the library folder', async () => {
  const { harness, library } = libraryHarness(DEVICE);
  try {
    const page = await importPage(
      'store/store.ts',
      'platform/nativeFiles.ts',
      'records/items.ts',
      'records/itemView.ts',
      'modelPage/fileReplacement.ts',
      'viewer/measurements.ts',
      'viewer/repair.ts',
      'viewer/stl.ts',
      'viewer/transform.ts',
      'viewer/testing/bracket.ts',
    );
    const store = await page.LibraryStore.open(new page.NativeFiles(), DEVICE);
    const damaged = page.damagedBracketStl();
    const { item } = await page.addItem(store, await store.addBlob(damaged, 'bracket.stl'));
    const recordFile = join(library, 'items', `${item.id}.json`);
    /** New bytes made from the file `from`, measured as the model worker measures them. */
    const made = (bytes, from) => ({ bytes, measurements: page.measureTriangles(page.readStlTriangles(bytes)), from });
    const onDisk = () => Object.fromEntries(Object.entries(JSON.parse(readFileSync(recordFile, 'utf8')).fields).map(([name, field]) => [name, field.v]));

    const repaired = page.repairStl(damaged).bytes;
    const afterRepair = await page.replaceModelFile(store, item, made(repaired, item.sha256), 'repair');
    const turned = page.transformStl(repaired, { ...page.defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 });
    const afterTransform = await page.replaceModelFile(store, item, made(turned, afterRepair.sha256), 'transform');

    assert.equal(afterRepair.sha256, sha256(repaired));
    assert.deepEqual(readFileSync(join(library, 'blobs', `${sha256(turned)}.stl`)), Buffer.from(turned));
    assert.ok(existsSync(join(library, 'blobs', `${sha256(damaged)}.stl`)), 'the file the model was added from stays');
    const fields = onDisk();
    assert.equal(fields.sha256, sha256(turned));
    assert.deepEqual(fields.measurements, { triangles: 20, size: [80, 60, 10], volume: 24000, invalid: 0, degenerate: 0 });
    assert.deepEqual(
      { ...fields.previousFile, replacedAt: typeof fields.previousFile.replacedAt },
      {
        sha256: afterRepair.sha256,
        ext: 'stl',
        byteCount: repaired.length,
        measurements: { triangles: 20, size: [40, 30, 5], volume: 3000, invalid: 0, degenerate: 0 },
        replacedAt: 'string',
        change: 'transform',
      },
    );

    const undone = await page.undoReplace(store, afterTransform);
    assert.deepEqual([onDisk().sha256, onDisk().byteCount, onDisk().previousFile], [afterRepair.sha256, repaired.length, null]);
    assert.equal(page.canUndoReplace(store, undone), false);

    // Another replacement, then its earlier blob leaves the folder: a fresh store offers no undo.
    const again = await page.replaceModelFile(store, undone, made(turned, undone.sha256), 'transform');
    rmSync(join(library, 'blobs', `${afterRepair.sha256}.stl`));
    const reopened = await page.LibraryStore.open(new page.NativeFiles(), DEVICE);
    const seen = page.itemView(reopened.get('item', item.id));
    assert.equal(seen.sha256, again.sha256);
    assert.equal(page.canUndoReplace(reopened, seen), false);
    await assert.rejects(page.undoReplace(reopened, seen), { message: 'The earlier file is not in the library folder any more.' });
  } finally {
    await harness.close();
  }
});
