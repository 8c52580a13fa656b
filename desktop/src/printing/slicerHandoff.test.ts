import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { BlobLibrary, PendingExport } from '../platform/types';
import { addItem } from '../records/items';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import { MemoryFiles } from '../store/files';
import { NEWER_VERSION_REASON } from '../store/marker';
import { LibraryStore } from '../store/store';
import { startSlicerHandoff, useSlicerHandoff, type HandoffAdapter } from './slicerHandoff';

const GCODE = new TextEncoder().encode('G1 X1 Y1\n');

/** The native side's table of waiting exports: an export leaves it when it is taken or skipped. */
class FakeSlicerExports implements HandoffAdapter {
  readonly waiting = new Map<string, PendingExport>();
  readonly listeners = new Set<(pending: PendingExport) => void>();
  listed: Promise<PendingExport[]> | null = null;
  lists = 0;
  takeFailure: unknown = null;

  /** The watcher finds an export and announces it. */
  found(pending: PendingExport, announce = true) {
    this.waiting.set(pending.token, pending);
    if (announce) for (const listener of [...this.listeners]) listener(pending);
  }
  onSlicerExport(handler: (pending: PendingExport) => void) {
    this.listeners.add(handler);
    return () => void this.listeners.delete(handler);
  }
  pendingSlicerExports() {
    this.lists += 1;
    return this.listed ?? Promise.resolve([...this.waiting.values()]);
  }
  async takeSlicerExport(library: BlobLibrary, token: string) {
    if (this.takeFailure !== null) throw this.takeFailure;
    const pending = this.waiting.get(token);
    if (!pending) throw new Error('That export is no longer waiting.');
    const blob = await library.addBlob(GCODE, pending.fileName);
    this.waiting.delete(token);
    return blob;
  }
  async skipSlicerExport(token: string) {
    this.waiting.delete(token);
  }
}

async function libraryWith(...names: string[]) {
  const files = new MemoryFiles();
  const store = await LibraryStore.open(files, 'winTEST1');
  const items: ItemView[] = [];
  for (const [index, name] of names.entries()) {
    const sha256 = index.toString(16).padStart(64, '0');
    items.push((await addItem(store, { sha256, ext: 'stl', size: 10, originalName: `${name}.stl` })).item);
  }
  return { store, files, items };
}

const exportOf = (itemId: string, token = 'ho-1', fileName = 'Benchy.gcode'): PendingExport => ({ token, itemId, fileName, slicer: 'OrcaSlicer' });

function started(store: LibraryStore) {
  const adapter = new FakeSlicerExports();
  const report = vi.fn<(text: string) => void>();
  const handoff = startSlicerHandoff(store, adapter, report);
  return { adapter, report, handoff };
}

const slicedFileOf = (store: LibraryStore, id: string) => itemView(store.get(ITEM, id)!).slicedFile;

describe('the slicer hand-off of the open library', () => {
  it('skips without a word an export for an item that is not in this library or was deleted', async () => {
    const { store, items } = await libraryWith('Benchy', 'Gear');
    await store.setDeleted(ITEM, items[1]!.id, true);
    const { adapter, report } = started(store);
    adapter.found(exportOf('item-elsewhere', 'ho-1'));
    adapter.found(exportOf(items[1]!.id, 'ho-2', 'Gear.gcode'));
    await vi.waitFor(() => expect(adapter.waiting.size).toBe(0));
    expect(report).not.toHaveBeenCalled();
  });

  it('skips an export in a library that cannot be changed and says why', async () => {
    const { files, items } = await libraryWith('Benchy');
    await files.writeText('corvantile.json', JSON.stringify({ libraryID: 'x', minReaderVersion: 2 }));
    const readOnly = await LibraryStore.open(files, 'winTEST1');
    const { adapter, report } = started(readOnly);
    adapter.found(exportOf(items[0]!.id));
    await vi.waitFor(() => expect(report).toHaveBeenCalledTimes(1));
    expect(report).toHaveBeenCalledWith(`OrcaSlicer exported Benchy.gcode, but this library cannot be changed: ${NEWER_VERSION_REASON}`);
    expect(adapter.waiting.size).toBe(0);
  });

  it('keeps an export heard by the event and by a list fetched meanwhile once, and says the second came too late', async () => {
    const { store, items } = await libraryWith('Benchy');
    const adapter = new FakeSlicerExports();
    let answerList: (list: PendingExport[]) => void = () => undefined;
    adapter.listed = new Promise((resolve) => (answerList = resolve));
    const report = vi.fn<(text: string) => void>();
    const put = vi.spyOn(store, 'put');
    startSlicerHandoff(store, adapter, report);
    const benchy = exportOf(items[0]!.id);
    adapter.found(benchy);
    await vi.waitFor(() => expect(report).toHaveBeenCalledWith('Kept Benchy.gcode from OrcaSlicer with Benchy.'));
    answerList([benchy]);
    await vi.waitFor(() => expect(report).toHaveBeenCalledTimes(2));
    expect(report).toHaveBeenLastCalledWith('Benchy.gcode from OrcaSlicer could not be kept: That export is no longer waiting.');
    expect(put).toHaveBeenCalledTimes(1);
    expect(slicedFileOf(store, items[0]!.id)).toMatchObject({ ext: 'gcode', name: 'Benchy.gcode', byteCount: GCODE.length });
  });

  it.each<[string, unknown, string]>([
    ['an error', new Error('The exported file could not be read.'), 'The exported file could not be read.'],
    ['a text', 'busy', 'busy'],
  ])('tells a failed take by %s', async (_label, failure, shown) => {
    const { store, items } = await libraryWith('Benchy');
    const { adapter, report } = started(store);
    adapter.takeFailure = failure;
    adapter.found(exportOf(items[0]!.id));
    await vi.waitFor(() => expect(report).toHaveBeenCalledWith(`Benchy.gcode from OrcaSlicer could not be kept: ${shown}`));
    expect(adapter.waiting.size).toBe(1);
    expect(slicedFileOf(store, items[0]!.id)).toBeNull();
  });

  it('takes an export waiting from before the view once, though a list asked again names it while it is taken', async () => {
    const { store, items } = await libraryWith('Benchy');
    const adapter = new FakeSlicerExports();
    adapter.found(exportOf(items[0]!.id), false);
    const report = vi.fn<(text: string) => void>();
    const handoff = startSlicerHandoff(store, adapter, report);
    handoff.askAgain();
    await vi.waitFor(() => expect(report).toHaveBeenCalledWith('Kept Benchy.gcode from OrcaSlicer with Benchy.'));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(report).toHaveBeenCalledTimes(1);
  });

  it('asks again at each raised refresh tick, and listens afresh when the store changes', async () => {
    const first = await libraryWith('Benchy');
    const second = await libraryWith('Gear');
    const adapter = new FakeSlicerExports();
    const report = vi.fn<(text: string) => void>();
    const hook = renderHook(({ store, tick }) => useSlicerHandoff(store, adapter, report, tick), {
      initialProps: { store: first.store, tick: 0 },
    });
    expect([adapter.lists, adapter.listeners.size]).toEqual([1, 1]);
    hook.rerender({ store: first.store, tick: 1 });
    hook.rerender({ store: first.store, tick: 2 });
    expect(adapter.lists).toBe(3);
    hook.rerender({ store: second.store, tick: 2 });
    expect([adapter.lists, adapter.listeners.size]).toEqual([4, 1]);
    adapter.found(exportOf(second.items[0]!.id, 'ho-1', 'Gear.gcode'));
    await vi.waitFor(() => expect(report).toHaveBeenCalledWith('Kept Gear.gcode from OrcaSlicer with Gear.'));
    hook.unmount();
    expect(adapter.listeners.size).toBe(0);
  });
});
