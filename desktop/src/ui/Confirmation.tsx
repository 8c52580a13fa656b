import { SETTINGS_BUTTON, SETTINGS_DANGER_BUTTON } from './SettingsSection';

export interface ConfirmationProps {
  label: string;
  text: string;
  act: string;
  keep: string;
  busy: boolean;
  onAct: () => void;
  onKeep: () => void;
}

/** An inline confirmation with the safe button focused. */
export function Confirmation({ label, text, act, keep, busy, onAct, onKeep }: ConfirmationProps) {
  return (
    <div role="alertdialog" aria-label={label} className="space-y-2 rounded-lg border border-bad/60 bg-bad/15 p-3">
      <p className="text-sm text-fg">{text}</p>
      <div className="flex gap-2">
        <button type="button" className={SETTINGS_DANGER_BUTTON} disabled={busy} onClick={onAct}>
          {act}
        </button>
        <button type="button" autoFocus className={SETTINGS_BUTTON} onClick={onKeep}>
          {keep}
        </button>
      </div>
    </div>
  );
}
