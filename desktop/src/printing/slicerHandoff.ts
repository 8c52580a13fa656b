// Brings a slicer's export back to its model. Each export the native side found, heard as it is
// found and asked for when the library view starts and after each refresh of the library, is taken
// into the library as its item's sliced file, or skipped when its item is not in this library or
// the library cannot be changed.

import { useEffect, useRef } from 'react';

import type { PendingExport, PlatformAdapter } from '../platform/types';
import { attachSlicedFile } from '../records/items';
import { allItems } from '../records/itemView';
import type { LibraryStore } from '../store/store';

export type HandoffAdapter = Pick<PlatformAdapter, 'onSlicerExport' | 'pendingSlicerExports' | 'takeSlicerExport' | 'skipSlicerExport'>;
export type HandoffStore = Pick<LibraryStore, 'records' | 'apply' | 'put' | 'readOnlyReason' | 'noteBlob' | 'addBlob' | 'readBlob'>;
type Report = (text: string) => void;

export interface SlicerHandoff {
  /** Asks for the waiting exports again. */
  askAgain(): void;
  /** Stops listening; lists that arrive later are not handled. */
  stop(): void;
}

const ignore = () => undefined;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Takes or skips one export, and says what happened in the status line. */
export async function handleExport(store: HandoffStore, adapter: HandoffAdapter, report: Report, pending: PendingExport): Promise<void> {
  const { token, itemId, fileName, slicer } = pending;
  const item = allItems(store).find((live) => live.id === itemId);
  if (item === undefined || store.readOnlyReason !== null) {
    void adapter.skipSlicerExport(token).catch(ignore);
    if (item !== undefined) report(`${slicer} exported ${fileName}, but this library cannot be changed: ${store.readOnlyReason}`);
    return;
  }
  try {
    const blob = await adapter.takeSlicerExport(store, token);
    await attachSlicedFile(store, item, blob);
    report(`Kept ${fileName} from ${slicer} with ${item.displayName}.`);
  } catch (error) {
    report(`${fileName} from ${slicer} could not be kept: ${errorText(error)}`);
  }
}

export function startSlicerHandoff(store: HandoffStore, adapter: HandoffAdapter, report: Report): SlicerHandoff {
  let stopped = false;
  // A list asked for while an export is being taken still names it: it is not taken twice at once.
  const underWay = new Set<string>();
  const handle = (pending: PendingExport) => {
    if (stopped || underWay.has(pending.token)) return;
    underWay.add(pending.token);
    void handleExport(store, adapter, report, pending).finally(() => underWay.delete(pending.token));
  };
  const stopListening = adapter.onSlicerExport(handle);
  const askAgain = () => void adapter.pendingSlicerExports().then((list) => list.forEach(handle), ignore);
  askAgain();
  return {
    askAgain,
    stop() {
      stopped = true;
      stopListening();
    },
  };
}

/** The hand-off of the open library: started per store, asked again at each raise of `refreshTick`. */
export function useSlicerHandoff(store: HandoffStore, adapter: HandoffAdapter, report: Report, refreshTick: number): void {
  const running = useRef<SlicerHandoff | null>(null);
  useEffect(() => {
    const handoff = startSlicerHandoff(store, adapter, report);
    running.current = handoff;
    return () => {
      handoff.stop();
      running.current = null;
    };
  }, [store, adapter, report]);
  useEffect(() => {
    if (refreshTick > 0) running.current?.askAgain();
  }, [refreshTick]);
}
