// A modal dialog over a dimmed backdrop; a press on the backdrop itself closes it.

import type { KeyboardEventHandler, ReactNode, Ref } from 'react';

interface ModalDialogProps {
  /** The accessible name. */
  label: string;
  testId: string;
  /** The dialog box's own classes: its size, layout and padding. */
  className: string;
  onClose: () => void;
  onKeyDown?: KeyboardEventHandler<HTMLDivElement>;
  /** The dialog box, for a caller that moves the keyboard focus to it. */
  dialogRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

export function ModalDialog({ label, testId, className, onClose, onKeyDown, dialogRef, children }: ModalDialogProps) {
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      onMouseDown={(event) => event.target === event.currentTarget && onClose()}
    >
      <div
        ref={dialogRef}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        data-testid={testId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        className={`rounded-xl border border-line bg-surface shadow-2xl outline-none ${className}`}
      >
        {children}
      </div>
    </div>
  );
}
