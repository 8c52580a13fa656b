// The view of an open library: the sidebar, its folder, how many models it holds, one status line
// and the settings sheet. It provides the open library and its derived lists to every view inside it, owns
// the controller of its linked and watched folders, and keeps this computer's entry among the
// library's devices.

import { useEffect, useMemo, useRef, useState } from 'react';

import { countText } from '../frame/countText';
import { SettingsIcon } from '../frame/icons';
import { logLine } from '../frame/log';
import type { AdoptProgress } from '../frame/rootState';
import { SettingsSheet } from '../frame/SettingsSheet';
import { EDITION_NAME } from '../platform/edition';
import { platform } from '../platform/platform';
import type { PickedFile } from '../platform/types';
import type { LibraryStore } from '../store/store';
import { noThumbnails } from '../viewer/thumbnails';
import { addPicked } from './addPicked';
import { startHeartbeat } from './devices';
import type { ItemView } from './itemView';
import { LibraryContext, LibraryDataContext, useDerivedData } from './libraryContext';
import { toggledTag } from './libraryList';
import { LibraryModels } from './LibraryModels';
import { LibrarySidebar } from './LibrarySidebar';
import { openLibrary } from './openLibrary';
import { type LinkedFolders, useLinkedFolders } from './useLinkedFolders';

interface LibraryViewProps {
  libraryStore: LibraryStore;
  folderLabel: string;
  /** How many times the user asked to show the models of a waiting folder in this library. */
  adoptPicked: number;
  adoptProgress: AdoptProgress;
  onChangeFolder: () => void;
}

const NO_RECENT: readonly ItemView[] = [];

/** Carries out each increase of the adopt counter once, also when the view is shown anew. */
function useAdoptPicked(folders: LinkedFolders, adoptPicked: number, progress: AdoptProgress) {
  const { ready, adoptPicked: adopt } = folders;
  useEffect(() => {
    const due = adoptPicked - progress.carried;
    if (!ready || due <= 0) return;
    progress.carried = adoptPicked;
    void (async () => {
      for (let step = 0; step < due; step += 1) await adopt();
    })();
  }, [ready, adopt, adoptPicked, progress]);
}

/** Takes the files given at start and every drop; a drop while one is being added is ignored. */
function useModelIntake(store: LibraryStore, report: (text: string) => void) {
  const busy = useRef(false);
  const startupTaken = useRef(false);
  useEffect(() => {
    const controls = { isBusy: () => busy.current, setBusy: (value: boolean) => void (busy.current = value), report, showAdded: () => undefined };
    const take = (files: PickedFile[]) => void addPicked(platform, store, files, controls);
    if (!startupTaken.current) {
      startupTaken.current = true;
      platform.startupModels().then((files) => files.length > 0 && take(files), () => undefined);
    }
    return platform.onDrop({ hover: () => undefined, drop: take });
  }, [store, report]);
}

export function LibraryView({ libraryStore, folderLabel, adoptPicked, adoptProgress, onChangeFolder }: LibraryViewProps) {
  const data = useDerivedData(libraryStore);
  const thumbs = useMemo(() => noThumbnails(), [libraryStore]);
  useEffect(() => () => thumbs.dispose(), [thumbs]);
  const [status, setStatus] = useState('');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [section, setSection] = useState('all');
  const [tags, setTags] = useState<readonly string[]>([]);
  useEffect(() => {
    if (status) logLine('status', status);
  }, [status]);
  const folders = useLinkedFolders(libraryStore, setStatus);
  const { offline, onDisk, markOnDisk } = folders;
  const library = useMemo(
    () => openLibrary({ libraryStore, thumbs, links: platform.links, offline, onDisk, markOnDisk }),
    [libraryStore, thumbs, offline, onDisk, markOnDisk],
  );
  useAdoptPicked(folders, adoptPicked, adoptProgress);
  useModelIntake(libraryStore, setStatus);
  useEffect(() => startHeartbeat(libraryStore, platform, EDITION_NAME), [libraryStore]);

  return (
    <LibraryContext.Provider value={library}>
      <LibraryDataContext.Provider value={data}>
        <div className="flex h-full bg-bg">
          <LibrarySidebar
            section={section}
            tags={tags}
            statsOpen={false}
            recent={NO_RECENT}
            onSection={setSection}
            onToggleTag={(tag) => setTags((now) => toggledTag(now, tag))}
            onOpen={() => undefined}
            onStatus={setStatus}
          />
          <main className="flex min-w-0 flex-1 flex-col">
            <header className="flex items-center gap-3 border-b border-line bg-bg-alt px-4 py-3">
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-semibold text-fg" data-testid="library-folder">
                  {folderLabel}
                </p>
                <p className="text-xs text-fg-subtle" data-testid="library-count">
                  {countText(data.live.length, 'model', 'models')}
                </p>
              </div>
              <button
                type="button"
                aria-label="Settings"
                title="Settings"
                onClick={() => setSettingsOpen(true)}
                className="rounded-lg p-2 text-fg-muted hover:bg-card-hover hover:text-fg"
              >
                <SettingsIcon />
              </button>
            </header>
            <p role="status" className="min-h-[1.25rem] px-4 py-2 text-sm text-fg-muted">
              {status}
            </p>
            <LibraryModels onStatus={setStatus} />
            {settingsOpen && (
              <SettingsSheet
                folderLabel={folderLabel}
                isDesktop={platform.isDesktop}
                readOnlyReason={libraryStore.readOnlyReason}
                links={data.links}
                linksState={folders}
                live={data.live}
                onChangeFolder={() => {
                  setSettingsOpen(false);
                  onChangeFolder();
                }}
                onClose={() => setSettingsOpen(false)}
              />
            )}
          </main>
        </div>
      </LibraryDataContext.Provider>
    </LibraryContext.Provider>
  );
}
