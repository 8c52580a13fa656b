// The question asked when a chosen folder already holds models: show them there, or keep a library in it.

import type { FolderOffer } from '../platform/types';
import { countText } from '../ui/countText';
import { ACCENT_BUTTON, FolderCard, OUTLINED_BUTTON, PLAIN_BUTTON, Problem } from '../ui/FolderCard';

interface FolderOfferScreenProps {
  offer: FolderOffer;
  libraryOpen: boolean;
  busy: boolean;
  problem: string | null;
  onLink: () => void;
  onKeepLibraryHere: () => void;
  onBack: () => void;
}

export function modelFileCount(models: number, more: boolean): string {
  const count = countText(models, 'model file', 'model files');
  return more ? `more than ${count}` : count;
}

const BOX = 'flex flex-col rounded-xl border border-line-bright bg-card p-4';
const BOX_TITLE = 'mb-1 text-base font-semibold text-fg';
const BOX_TEXT = 'mb-3 flex-1 text-sm leading-relaxed text-fg-muted';
const SELECTABLE = 'break-words font-mono select-text text-fg';

function WhereKept({ libraryOpen, defaultLibrary }: { libraryOpen: boolean; defaultLibrary: string | null }) {
  if (libraryOpen) return <>in the library you already have open.</>;
  return (
    <>
      in a library of Corvantile’s own
      {defaultLibrary !== null && (
        <>
          : <span className={SELECTABLE}>{defaultLibrary}</span>
        </>
      )}
      .
    </>
  );
}

export function FolderOfferScreen(props: FolderOfferScreenProps) {
  const { offer, libraryOpen, busy, problem, onLink, onKeepLibraryHere, onBack } = props;
  const mayLink = !busy && (libraryOpen || offer.defaultLibrary !== null);
  return (
    <FolderCard testId="folder-offer" title="This folder already holds models">
      <p className="mb-5 text-sm leading-relaxed text-fg-muted">
        <span className={SELECTABLE}>{offer.path}</span> holds {modelFileCount(offer.models, offer.more)}. What
        should Corvantile do with it?
      </p>
      <div className="mb-4 grid gap-4 sm:grid-cols-2">
        <div className={BOX}>
          <h2 className={BOX_TITLE}>Show these models in Corvantile</h2>
          <p className={BOX_TEXT}>
            The files stay exactly where they are, and Corvantile never changes them. Tags, prints and pictures you
            add are kept <WhereKept libraryOpen={libraryOpen} defaultLibrary={offer.defaultLibrary} />
          </p>
          <button type="button" disabled={!mayLink} onClick={onLink} className={`${ACCENT_BUTTON} self-start`}>
            Show These Models
          </button>
        </div>
        <div className={BOX}>
          <h2 className={BOX_TITLE}>Keep the library in this folder instead</h2>
          <p className={BOX_TEXT}>
            Corvantile makes a “Corvantile Library” folder inside it and keeps copies of models you add there. The
            models already in the folder are not shown.
          </p>
          <button type="button" disabled={busy} onClick={onKeepLibraryHere} className={`${OUTLINED_BUTTON} self-start`}>
            Keep the Library Here
          </button>
        </div>
      </div>
      <Problem text={problem} />
      <button
        type="button"
        disabled={busy}
        onClick={onBack}
        className={PLAIN_BUTTON}
      >
        Go Back
      </button>
    </FolderCard>
  );
}
