// Escape for the dialog on top: taken at the window in the capture phase, so no other handler of
// the page (a view's own Escape) sees it.

import { useEffect, useRef } from 'react';

/** Calls the latest `onClose` when Escape is pressed while the component is shown. */
export function useEscapeToClose(onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      close.current();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
