// The rename field of folders and collections: a name box with Save and Cancel.

import { useEffect, useRef, useState } from 'react';

import { failureText } from '../frame/failureText';
import { PLAIN_BUTTON, ACCENT_BUTTON } from './FolderCard';

const MAX_NAME = 160;

interface NameFieldProps {
  initial: string;
  label: string;
  placeholder: string;
  onSave: (name: string) => Promise<void> | void;
  onCancel: () => void;
}

export function NameField({ initial, label, placeholder, onSave, onCancel }: NameFieldProps) {
  const [name, setName] = useState(initial);
  const [problem, setProblem] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);

  async function save() {
    try {
      await onSave(name);
    } catch (error) {
      setProblem(failureText(error, 'The name could not be saved.'));
    }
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
        maxLength={MAX_NAME}
        value={name}
        onChange={(event) => setName(event.target.value)}
        className="rounded-lg border border-line-bright bg-input px-2 py-1 text-sm text-fg"
      />
      <button type="submit" disabled={name.trim() === ''} className={ACCENT_BUTTON}>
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
