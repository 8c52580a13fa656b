// Escape for the dialog on top: one listener on the window in the capture phase, so no other
// handler of the page (a view's own Escape) sees the key. The dialogs that use it form a stack:
// the one shown last takes Escape, and closing it hands Escape back to the one under it.

import { useEffect, useRef } from 'react';

interface EscapeLayer {
  close: () => void;
  /** While true the key is left to the page, for a dialog that stands above without using this stack. */
  leaveWhile?: () => boolean;
}

const layers: EscapeLayer[] = [];

function onKey(event: KeyboardEvent): void {
  if (event.key !== 'Escape') return;
  const top = layers[layers.length - 1];
  if (!top || top.leaveWhile?.()) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  top.close();
}

function push(layer: EscapeLayer): () => void {
  if (layers.length === 0) window.addEventListener('keydown', onKey, true);
  layers.push(layer);
  return () => {
    const at = layers.indexOf(layer);
    if (at !== -1) layers.splice(at, 1);
    if (layers.length === 0) window.removeEventListener('keydown', onKey, true);
  };
}

/**
 * Calls the latest `onClose` when Escape is pressed while the component is shown and no dialog
 * shown after it takes the key; `leaveWhile` answering true lets the key pass untouched.
 */
export function useEscapeToClose(onClose: () => void, leaveWhile?: () => boolean): void {
  const latest = useRef({ onClose, leaveWhile });
  latest.current = { onClose, leaveWhile };
  useEffect(
    () =>
      push({
        close: () => latest.current.onClose(),
        leaveWhile: () => latest.current.leaveWhile?.() ?? false,
      }),
    [],
  );
}

/** Whether a modal dialog other than the one of `ownTestId` is in the page. */
export function otherModalOpen(ownTestId?: string): boolean {
  return [...document.querySelectorAll('[role="dialog"][aria-modal="true"]')].some((dialog) => dialog.getAttribute('data-testid') !== ownTestId);
}
