// The top line of a sheet: its title with a count beside it, the sheet's own buttons and the close
// button.

import type { ReactNode } from 'react';

import { CloseIcon } from './icons';

interface SheetHeaderProps {
  title: string;
  count: string;
  countTestId: string;
  onClose: () => void;
  /** Buttons before the close button. */
  children?: ReactNode;
}

export function SheetHeader({ title, count, countTestId, onClose, children }: SheetHeaderProps) {
  return (
    <header className="flex items-center gap-3 border-b border-line px-5 py-3">
      <h2 className="text-base font-semibold text-fg">{title}</h2>
      <span data-testid={countTestId} className="text-xs text-fg-subtle">
        {count}
      </span>
      <span className="flex-1" />
      {children}
      <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1.5 text-fg-muted hover:bg-card-hover hover:text-fg">
        <CloseIcon />
      </button>
    </header>
  );
}
