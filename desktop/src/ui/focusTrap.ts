// The page-wide modal focus trap: focus goes into a dialog when it appears, Tab stays inside
// the last one, and focus goes back to where it was when the dialog closes.

import { useCallback, useRef } from 'react';

const MODAL_SELECTOR = '[aria-modal="true"]';
const FOCUSABLE_SELECTOR =
  'button:not([disabled]), [href], input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function isShown(element: HTMLElement): boolean {
  return element.offsetParent !== null || element.getClientRects().length > 0;
}

export function focusableIn(modal: Element): HTMLElement[] {
  return Array.from(modal.querySelectorAll<HTMLElement>(FOCUSABLE_SELECTOR)).filter(isShown);
}

/** A dialog may name where the focus goes first, such as a long column that must open at its top. */
const INITIAL_FOCUS_SELECTOR = '[data-initial-focus]';

function firstFocus(modal: HTMLElement): HTMLElement {
  const preferred = modal.querySelector<HTMLElement>(INITIAL_FOCUS_SELECTOR);
  if (preferred && isShown(preferred)) return preferred;
  const focusable = focusableIn(modal);
  const first = focusable.find((element) => element.getAttribute('aria-label') !== 'Close') ?? focusable[0];
  if (first) return first;
  modal.tabIndex = -1;
  return modal;
}

function focusInto(modal: HTMLElement): void {
  if (!modal.isConnected || modal.contains(document.activeElement)) return;
  firstFocus(modal).focus();
}

function wrapTab(event: KeyboardEvent, root: HTMLElement): void {
  if (event.key !== 'Tab') return;
  const modals = root.querySelectorAll<HTMLElement>(MODAL_SELECTOR);
  const modal = modals[modals.length - 1];
  if (!modal) return;
  const focusable = focusableIn(modal);
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  const active = document.activeElement;
  if (!first || !last) {
    event.preventDefault();
    return;
  }
  if (!(active instanceof Node) || !modal.contains(active)) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && active === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && active === last) {
    event.preventDefault();
    first.focus();
  }
}

/** Starts the trap over the root and answers its release. */
export function installModalFocusTrap(root: HTMLElement = document.body): () => void {
  const seen = new Map<HTMLElement, HTMLElement | null>();

  const check = () => {
    const modals = Array.from(root.querySelectorAll<HTMLElement>(MODAL_SELECTOR));
    for (const modal of modals) {
      if (seen.has(modal)) continue;
      const active = document.activeElement;
      seen.set(modal, active instanceof HTMLElement && !modal.contains(active) ? active : null);
      requestAnimationFrame(() => focusInto(modal));
    }
    for (const [modal, opener] of seen) {
      if (modals.includes(modal) && modal.isConnected) continue;
      seen.delete(modal);
      const lost = document.activeElement === null || document.activeElement === document.body;
      if (opener?.isConnected && lost) opener.focus();
    }
  };

  const observer = new MutationObserver(check);
  observer.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['aria-modal'] });
  const onKey = (event: KeyboardEvent) => wrapTab(event, root);
  document.addEventListener('keydown', onKey, true);
  check();
  return () => {
    observer.disconnect();
    document.removeEventListener('keydown', onKey, true);
  };
}

/**
 * For inline confirmations that replace the button that opened them: `back` marks that focus
 * should return, and the button given as `target` takes focus when it is shown again.
 */
export function useFocusReturn(): { back: () => void; target: (element: HTMLElement | null) => void } {
  const pending = useRef(false);
  const back = useCallback(() => {
    pending.current = true;
  }, []);
  const target = useCallback((element: HTMLElement | null) => {
    if (element && pending.current) {
      pending.current = false;
      element.focus();
    }
  }, []);
  return { back, target };
}
