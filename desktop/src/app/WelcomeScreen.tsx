// The screen that asks where the library lives, shown while no library can be opened.

import { ANOTHER_COMPUTER } from '../platform/edition';
import { ACCENT_BUTTON, FolderCard, Problem } from '../ui/FolderCard';

interface WelcomeScreenProps {
  isDesktop: boolean;
  missingFolder: string | null;
  problem: string | null;
  busy: boolean;
  onChoose: () => void;
}

export function WelcomeScreen({ isDesktop, missingFolder, problem, busy, onChoose }: WelcomeScreenProps) {
  return (
    <FolderCard testId="welcome" title="Choose where your library lives">
      <div className="mb-6 space-y-3 text-sm leading-relaxed text-fg-muted">
        <p>
          Corvantile keeps what you note about your 3D models, and copies of the models you add to it, as ordinary
          files in one folder that you pick. Nothing is uploaded anywhere by Corvantile.
        </p>
        <p>
          To use the same library on {ANOTHER_COMPUTER}, pick a folder inside Dropbox or OneDrive. An empty folder
          starts a new library, and a folder that already holds one opens it. If the folder has other things in it,
          Corvantile makes a “Corvantile Library” folder inside and leaves the rest alone.
        </p>
        <p>
          Already have a folder full of models, in iCloud Drive for example? Pick that folder. Corvantile will ask
          whether to show those models where they are, without copying or changing them.
        </p>
      </div>
      {missingFolder !== null && (
        <p role="status" className="mb-4 rounded-lg border border-warn/40 bg-warn/10 px-3 py-2 text-sm text-fg">
          The library folder used last time is not there now:{' '}
          <span className="break-words font-mono select-text">{missingFolder}</span>. Reconnect the drive it is on, or
          choose a folder.
        </p>
      )}
      <Problem text={problem} />
      <button
        type="button"
        disabled={busy}
        onClick={onChoose}
        className={ACCENT_BUTTON}
      >
        {isDesktop ? 'Choose folder…' : 'Try it in this tab'}
      </button>
      {!isDesktop && (
        <p className="mt-3 text-xs text-fg-subtle">This is the browser preview. Nothing you add here is saved.</p>
      )}
    </FolderCard>
  );
}
