// The settings section "Spoolman": the server's address, whether it is used and synced when the
// library opens, and the buttons that test it and bring its spools in.

import { useState } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { platform } from '../platform/platform';
import { saveSpoolmanAddress, saveSpoolmanSwitch } from '../printRecords/librarySettings';
import { failureText } from '../ui/failureText';
import { SETTINGS_BUTTON, SETTINGS_FIELD, SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';
import { isInUse, syncedText, syncSpoolman, testSpoolman } from './spoolman';

type Note = { text: string; failed: boolean } | null;

function Switch({ label, checked, disabled, onChange }: { label: string; checked: boolean; disabled: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="flex cursor-pointer items-center gap-3 text-sm text-fg has-[:disabled]:cursor-default has-[:disabled]:opacity-60">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(event) => onChange(event.target.checked)} className="accent-[var(--color-accent)]" />
      {label}
    </label>
  );
}

export function SpoolmanSection({ readOnly }: { readOnly: boolean }) {
  const { libraryStore } = useLibrary();
  const { spoolman } = useLibraryData();
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note>(null);

  async function run(work: () => Promise<string>, fallback: string) {
    setBusy(true);
    try {
      setNote({ text: await work(), failed: false });
    } catch (error) {
      setNote({ text: failureText(error, fallback), failed: true });
    } finally {
      setBusy(false);
    }
  }

  const saveAddress = () =>
    run(async () => {
      await saveSpoolmanAddress(libraryStore, typed);
      setTyped('');
      return 'Saved. Sync Now brings its spools into Filament.';
    }, 'The setting could not be saved.');

  const saveSwitch = (name: 'enabled' | 'autoSync', on: boolean) =>
    void saveSpoolmanSwitch(libraryStore, name, on).catch((error: unknown) => setNote({ text: failureText(error, 'The setting could not be saved.'), failed: true }));

  const transport = platform.printing.transport;
  return (
    <SettingsSection heading="Spoolman" testId="spoolman">
      <p className={SETTINGS_TEXT}>
        If you keep your filament in a Spoolman server, its spools can show under Filament, and the grams a logged print takes go back to it.
      </p>
      <form
        className="space-y-1.5"
        onSubmit={(event) => {
          event.preventDefault();
          void saveAddress();
        }}
      >
        <label htmlFor="spoolman-address" className="block text-sm font-medium text-fg">
          Spoolman address
        </label>
        <div className="flex gap-2">
          <input
            id="spoolman-address"
            value={typed}
            placeholder={spoolman.url === '' ? 'Such as 192.168.1.20:7912' : `Now ${spoolman.url}`}
            onChange={(event) => setTyped(event.target.value)}
            className={SETTINGS_FIELD}
          />
          <button type="submit" className={SETTINGS_BUTTON} disabled={readOnly || busy || typed === ''}>
            Save
          </button>
        </div>
      </form>
      {spoolman.url !== '' && (
        <>
          <Switch label="Use Spoolman" checked={spoolman.enabled} disabled={readOnly} onChange={(on) => saveSwitch('enabled', on)} />
          {spoolman.enabled && (
            <Switch label="Sync when the library opens" checked={spoolman.autoSync} disabled={readOnly} onChange={(on) => saveSwitch('autoSync', on)} />
          )}
          <div className="flex flex-wrap gap-2">
            <button type="button" className={SETTINGS_BUTTON} disabled={busy} onClick={() => void run(() => testSpoolman(transport, spoolman), 'Spoolman could not be reached.')}>
              Test Connection
            </button>
            <button
              type="button"
              className={SETTINGS_BUTTON}
              disabled={busy || readOnly || !isInUse(spoolman)}
              onClick={() => void run(async () => syncedText(await syncSpoolman(libraryStore, transport, spoolman)), 'The spools could not be synced.')}
            >
              Sync Now
            </button>
          </div>
        </>
      )}
      <p data-testid="spoolman-note" role={note?.failed ? 'alert' : 'status'} className={`text-xs ${note?.failed ? 'text-bad' : 'text-fg-subtle'}`}>
        {note?.text ?? ''}
      </p>
    </SettingsSection>
  );
}
