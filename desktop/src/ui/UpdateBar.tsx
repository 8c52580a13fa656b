// The bar under the library view's toolbar that offers a newer release. Putting it in place starts
// the daily check 8 seconds later; it takes no room while there is nothing to offer.

import { useEffect, useState, useSyncExternalStore } from 'react';

import { platform } from '../platform/platform';
import { SMALL_BORDERED_BUTTON } from './buttonClasses';
import { failureText } from './failureText';
import { readKey, writeKey } from './localKeys';
import { dailyUpdateCheck, DISMISSED_KEY, updateOffer } from './updates';

export const DAILY_CHECK_DELAY_MS = 8000;
export const INSTALLING_TEXT = 'Downloading the update and checking its signature…';

export function UpdateBar() {
  const offer = useSyncExternalStore(updateOffer.listen, updateOffer.get);
  const [later, setLater] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => void dailyUpdateCheck(), DAILY_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  if (offer === null || later || offer.version === readKey(DISMISSED_KEY)) return null;

  async function install() {
    setInstalling(true);
    setProblem(null);
    try {
      await platform.updates.install();
    } catch (error) {
      setProblem(failureText(error, 'The update could not be installed.'));
      setInstalling(false);
    }
  }

  return (
    <div role="status" data-testid="update-bar" className="flex flex-wrap items-center gap-x-3 gap-y-2 border-b border-line bg-surface px-4 py-2 text-sm text-fg">
      <div className="min-w-0 flex-1">
        <p>{installing ? INSTALLING_TEXT : `Corvantile ${offer.version} is ready to install.`}</p>
        {problem !== null && <p className="text-bad">{problem}</p>}
      </div>
      <div className="flex items-center gap-3">
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={installing} onClick={() => void install()}>
          Install and Restart
        </button>
        <button
          type="button"
          className="text-xs text-fg-muted hover:text-fg disabled:opacity-40"
          disabled={installing}
          onClick={() => {
            writeKey(DISMISSED_KEY, offer.version);
            setLater(true);
          }}
        >
          Later
        </button>
      </div>
    </div>
  );
}
