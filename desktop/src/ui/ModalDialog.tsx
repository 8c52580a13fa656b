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
  /**
   * The backdrop's stacking layer and shade: sheets stand at 50, dialogs over a sheet at 60, the
   * command palette and the shortcuts sheet over everything at 70.
   */
  backdrop?: string;
  /** Centred in the window, or set 12% of its height below its top edge. */
  placement?: 'center' | 'top';
  children: ReactNode;
}

export function ModalDialog(props: ModalDialogProps) {
  const { label, testId, className, onClose, onKeyDown, dialogRef, backdrop = 'z-50 bg-black/60', placement = 'center', children } = props;
  return (
    <div
      className={`fixed inset-0 ${backdrop} flex justify-center p-4 ${placement === 'top' ? 'items-start pt-[12vh]' : 'items-center'}`}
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
