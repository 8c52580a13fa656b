// The root view: opens the library that the platform names, or asks where it lives.

import { useCallback, useEffect, useRef, useState } from 'react';

import { LibraryView } from '../libraryView/LibraryView';
import { platform } from '../platform/platform';
import { JOURNAL } from '../printRecords/journal';
import { LibraryStore } from '../store/store';
import { firstScreenPainted } from '../ui/firstScreen';
import { FolderOfferScreen } from './FolderOfferScreen';
import { choose, keep, libraryViewKey, link, start, type RootDeps, type RootState } from './rootState';
import { WelcomeScreen } from './WelcomeScreen';

/** The moments the library store starts and ends opening, for the first-screen measure. */
export const LIBRARY_OPENING_MARK = 'library-opening';
export const LIBRARY_OPENED_MARK = 'library-opened';
/** The count of records past which the prints are read after the first screen. */
const PRINTS_LATER_ABOVE = 2000;

const deps: RootDeps<LibraryStore> = {
  platform,
  open: async (fs, deviceId) => {
    performance.mark(LIBRARY_OPENING_MARK);
    // A large library's first screen shows its models before their prints are read.
    const store = await LibraryStore.open(fs, deviceId, Date.now, { later: { kinds: [JOURNAL], above: PRINTS_LATER_ABOVE, until: firstScreenPainted() } });
    performance.mark(LIBRARY_OPENED_MARK);
    return store;
  },
};

type Step = (current: RootState<LibraryStore>) => Promise<RootState<LibraryStore>>;

export function AppRoot() {
  const [state, setState] = useState<RootState<LibraryStore>>({ kind: 'starting' });
  const [busy, setBusy] = useState(false);
  const current = useRef(state);
  current.current = state;

  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void start(deps).then(setState);
  }, []);

  const run = useCallback(async (step: Step) => {
    setBusy(true);
    try {
      setState(await step(current.current));
    } finally {
      setBusy(false);
    }
  }, []);

  const onChoose = useCallback(() => {
    const { kind } = current.current;
    if (kind === 'starting' || kind === 'offer') return;
    void run((previous) => choose(deps, previous));
  }, [run]);

  const inOffer = (step: typeof link) => () =>
    void run((previous) => (previous.kind === 'offer' ? step(deps, previous) : Promise.resolve(previous)));

  switch (state.kind) {
    case 'starting':
      return (
        <div className="flex h-full items-center justify-center">
          <p role="status" className="text-sm text-fg-subtle">
            Opening your library…
          </p>
        </div>
      );
    case 'welcome':
      return (
        <WelcomeScreen
          isDesktop={platform.isDesktop}
          missingFolder={state.missingFolder}
          problem={state.problem}
          busy={busy}
          onChoose={onChoose}
        />
      );
    case 'offer':
      return (
        <FolderOfferScreen
          offer={state.offer}
          libraryOpen={state.back.kind === 'open'}
          busy={busy}
          problem={state.problem}
          onLink={inOffer(link)}
          onKeepLibraryHere={inOffer(keep)}
          onBack={() => setState(state.back)}
        />
      );
    case 'open':
      return (
        <LibraryView
          key={libraryViewKey(state)}
          libraryStore={state.libraryStore}
          folderLabel={state.folderLabel}
          adoptPicked={state.adopt}
          adoptProgress={state.progress}
          onChangeFolder={onChoose}
        />
      );
  }
}
