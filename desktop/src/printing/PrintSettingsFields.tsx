// The five fields wherever print settings are edited (the preset form and a model's page). They
// check nothing: the draft is read when the form is saved.

import { layerHeightChoices, materialChoices, type PrintSettingsDraft } from '../records/printSettings';

interface PrintSettingsFieldsProps {
  draft: PrintSettingsDraft;
  /** Gets the whole draft with one field changed. */
  onChange: (draft: PrintSettingsDraft) => void;
}

export const SETTINGS_FIELD = 'h-9 w-full rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg placeholder:text-fg-subtle';
const LABEL = 'flex min-w-0 flex-col gap-1 text-xs text-fg-muted';

/** The draft's value first when it is not one of the choices, so that it stays selectable. */
function withValue(choices: readonly string[], value: string): string[] {
  return value !== '' && !choices.includes(value) ? [value, ...choices] : [...choices];
}

function Chooser({ label, hint, value, choices, onChange }: { label: string; hint?: string; value: string; choices: readonly string[]; onChange: (value: string) => void }) {
  return (
    <label className={LABEL}>
      {label}
      <select title={hint} value={value} onChange={(event) => onChange(event.target.value)} className={SETTINGS_FIELD}>
        <option value="">Not set</option>
        {withValue(choices, value).map((choice) => (
          <option key={choice} value={choice}>
            {choice}
          </option>
        ))}
      </select>
    </label>
  );
}

export function PrintSettingsFields({ draft, onChange }: PrintSettingsFieldsProps) {
  const set = (change: Partial<PrintSettingsDraft>) => onChange({ ...draft, ...change });
  return (
    <div data-testid="settings-fields" className="grid grid-cols-2 gap-3">
      <Chooser label="Material" hint="The filament this model prints in" value={draft.material} choices={materialChoices} onChange={(material) => set({ material })} />
      <Chooser
        label="Layer height"
        hint="Thinner layers show more detail and take longer"
        value={draft.layerHeight}
        choices={layerHeightChoices}
        onChange={(layerHeight) => set({ layerHeight })}
      />
      <label className={LABEL}>
        Infill (%)
        <input inputMode="numeric" placeholder="20" maxLength={4} value={draft.infill} onChange={(event) => set({ infill: event.target.value })} className={SETTINGS_FIELD} />
      </label>
      <label className={LABEL}>
        Supports
        <select value={draft.supports} onChange={(event) => set({ supports: event.target.value as PrintSettingsDraft['supports'] })} className={SETTINGS_FIELD}>
          <option value="">Not set</option>
          <option value="on">Required</option>
          <option value="off">None</option>
        </select>
      </label>
      <label className={`col-span-2 ${LABEL}`}>
        Print time
        <input placeholder="Such as 2h 30m" maxLength={40} value={draft.printTime} onChange={(event) => set({ printTime: event.target.value })} className={SETTINGS_FIELD} />
      </label>
    </div>
  );
}
