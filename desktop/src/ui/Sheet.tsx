// The frame of the library's editing dialogs: a dimmed backdrop, a heading with a close button, a
// form whose save failure shows as an alert, Cancel and the submit button. Escape and a press on
// the backdrop close it.

import { useState, type KeyboardEvent, type ReactNode } from 'react';

import { failureText } from './failureText';
import { ACCENT_BUTTON, PLAIN_BUTTON } from './FolderCard';
import { CloseIcon } from './icons';

export const FIELD = 'rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg';

const MAX_NAME = 80;

interface EditorSheetProps {
  testId: string;
  /** The dialog's accessible name. */
  label: string;
  title: string;
  submitLabel: string;
  submitDisabled?: boolean;
  /** Saves; a failure is shown with its message, or the fallback, and the sheet stays open. */
  onSubmit: () => Promise<void>;
  failureFallback: string;
  onClose: () => void;
  /** A line under the buttons. */
  note?: string;
  children: ReactNode;
}

export function EditorSheet(props: EditorSheetProps) {
  const { testId, label, title, submitLabel, submitDisabled = false, onSubmit, failureFallback, onClose, note, children } = props;
  const [problem, setProblem] = useState<string | null>(null);
  // Escape is this dialog's alone: stopped here, it reaches no handler of the window.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };
  async function submit() {
    try {
      await onSubmit();
    } catch (error) {
      setProblem(failureText(error, failureFallback));
    }
  }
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
        <form
          className="flex flex-col gap-3"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          {children}
          {problem !== null && (
            <p role="alert" className="text-sm text-bad">
              {problem}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <button type="button" className={PLAIN_BUTTON} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className={ACCENT_BUTTON} disabled={submitDisabled}>
              {submitLabel}
            </button>
          </div>
          {note && <p className="text-xs text-fg-subtle">{note}</p>}
        </form>
      </section>
    </div>
  );
}

/** The name box of an editor: 80 characters at most, focused when the editor opens. */
export function NameBox({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (name: string) => void }) {
  return (
    <label className="flex flex-col gap-1 text-sm text-fg-muted">
      Name
      <input
        autoFocus
        value={value}
        maxLength={MAX_NAME}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
        className={FIELD}
      />
    </label>
  );
}
