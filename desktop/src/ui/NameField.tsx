// The name field of renaming folders and collections and of saving a search: a name box with Save
// and Cancel, and the failure of saving as an alert.

import { useEffect, useRef, useState } from 'react';

import { failureText } from './failureText';
import { PLAIN_BUTTON, ACCENT_BUTTON } from './FolderCard';

const MAX_NAME = 160;

interface NameFieldProps {
  initial: string;
  label: string;
  placeholder: string;
  onSave: (name: string) => Promise<unknown> | void;
  onCancel: () => void;
  maxLength?: number;
  /** Shown when saving fails without a text of its own. */
  failure?: string;
}

export function NameField({
  initial,
  label,
  placeholder,
  onSave,
  onCancel,
  maxLength = MAX_NAME,
  failure = 'The name could not be saved.',
}: NameFieldProps) {
  const [name, setName] = useState(initial);
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);

  const running = useRef(false);

  async function save() {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    try {
      await onSave(name);
    } catch (error) {
      setProblem(failureText(error, failure) || failure);
    }
    running.current = false;
    setSaving(false);
  }

  return (
    <form
      className="flex flex-wrap items-center gap-2"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <input
        ref={input}
        aria-label={label}
        placeholder={placeholder}
        maxLength={maxLength}
        value={name}
        onChange={(event) => setName(event.target.value)}
        className="rounded-lg border border-line-bright bg-input px-2 py-1 text-sm text-fg"
      />
      <button type="submit" disabled={saving || name.trim() === ''} className={ACCENT_BUTTON}>
        Save
      </button>
      <button type="button" onClick={onCancel} className={PLAIN_BUTTON}>
        Cancel
      </button>
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
    </form>
  );
}
