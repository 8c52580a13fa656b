// Adding a linked or watched folder: the folder is chosen under a new link id and scanned, then
// either recognised as a link the library already has (another computer's, or this one's chosen
// again) or made a new link, and read once with that scan.

import type { LinksMember, PickedFolder, ScanEntry } from '../platform/types';
import { newLinkId } from '../records/linkIds';
import { allLinks, createLink, type LinkMode, type LinkView, matchLocatedFolder } from '../records/links';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';

type FolderStore = Pick<LibraryStore, 'readOnlyReason' | 'records' | 'deletedRecords' | 'put'>;
type FolderLinks = Pick<LinksMember, 'scan' | 'places' | 'movePlace' | 'forget'>;

export interface AddFolderContext {
  store: FolderStore;
  links: FolderLinks;
  status: (text: string) => void;
  /** A pass over one link with the scan already made. */
  pass: (link: LinkView, scan: ScanEntry[]) => Promise<void>;
  now?: () => number;
}

export function folderErrorText(failure: unknown): string {
  return failureText(failure, 'The folder could not be read.');
}

/** The text of a pass over a folder that failed. */
export function passFailureText(link: Pick<LinkView, 'name'>, failure: unknown): string {
  return `${link.name} could not be read: ${folderErrorText(failure).replace(/\.$/, '')}.`;
}

function alreadyThereText(folder: PickedFolder, link: LinkView): string {
  const known = folder.name === link.name ? '' : ` as ${link.name}`;
  return link.mode === 'import'
    ? `${folder.name} is already watched${known}.`
    : `${folder.name} is already in the library${known}. Its models were matched by where they are in the folder, so none were added twice.`;
}

/**
 * Chooses a folder with `choose` (a dialog, or the folder left waiting) and links or watches it.
 * On any failure the place stored for the new id is forgotten again, so none is left behind.
 */
export async function addFolder(
  context: AddFolderContext,
  mode: LinkMode,
  choose: (id: string) => Promise<PickedFolder | null>,
): Promise<void> {
  const { store, links, status, pass, now = Date.now } = context;
  if (store.readOnlyReason !== null) {
    status(store.readOnlyReason);
    return;
  }
  const id = newLinkId(now());
  try {
    const folder = await choose(id);
    if (folder === null) return;
    status(`Reading ${folder.name}…`);
    const scan = await links.scan(id);
    const places = new Map((await links.places()).filter((place) => place.id !== id).map((place) => [place.id, place]));
    const candidates = allLinks(store).filter((link) => link.mode === mode);
    const match = matchLocatedFolder(store, candidates, places, folder, scan);
    if (match) {
      await links.movePlace(id, match.id);
      status(alreadyThereText(folder, match));
      await pass(match, scan);
    } else {
      await pass(await createLink(store, id, folder.name, now(), mode), scan);
    }
  } catch (failure) {
    await links.forget(id).catch(() => undefined);
    status(folderErrorText(failure));
  }
}
