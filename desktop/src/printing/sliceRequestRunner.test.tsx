import { renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import type { SliceOutcome } from '../platform/types';
import { listActivity } from '../records/activity';
import { allItems, ITEM, itemView, type ItemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { openTestLibrary, reopenReadOnly } from '../store/testing/testLibrary';
import { sliceRequestRunner, useSliceRequests, type RunnerAdapter } from './sliceRequestRunner';

const ASKED = '2025-03-05T15:05:00.000Z';
const waiting = { sliceRequestedAt: ASKED, sliceResult: '' };

function fakeAdapter({ desktop = true, slicing = true } = {}) {
  return {
    isDesktop: desktop,
    slicers: vi.fn(async () => []),
    slicingAvailable: vi.fn(async () => slicing),
    sliceModel: vi.fn<RunnerAdapter['sliceModel']>(),
  } satisfies RunnerAdapter;
}

/** Waiting requests: Cube and Gear with their files here, and the ones a run passes over; one file for all. */
async function library(models: Record<string, Record<string, Json>> = {}) {
  const { store, files } = await openTestLibrary();
  const { sha256 } = await store.addBlob(new Uint8Array(64).fill(1), 'Cube.stl');
  const all: Record<string, Record<string, Json>> = {
    cube: { displayName: 'Cube', ext: 'stl', ...waiting },
    gear: { displayName: 'Gear', ext: '3mf', ...waiting },
    arriving: { displayName: 'Arriving', ext: 'stl', ...waiting, sha256: 'f'.repeat(64) },
    linkedHere: { displayName: 'Linked here', ext: 'obj', ...waiting, linkID: 'ln-1', linkPath: 'a.obj' },
    linkedAway: { displayName: 'Linked away', ext: 'obj', ...waiting, linkID: 'ln-1', linkPath: 'b.obj' },
    scan: { displayName: 'Scan', ext: 'ply', ...waiting },
    done: { displayName: 'Done', ext: 'stl', sliceRequestedAt: ASKED, sliceResult: 'ok' },
    none: { displayName: 'None', ext: 'stl' },
    ...models,
  };
  await store.addBlob(new Uint8Array(64).fill(1), 'Cube.3mf');
  await store.apply(Object.entries(all).map(([id, changes]) => ({ kind: ITEM, id, changes: { sha256, ...changes } })));
  return { store, files };
}

function runnerOf(store: LibraryStore, adapter: RunnerAdapter) {
  const report = vi.fn<(text: string) => void>();
  const runner = sliceRequestRunner({ store, adapter, mayRead: (item) => item.id === 'linkedHere', report });
  return { runner, report };
}

const slicedIds = (adapter: ReturnType<typeof fakeAdapter>) => adapter.sliceModel.mock.calls.map(([, item]) => item.id);
const item = (store: LibraryStore, id: string) => itemView(store.get(ITEM, id)!);
const outcome = async (store: LibraryStore, item: ItemView): Promise<SliceOutcome> => ({
  blob: await store.addBlob(new TextEncoder().encode(`; ${item.id}\n`), `${item.displayName}.gcode`),
  summary: 'Fine · PLA · MK4',
});

describe('slicing for another computer', () => {
  it('slices each waiting request whose file is here, one at a time, and keeps the G-code with "ok"', async () => {
    const { store } = await library();
    const adapter = fakeAdapter();
    let running = 0;
    adapter.sliceModel.mockImplementation(async (_library, model) => {
      running += 1;
      expect(running).toBe(1);
      await new Promise((done) => setTimeout(done, 1));
      running -= 1;
      return outcome(store, model as ItemView);
    });
    const { runner, report } = runnerOf(store, adapter);
    await runner.run();
    expect(slicedIds(adapter).sort()).toEqual(['cube', 'gear', 'linkedHere']);
    expect(item(store, 'cube')).toMatchObject({ sliceResult: 'ok', slicedFile: { ext: 'gcode', name: 'Cube.gcode' } });
    expect(report.mock.calls.map(([text]) => text)).toContain('Sliced Cube for another PC (Fine · PLA · MK4).');
    expect(listActivity(store).find((entry) => entry.fileID === 'cube')).toMatchObject({
      kind: 'settings_change',
      fileName: 'Cube',
      detail: 'sliced for another PC: Fine · PLA · MK4',
    });
    for (const id of ['arriving', 'linkedAway', 'scan']) expect(item(store, id).sliceResult).toBeNull();
  });

  it.each([
    ['a text', 'PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.', 'PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.'],
    ['an empty message', new Error(''), 'Slicing failed.'],
    ['no text at all', {}, 'Slicing failed.'],
    ['301 characters', 'x'.repeat(301), 'x'.repeat(300)],
  ])('records a failure with %s and goes on with the next', async (_, failure, recorded) => {
    const { store } = await library();
    const adapter = fakeAdapter();
    adapter.sliceModel.mockImplementation(async (_library, model) => {
      if (model.id === 'cube') throw failure;
      return outcome(store, model as ItemView);
    });
    const { runner, report } = runnerOf(store, adapter);
    await runner.run();
    expect(item(store, 'cube')).toMatchObject({ sliceResult: recorded, slicedFile: null });
    expect(item(store, 'gear').sliceResult).toBe('ok');
    expect(report.mock.calls.map(([text]) => text).some((text) => text.includes('Cube'))).toBe(false);
  });

  it('tries a request once per page load, and again when it is asked anew', async () => {
    const { store } = await library({ gear: { displayName: 'Gear', ext: 'stl' }, linkedHere: { displayName: 'x', ext: 'ply' } });
    const adapter = fakeAdapter();
    // A failure whose record is lost leaves the request waiting; the attempt was noted before.
    adapter.sliceModel.mockRejectedValue('PrusaSlicer stopped.');
    vi.spyOn(store, 'put').mockRejectedValueOnce(new Error('The disk is full.'));
    const { runner } = runnerOf(store, adapter);
    await runner.run();
    expect(item(store, 'cube').sliceResult).toBeNull();
    await runner.run();
    expect(slicedIds(adapter)).toEqual(['cube']);
    await store.put(ITEM, 'cube', { sliceRequestedAt: '2025-03-06T09:00:00.000Z', sliceResult: '' });
    await runner.run();
    expect(slicedIds(adapter)).toEqual(['cube', 'cube']);
  });

  it('starts no second run while one is going on', async () => {
    const { store } = await library({ gear: { displayName: 'Gear', ext: 'stl' }, linkedHere: { displayName: 'x', ext: 'ply' } });
    const adapter = fakeAdapter();
    let finish: () => void = () => undefined;
    adapter.sliceModel.mockImplementation((_library, model) => new Promise((done) => (finish = () => void outcome(store, model as ItemView).then(done))));
    const { runner } = runnerOf(store, adapter);
    const first = runner.run();
    await vi.waitFor(() => expect(adapter.sliceModel).toHaveBeenCalledTimes(1));
    await runner.run();
    finish();
    await first;
    expect(slicedIds(adapter)).toEqual(['cube']);
  });

  it.each([
    ['in the browser edition', { desktop: false }, false],
    ['without slicing here', { slicing: false }, false],
    ['on a read-only library', {}, true],
  ])('does nothing %s', async (_, setup, readOnly) => {
    const opened = await library();
    const store = readOnly ? (await reopenReadOnly(opened.files)).store : opened.store;
    const adapter = fakeAdapter(setup);
    await runnerOf(store, adapter).runner.run();
    expect(adapter.sliceModel).not.toHaveBeenCalled();
  });
});

describe('the runner of the library view', () => {
  it('runs when the waiting requests change and at each refresh, asking about slicing once', async () => {
    const { store } = await library();
    const adapter = fakeAdapter();
    adapter.sliceModel.mockImplementation((_library, model) => outcome(store, model as ItemView));
    let linkedFileHere = false;
    const inputs = { store, adapter, mayRead: (model: ItemView) => linkedFileHere && model.id === 'linkedHere', report: () => undefined };
    const { rerender } = renderHook(({ live, tick }: { live: ItemView[]; tick: number }) => useSliceRequests(inputs, live, tick), {
      initialProps: { live: allItems(store), tick: 0 },
    });
    await vi.waitFor(() => expect(slicedIds(adapter).sort()).toEqual(['cube', 'gear']));

    // The linked file arrived on this computer; the refresh that noticed it runs again.
    linkedFileHere = true;
    rerender({ live: allItems(store), tick: 1 });
    await vi.waitFor(() => expect(slicedIds(adapter)).toHaveLength(3));
    expect(slicedIds(adapter)[2]).toBe('linkedHere');

    // A new request arriving through the library folder is taken without a refresh.
    await store.put(ITEM, 'none', waiting);
    rerender({ live: allItems(store), tick: 1 });
    await vi.waitFor(() => expect(slicedIds(adapter)).toHaveLength(4));
    expect(slicedIds(adapter)[3]).toBe('none');
    expect(adapter.slicingAvailable).toHaveBeenCalledTimes(1);
  });
});
