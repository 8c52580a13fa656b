// The library view's status line. Its text lives outside the view, so a new text (an import tells
// one a file) draws the line alone, never the view around it.

import { useCallback, useEffect, useMemo, useState } from 'react';

import { logLine } from '../ui/log';

/** The status line's text, with whoever draws it. */
export interface StatusText {
  get: () => string | null;
  listen: (listener: () => void) => () => void;
}

/** The view's status text and its one way to change it; each text also goes into the page's log. */
export function useStatusText(): [StatusText, (text: string | null) => void] {
  const holder = useMemo(() => {
    let text: string | null = null;
    const listeners = new Set<() => void>();
    return {
      get: () => text,
      listen: (listener: () => void) => {
        listeners.add(listener);
        return () => void listeners.delete(listener);
      },
      set: (next: string | null) => {
        text = next;
        for (const listener of [...listeners]) listener();
      },
    };
  }, []);
  const report = useCallback(
    (text: string | null) => {
      holder.set(text === '' ? null : text);
      if (text) logLine('status', text);
    },
    [holder],
  );
  return [holder, report];
}

export function StatusLine({ status, busy, onDismiss }: { status: StatusText; busy: boolean; onDismiss: () => void }) {
  // Taken as a state of its own, so texts set one after another in one task draw once, the last.
  const [text, setText] = useState(status.get);
  useEffect(() => {
    setText(status.get());
    return status.listen(() => setText(status.get()));
  }, [status]);
  return (
    <>
      <p role="status" className="sr-only">
        {text ?? ''}
      </p>
      {text !== null && (
        <div data-testid="status" className="flex items-center gap-3 border-b border-line bg-surface px-4 py-2 text-sm text-fg">
          <span className="min-w-0 flex-1">{text}</span>
          {!busy && (
            <button type="button" className="text-xs text-fg-muted hover:text-fg" onClick={onDismiss}>
              Dismiss
            </button>
          )}
        </div>
      )}
    </>
  );
}
