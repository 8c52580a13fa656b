// The settings section "Linked and watched folders": each folder with its place on this computer,
// its models, a twin folder that lists the same files twice, and the confirmations to stop showing
// or watching it; then the buttons to link, watch and read the folders again. The results go to the
// library view's status line through the controller.

import { useMemo, useState } from 'react';

import type { LinkPlace } from '../platform/types';
import type { ItemView } from '../records/itemView';
import type { LinkView } from '../records/links';
import { Confirmation } from '../ui/Confirmation';
import { countText } from '../ui/countText';
import { useFocusReturn } from '../ui/focusTrap';
import { SETTINGS_ACCENT_BUTTON, SETTINGS_BUTTON, SETTINGS_TEXT, SettingsSection } from '../ui/SettingsSection';
import { findTwinLink } from './twinLinks';
import type { LinkedFolders } from './useLinkedFolders';

export interface LinkedFoldersSectionProps {
  /** Oldest first. */
  links: readonly LinkView[];
  folders: LinkedFolders;
  live: readonly ItemView[];
  readOnly: boolean;
}

const NOT_LOCATED = 'Not located on this PC yet. Choose Locate to say where this folder is here.';

function PlaceLine({ place }: { place: LinkPlace | null }) {
  const missing = place === null || !place.exists;
  const text = place === null ? NOT_LOCATED : place.exists ? place.path : `Not there now: ${place.path}`;
  return <p className={`select-text break-all text-xs ${missing ? 'text-bad' : 'text-fg-subtle'}`}>{text}</p>;
}

function stopText(watched: boolean, models: number): string {
  if (watched) return 'Stop watching this folder? New files are no longer copied in. The models already copied stay in the library, and the files stay in the folder.';
  const leave = models === 1 ? 'model leaves' : `${models} models leave`;
  return `Stop showing this folder? Its ${leave} the library, along with the tags and prints noted for ${models === 1 ? 'it' : 'them'}. The files stay in the folder.`;
}

export function LinkedFoldersSection({ links, folders, live, readOnly }: LinkedFoldersSectionProps) {
  const { places, scanning } = folders;
  const [stopping, setStopping] = useState<string | null>(null);
  const [merging, setMerging] = useState<string | null>(null);
  const [returnTo, setReturnTo] = useState<string | null>(null);
  const focusReturn = useFocusReturn();
  const counts = useMemo(() => {
    const byLink = new Map<string, number>();
    for (const item of live) if (item.linkID !== null) byLink.set(item.linkID, (byLink.get(item.linkID) ?? 0) + 1);
    return byLink;
  }, [live]);

  return (
    <SettingsSection heading="Linked and watched folders" testId="linked-folders">
      <p className={SETTINGS_TEXT}>
        A linked folder is a folder of models you already have. Corvantile shows them where they are and never changes, moves or deletes the files. New
        files you put in the folder appear here, and files in a cloud drive are not downloaded until you open them.
      </p>
      <p className={SETTINGS_TEXT}>
        A watched folder, such as your Downloads, is copied from instead: each new model file that lands in it is copied into the library, and the copy
        stays when you tidy the folder. The folder's own files are never changed. Which files were copied is kept on this PC.
      </p>
      {links.length > 0 && (
        <ul className="space-y-2">
          {links.map((link) => {
            const place = places.get(link.id) ?? null;
            const models = counts.get(link.id) ?? 0;
            const watched = link.mode === 'import';
            const twin = readOnly ? null : findTwinLink(live, link, links, places);
            return (
              <li key={link.id} data-testid="linked-folder" className="space-y-1.5 rounded-lg border border-line bg-card px-3 py-2">
                <div className="flex items-baseline gap-2">
                  <span title={link.name} className="min-w-0 flex-1 truncate text-sm font-semibold text-fg">
                    {link.name}
                  </span>
                  <span className="shrink-0 text-xs text-fg-subtle">{watched ? 'Watched: copies new models in' : countText(models, 'model', 'models')}</span>
                </div>
                <PlaceLine place={place} />
                {twin !== null &&
                  (merging === link.id ? (
                    <Confirmation
                      label={`Remove the duplicates of ${twin.name}`}
                      text={`Remove these ${models === 1 ? 'model' : `${models} models`}? Tags, stars, prints and collections noted on them move to the same models in the other ${twin.name}. The files stay in the folder.`}
                      act="Remove Duplicates"
                      keep="Keep Them"
                      busy={scanning}
                      onAct={() => {
                        setMerging(null);
                        void folders.mergeInto(link, twin);
                      }}
                      onKeep={() => setMerging(null)}
                    />
                  ) : (
                    <div data-testid="same-folder" className="space-y-1.5 rounded-md bg-warn/10 px-2 py-1.5">
                      <p className="text-xs text-warn">
                        These are the same files as the {twin.name} that is on this PC, so each model is listed twice.
                      </p>
                      <button type="button" className={SETTINGS_BUTTON} disabled={scanning} onClick={() => setMerging(link.id)}>
                        Remove Duplicates…
                      </button>
                    </div>
                  ))}
                {stopping === link.id ? (
                  <Confirmation
                    label={`${watched ? 'Stop watching' : 'Stop showing'} ${link.name}`}
                    text={stopText(watched, models)}
                    act={watched ? 'Stop Watching' : 'Stop Showing'}
                    keep="Keep It"
                    busy={scanning}
                    onAct={() => {
                      setStopping(null);
                      void folders.unlink(link);
                    }}
                    onKeep={() => {
                      setStopping(null);
                      setReturnTo(link.id);
                      focusReturn.back();
                    }}
                  />
                ) : (
                  <div className="flex flex-wrap gap-2">
                    <button type="button" className={SETTINGS_BUTTON} disabled={scanning} onClick={() => void folders.locate(link)}>
                      {place ? 'Locate Again…' : 'Locate…'}
                    </button>
                    {!readOnly && (
                      <button
                        type="button"
                        ref={returnTo === link.id ? focusReturn.target : undefined}
                        className={SETTINGS_BUTTON}
                        disabled={scanning}
                        onClick={() => setStopping(link.id)}
                      >
                        {watched ? 'Stop Watching…' : 'Stop Showing…'}
                      </button>
                    )}
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <div className="flex flex-wrap gap-2">
        <button type="button" className={SETTINGS_ACCENT_BUTTON} disabled={readOnly || scanning} onClick={() => void folders.add()}>
          Link a Folder…
        </button>
        <button
          type="button"
          className={SETTINGS_BUTTON}
          disabled={readOnly || scanning}
          title="Copies the models in a folder into the library now, and each new one that lands in it later"
          onClick={() => void folders.add('import')}
        >
          Watch a Folder…
        </button>
        {links.length > 0 && (
          <button type="button" className={SETTINGS_BUTTON} disabled={scanning} onClick={() => void folders.rescan()}>
            {scanning ? 'Reading…' : 'Read Folders Again'}
          </button>
        )}
      </div>
    </SettingsSection>
  );
}
