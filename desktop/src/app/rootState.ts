// The root view's states and the steps that move between them, apart from any drawing.

import type { FolderOffer, LibraryChoice, PlatformAdapter } from '../platform/types';
import type { LibraryFiles } from '../store/files';
import { openErrorText } from './openErrorText';

/** What the root view needs of an open library. */
export interface OpenedLibrary {
  identity: { libraryID: string };
}

export type OpenLibrary<L extends OpenedLibrary> = (fs: LibraryFiles, deviceId: string) => Promise<L>;

/** How many of the open state's adopt requests the library view has carried out; shared by its views. */
export interface AdoptProgress {
  carried: number;
}

export interface WelcomeState {
  kind: 'welcome';
  missingFolder: string | null;
  problem: string | null;
}

export interface OpenState<L> {
  kind: 'open';
  libraryStore: L;
  folderLabel: string;
  adopt: number;
  progress: AdoptProgress;
}

export interface OfferState<L> {
  kind: 'offer';
  offer: FolderOffer;
  back: WelcomeState | OpenState<L>;
  problem: string | null;
}

export type RootState<L> = { kind: 'starting' } | WelcomeState | OfferState<L> | OpenState<L>;

export type RootPlatform = Pick<PlatformAdapter, 'info' | 'chooseFolder' | 'useDefaultFolder' | 'usePickedFolder'>;

export interface RootDeps<L extends OpenedLibrary> {
  platform: RootPlatform;
  open: OpenLibrary<L>;
}

export function welcome(missingFolder: string | null = null): WelcomeState {
  return { kind: 'welcome', missingFolder, problem: null };
}

/** The welcome screen with the failure's text; every failure has one, whatever was thrown. */
export function failedWelcome(failure: unknown): WelcomeState {
  return { kind: 'welcome', missingFolder: null, problem: openErrorText(failure) };
}

/** The key that gives another library, or the same library under another label, a new view. */
export function libraryViewKey<L extends OpenedLibrary>(state: OpenState<L>): string {
  return state.libraryStore.identity.libraryID + state.folderLabel;
}

export async function openChoice<L extends OpenedLibrary>(
  deps: RootDeps<L>,
  choice: LibraryChoice,
  fallback: RootState<L> | null = null,
  adopt = 0,
): Promise<RootState<L>> {
  const { location } = choice;
  if (!location) return fallback ?? welcome(choice.missingFolder);
  try {
    const libraryStore = await deps.open(location.fs, choice.deviceId);
    return { kind: 'open', libraryStore, folderLabel: location.label, adopt, progress: { carried: 0 } };
  } catch (error) {
    return failedWelcome(error);
  }
}

export async function start<L extends OpenedLibrary>(deps: RootDeps<L>): Promise<RootState<L>> {
  try {
    return await openChoice(deps, await deps.platform.info());
  } catch (error) {
    return failedWelcome(error);
  }
}

/** The change of folder; answers the state before it when nothing changes. */
export async function choose<L extends OpenedLibrary>(deps: RootDeps<L>, previous: RootState<L>): Promise<RootState<L>> {
  if (previous.kind === 'starting' || previous.kind === 'offer') return previous;
  let choice: LibraryChoice;
  try {
    choice = await deps.platform.chooseFolder();
  } catch (error) {
    return failedWelcome(error);
  }
  if (choice.offer) return { kind: 'offer', offer: choice.offer, back: previous, problem: null };
  if (previous.kind === 'open' && choice.location?.label === previous.folderLabel) return previous;
  return openChoice(deps, choice, previous.kind === 'open' ? previous : null);
}

/** "Show These Models": the open library adopts the waiting folder, or the default library does. */
export async function link<L extends OpenedLibrary>(deps: RootDeps<L>, offer: OfferState<L>): Promise<RootState<L>> {
  if (offer.back.kind === 'open') return { ...offer.back, adopt: offer.back.adopt + 1 };
  try {
    return await openChoice(deps, await deps.platform.useDefaultFolder(), offer.back, 1);
  } catch (error) {
    return { ...offer, problem: openErrorText(error) };
  }
}

/** "Keep the Library Here": the library moves into the offered folder. */
export async function keep<L extends OpenedLibrary>(deps: RootDeps<L>, offer: OfferState<L>): Promise<RootState<L>> {
  try {
    return await openChoice(deps, await deps.platform.usePickedFolder(), offer.back);
  } catch (error) {
    return { ...offer, problem: openErrorText(error) };
  }
}
