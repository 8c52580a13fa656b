// "Surprise me": a random model of the library, shuffled a dozen times before it settles. Each
// opening starts a new shuffle.

import { useEffect, useRef, useState } from 'react';

import { CategoryDot, Thumbnail } from '../cards/cardParts';
import { useThumbnailUrl } from '../library/libraryContext';
import type { ItemView } from '../records/itemView';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { CloseIcon, PackageIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';

/** Calls `tick` every `ms` milliseconds until cancelled; answers how to cancel. */
export type Repeat = (tick: () => void, ms: number) => () => void;

/** A whole number from 0 to below `count`, each equally likely. */
export type PickIndex = (count: number) => number;

interface SurpriseMeProps {
  items: readonly ItemView[];
  open: (item: ItemView) => void;
  close: () => void;
  repeat?: Repeat;
  pick?: PickIndex;
}

const SHUFFLES = 12;
const SHUFFLE_MS = 70;

const everyInterval: Repeat = (tick, ms) => {
  const timer = setInterval(tick, ms);
  return () => clearInterval(timer);
};
const randomIndex: PickIndex = (count) => Math.floor(Math.random() * count);

function Pick({ item, settled }: { item: ItemView; settled: boolean }) {
  const url = useThumbnailUrl(item);
  return (
    <div className="space-y-2 text-center">
      {/* The picture's place is kept while shuffling, so the dialog does not jump when it settles. */}
      <div className="mx-auto aspect-[4/3] w-full max-w-xs overflow-hidden rounded-lg bg-bg-alt text-fg-subtle">
        {settled ? (
          <Thumbnail url={url} iconSize={36} />
        ) : (
          <div aria-hidden="true" className="flex h-full w-full animate-pulse items-center justify-center">
            <PackageIcon size={36} />
          </div>
        )}
      </div>
      <p data-testid="surprise-name" className="truncate text-lg font-semibold text-fg">
        {item.displayName}
      </p>
      {settled && (
        <p className="flex items-center justify-center gap-1.5 text-xs font-semibold uppercase tracking-wide text-fg-muted">
          <CategoryDot category={item.category} />
          {item.category}
        </p>
      )}
    </div>
  );
}

export function SurpriseMe({ items, open, close, repeat = everyInterval, pick = randomIndex }: SurpriseMeProps) {
  const latest = useRef({ items, pick });
  latest.current = { items, pick };
  const draw = () => {
    const { items: from, pick: index } = latest.current;
    return from.length > 0 ? (from[index(from.length)] ?? null) : null;
  };
  const [shown, setShown] = useState<ItemView | null>(draw);
  const [settled, setSettled] = useState(false);
  const [round, setRound] = useState(0);
  useEscapeToClose(close);

  // One shuffle per round: twelve more picks on one timer, then the last one stays.
  useEffect(() => {
    if (latest.current.items.length === 0) return;
    let left = SHUFFLES;
    const stop = repeat(() => {
      setShown(draw());
      left -= 1;
      if (left > 0) return;
      stop();
      setSettled(true);
    }, SHUFFLE_MS);
    return stop;
  }, [round, repeat]);

  const again = () => {
    setShown(draw());
    setSettled(false);
    setRound((before) => before + 1);
  };

  return (
    <ModalDialog label="Surprise me" testId="surprise" onClose={close} className="w-full max-w-sm">
      <header className="flex items-center gap-3 px-5 pt-4">
        <h2 role="status" className="flex-1 text-sm font-semibold text-fg-muted">
          {shown !== null && settled ? "Today's pick" : 'Picking from your library…'}
        </h2>
        <button type="button" aria-label="Close" onClick={close} className="rounded-lg p-1.5 text-fg-muted hover:bg-card-hover">
          <CloseIcon />
        </button>
      </header>
      <div className="space-y-4 px-5 pb-5 pt-3">
        {shown === null ? (
          <p className="py-6 text-center text-sm text-fg-muted">Add some models first.</p>
        ) : (
          <>
            <Pick item={shown} settled={settled} />
            <div className="flex flex-col gap-2">
              <button type="button" disabled={!settled} onClick={() => open(shown)} className={FILLED_BUTTON}>
                Open This Model →
              </button>
              {settled && items.length > 1 && (
                <div className="flex justify-center gap-2">
                  <button type="button" onClick={again} className={BORDERED_BUTTON}>
                    Pick Again
                  </button>
                  <button type="button" onClick={close} className={BORDERED_BUTTON}>
                    Not feeling it — close
                  </button>
                </div>
              )}
            </div>
          </>
        )}
      </div>
    </ModalDialog>
  );
}
