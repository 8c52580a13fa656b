// Slicing for another computer: where PrusaSlicer slices, the library view slices each model that a
// computer without it asked to have sliced, and keeps the G-code or the failure with the model, which
// reaches the asking computer through the shared library folder. Each request is tried once per page
// load, one model at a time.

import { useEffect, useMemo, useRef } from 'react';

import type { PlatformAdapter } from '../platform/types';
import { logActivity } from '../records/activity';
import { attachSlicedFile, noteSliceResult } from '../records/items';
import { allItems, pendingSlices, type ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';
import { slicingHere } from './slicingHere';

export type RunnerAdapter = Pick<PlatformAdapter, 'isDesktop' | 'slicers' | 'slicingAvailable' | 'sliceModel'>;

export interface SliceRequestInputs {
  store: LibraryStore;
  adapter: RunnerAdapter;
  /** True for a linked model whose file is on this computer. */
  mayRead: (item: ItemView) => boolean;
  report: (text: string) => void;
}

export interface SliceRequestRunner {
  /** Slices the waiting requests unless a run is going on; the requests tried so far are skipped. */
  run(): Promise<void>;
}

const NO_TRIES: ReadonlyMap<string, string> = new Map();

function fileIsHere({ store, mayRead }: SliceRequestInputs, item: ItemView): boolean {
  return item.linkID === null ? store.hasBlob(item.sha256, item.ext) : mayRead(item);
}

async function sliceFor(inputs: SliceRequestInputs, item: ItemView): Promise<void> {
  const { store, adapter, report } = inputs;
  try {
    const { blob, summary } = await adapter.sliceModel(store, item);
    const sliced = await attachSlicedFile(store, item, blob);
    await noteSliceResult(store, sliced, 'ok');
    await logActivity(store, 'settings_change', { fileID: item.id, fileName: item.displayName, detail: `sliced for another PC: ${summary}` });
    report(`Sliced ${item.displayName} for another PC (${summary}).`);
  } catch (error) {
    await noteSliceResult(store, item, failureText(error, '')).catch(() => undefined);
  }
}

export function sliceRequestRunner(inputs: SliceRequestInputs): SliceRequestRunner {
  const tried = new Map<string, string>();
  let running = false;
  return {
    async run() {
      const { store, adapter } = inputs;
      if (running || !adapter.isDesktop || store.readOnlyReason !== null) return;
      running = true;
      try {
        if (!(await slicingHere(adapter))) return;
        const candidates = pendingSlices(allItems(store), tried).filter((item) => fileIsHere(inputs, item));
        for (const item of candidates) {
          tried.set(item.id, item.sliceRequestedAt ?? '');
          await sliceFor(inputs, item);
        }
      } finally {
        running = false;
      }
    },
  };
}

/** The waiting requests as one text of ids and request times, which changes when they change. */
export function waitingRequestsKey(items: readonly ItemView[]): string {
  return pendingSlices(items, NO_TRIES)
    .map((item) => `${item.id}@${item.sliceRequestedAt}`)
    .join('\n');
}

/**
 * The runner of the open library, one per store: run when the waiting requests change, and again at
 * each raise of `refreshTick` while requests wait.
 */
export function useSliceRequests(inputs: SliceRequestInputs, live: readonly ItemView[], refreshTick: number): void {
  const latest = useRef(inputs);
  latest.current = inputs;
  const { store, adapter } = inputs;
  const runner = useMemo(
    () =>
      sliceRequestRunner({
        store,
        adapter,
        mayRead: (item) => latest.current.mayRead(item),
        report: (text) => latest.current.report(text),
      }),
    [store, adapter],
  );
  const waiting = waitingRequestsKey(live);
  const waitingNow = useRef(waiting);
  waitingNow.current = waiting;
  useEffect(() => {
    if (waiting !== '') void runner.run();
  }, [runner, waiting]);
  useEffect(() => {
    if (refreshTick > 0 && waitingNow.current !== '') void runner.run();
  }, [runner, refreshTick]);
}
