// The settings section "Notifications": which desktop notifications this computer shows.

import { useState } from 'react';

import { NOTIFICATIONS_NOTE } from '../platform/edition';
import { SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';
import { readNoticePrefs, writeNoticePrefs, type NoticeKind } from '../ui/noticePrefs';

const choices: readonly { kind: NoticeKind; label: string; detail: string }[] = [
  { kind: 'printFinished', label: 'A print finishes or stops', detail: 'Checked every half minute while Corvantile is open' },
  { kind: 'spoolLow', label: 'A spool runs low', detail: 'When a logged print leaves 50 g or less' },
  { kind: 'maintenanceDue', label: 'Maintenance comes due', detail: 'Once per task, until it is logged as done' },
  {
    kind: 'printWatch',
    label: 'A print looks different from a minute ago',
    detail: "The print watch compares the printer's camera with the start of the print; it needs a camera",
  },
];

export function NotificationPrefsSection() {
  const [prefs, setPrefs] = useState(readNoticePrefs);
  return (
    <SettingsSection heading="Notifications" testId="notices">
      <div className="space-y-2.5">
        {choices.map(({ kind, label, detail }) => (
          <label key={kind} className="flex cursor-pointer items-start gap-3">
            <input
              type="checkbox"
              checked={prefs[kind]}
              onChange={(event) => {
                const next = { ...prefs, [kind]: event.target.checked };
                setPrefs(next);
                writeNoticePrefs(next);
              }}
              className="mt-1 accent-[var(--color-accent)]"
            />
            <span>
              <span className="block text-sm text-fg">{label}</span>
              <span className="block text-xs text-fg-subtle">{detail}</span>
            </span>
          </label>
        ))}
      </div>
      <p className={SETTINGS_TEXT}>{NOTIFICATIONS_NOTE}</p>
    </SettingsSection>
  );
}
