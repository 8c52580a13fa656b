// The updates part of Settings › About: the offer with its notes and "Install and Restart", or
// "Check for Updates"; the daily switch and when the last check was. Hidden unless this edition
// updates itself.

import { useEffect, useState, useSyncExternalStore } from 'react';

import { platform } from '../platform/platform';
import { failureText } from '../ui/failureText';
import { readKey } from '../ui/localKeys';
import { SETTINGS_BUTTON, SETTINGS_TEXT } from '../ui/SettingsSection';
import { INSTALLING_TEXT } from '../ui/UpdateBar';
import { checkForUpdateNow, dailyCheckOn, LAST_CHECK_KEY, lastCheckedText, setDailyCheck, updateOffer } from '../ui/updates';

interface Status {
  text: string;
  bad: boolean;
}

const FALLBACK = 'Something went wrong.';

/** Whether this edition updates itself, once `enabled()` has answered; false until then and on a failure. */
function useUpdatesEnabled(): boolean {
  const [enabled, setEnabled] = useState(false);
  useEffect(() => {
    let shown = true;
    platform.updates.enabled().then(
      (answer) => shown && setEnabled(answer),
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, []);
  return enabled;
}

export function UpdatesSection() {
  return useUpdatesEnabled() ? <UpdatesBlock /> : null;
}

function UpdatesBlock() {
  const offer = useSyncExternalStore(updateOffer.listen, updateOffer.get);
  // The offer's listener reads the last-check time again.
  const lastCheck = useSyncExternalStore(updateOffer.listen, () => readKey(LAST_CHECK_KEY));
  const [daily, setDaily] = useState(dailyCheckOn);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<Status | null>(null);

  async function install() {
    setBusy(true);
    setStatus({ text: INSTALLING_TEXT, bad: false });
    try {
      await platform.updates.install();
    } catch (error) {
      setStatus({ text: failureText(error, FALLBACK), bad: true });
      setBusy(false);
    }
  }

  async function check() {
    setBusy(true);
    setStatus(null);
    try {
      if ((await checkForUpdateNow()) === null) setStatus({ text: 'You have the latest version.', bad: false });
    } catch (error) {
      setStatus({ text: failureText(error, FALLBACK), bad: true });
    } finally {
      setBusy(false);
    }
  }

  return (
    <div data-testid="updates" className="space-y-3">
      {offer !== null ? (
        <>
          <p className="text-sm text-fg">Corvantile {offer.version} is ready.</p>
          {offer.notes && <p className="whitespace-pre-line text-xs text-fg-muted">{offer.notes}</p>}
          <button type="button" className={SETTINGS_BUTTON} disabled={busy} onClick={() => void install()}>
            Install and Restart
          </button>
        </>
      ) : (
        <button type="button" className={SETTINGS_BUTTON} disabled={busy} onClick={() => void check()}>
          {busy ? 'Checking…' : 'Check for Updates'}
        </button>
      )}
      {status !== null && (
        <p role="status" className={`text-sm ${status.bad ? 'text-bad' : 'text-fg-muted'}`}>
          {status.text}
        </p>
      )}
      <label className={`flex items-center gap-2 ${SETTINGS_TEXT}`}>
        <input
          type="checkbox"
          className="accent-accent"
          checked={daily}
          onChange={(event) => {
            setDaily(event.target.checked);
            setDailyCheck(event.target.checked);
          }}
        />
        Check for updates once a day
      </label>
      <p data-testid="update-last-checked" className="text-xs text-fg-subtle">
        {lastCheckedText(lastCheck, new Date())}
      </p>
    </div>
  );
}
