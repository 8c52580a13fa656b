// The frame of the library's editing dialogs: a dimmed backdrop, a heading with a close button,
// Escape and a press on the backdrop close it.

import type { KeyboardEvent, ReactNode } from 'react';

import { CloseIcon } from '../frame/icons';

interface SheetProps {
  testId: string;
  /** The dialog's accessible name. */
  label: string;
  title: string;
  onClose: () => void;
  children: ReactNode;
}

export const FIELD = 'rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg';

export function Sheet({ testId, label, title, onClose, children }: SheetProps) {
  // Escape is this dialog's alone: stopped here, it reaches no handler of the window.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };
  return (
    <div
      data-testid={`${testId}-backdrop`}
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/60 p-4"
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
      onKeyDown={onKeyDown}
    >
      <section
        data-testid={testId}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        className="flex max-h-full w-full max-w-xl flex-col gap-4 overflow-y-auto rounded-2xl border border-line bg-surface p-6"
      >
        <div className="flex items-center justify-between gap-4">
          <h2 className="text-lg font-bold text-fg">{title}</h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="rounded-lg p-1 text-fg-muted hover:bg-card-hover hover:text-fg"
          >
            <CloseIcon />
          </button>
        </div>
        {children}
      </section>
    </div>
  );
}
