// Whether the user hid the Ready-to-print shelf: kept in page memory only, so it stays hidden in
// every library until Corvantile starts again.

import { useSyncExternalStore } from 'react';

let hidden = false;
const listeners = new Set<() => void>();

function hideShelf(): void {
  if (hidden) return;
  hidden = true;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useShelfHidden(): { hidden: boolean; hide: () => void } {
  return { hidden: useSyncExternalStore(subscribe, () => hidden), hide: hideShelf };
}
