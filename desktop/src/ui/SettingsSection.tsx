// What the sections of the settings sheet share: the small upper-case heading, the controls' looks,
// and a form of one field whose result shows in a line beside it.

import { useState, type ReactNode } from 'react';

import { failureText } from './failureText';

export const SECTION_HEADING = 'text-[11px] font-semibold uppercase tracking-widest text-fg-subtle';
export const SETTINGS_FIELD =
  'min-w-0 flex-1 rounded-lg border border-line-bright bg-input px-3 py-1.5 text-sm text-fg placeholder:text-fg-subtle';
const BUTTON = 'rounded-lg px-3 py-1.5 text-sm font-semibold transition-colors disabled:opacity-40';
export const SETTINGS_BUTTON = `${BUTTON} border border-line-bright text-fg hover:bg-card-hover`;
export const SETTINGS_ACCENT_BUTTON = `${BUTTON} bg-accent text-on-accent hover:bg-accent-pressed`;
export const SETTINGS_DANGER_BUTTON = `${BUTTON} bg-bad text-on-accent hover:bg-bad/60`;
export const SETTINGS_TEXT = 'text-sm leading-relaxed text-fg-muted';

export function SettingsSection({ heading, testId, children }: { heading: string; testId?: string; children: ReactNode }) {
  return (
    <section data-testid={testId} className="space-y-3">
      <h2 className={SECTION_HEADING}>{heading}</h2>
      {children}
    </section>
  );
}

interface SettingFieldProps {
  id: string;
  label: string;
  placeholder: string;
  /** The line under the field before anything was saved. */
  now: string;
  readOnly: boolean;
  /** Saves the typed text and answers the line to show, or throws the line of a problem. */
  onSave: (text: string) => Promise<string>;
}

/** A labelled field with "Save"; the result or the problem replaces the "Now" line until the next save. */
export function SettingField({ id, label, placeholder, now, readOnly, onSave }: SettingFieldProps) {
  const [text, setText] = useState('');
  const [result, setResult] = useState<{ text: string; failed: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  async function save() {
    setBusy(true);
    try {
      setResult({ text: await onSave(text), failed: false });
      setText('');
    } catch (error) {
      setResult({ text: failureText(error, 'The setting could not be saved.'), failed: true });
    } finally {
      setBusy(false);
    }
  }
  return (
    <form
      className="space-y-1.5"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <label htmlFor={id} className="block text-sm font-medium text-fg">
        {label}
      </label>
      <div className="flex gap-2">
        <input id={id} value={text} placeholder={placeholder} onChange={(event) => setText(event.target.value)} className={SETTINGS_FIELD} />
        <button type="submit" className={SETTINGS_BUTTON} disabled={readOnly || busy || text.trim() === ''}>
          Save
        </button>
      </div>
      <p role={result?.failed ? 'alert' : 'status'} className={`text-xs ${result?.failed ? 'text-bad' : 'text-fg-subtle'}`}>
        {result?.text ?? now}
      </p>
    </form>
  );
}
