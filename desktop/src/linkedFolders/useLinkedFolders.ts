// The linked-folder controller of the open store, for the view that owns it: one per store, made
// when the store is shown and disposed when the store closes or another is shown. Draws anew when
// its places, its sets of models or its scanning change.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';

import { platform } from '../platform/platform';
import type { LibraryStore } from '../store/store';
import { type LinkedFolderController, linkedFolderController, type LinkedFoldersState, NO_MODELS } from './linkedFolderController';

export type LinkedFolders = LinkedFoldersState &
  Pick<LinkedFolderController, 'markOnDisk' | 'rescan' | 'add' | 'adoptPicked' | 'locate' | 'unlink' | 'mergeInto'> & {
    /** False until the controller of the shown store has started. */
    ready: boolean;
  };

const IDLE: LinkedFoldersState = { places: new Map(), offline: NO_MODELS, onDisk: NO_MODELS, scanning: false };
const nothing = async () => undefined;
const IDLE_ACTIONS = { rescan: nothing, add: nothing, adoptPicked: nothing, locate: nothing, unlink: nothing, mergeInto: nothing };
const noSubscription = () => () => undefined;

export function useLinkedFolders(store: LibraryStore, status: (text: string) => void): LinkedFolders {
  const latestStatus = useRef(status);
  latestStatus.current = status;
  const [controller, setController] = useState<LinkedFolderController | null>(null);
  useEffect(() => {
    const made = linkedFolderController({ store, platform, status: (text) => latestStatus.current(text) });
    const focused = () => made.windowFocused();
    window.addEventListener('focus', focused);
    const stop = () => {
      window.removeEventListener('focus', focused);
      made.dispose();
      setController((shown) => (shown === made ? null : shown));
    };
    setController(made);
    const leaveClose = store.onClose(stop);
    return () => {
      leaveClose();
      stop();
    };
  }, [store]);
  const state = useSyncExternalStore(controller?.subscribe ?? noSubscription, () => controller?.state ?? IDLE);
  // One function for the store's time on screen: what is built on it stays as it was when the controller starts.
  const latestController = useRef(controller);
  latestController.current = controller;
  const markOnDisk = useCallback((itemId: string) => latestController.current?.markOnDisk(itemId), []);
  return useMemo(() => {
    if (controller === null) return { ...state, ...IDLE_ACTIONS, markOnDisk, ready: false };
    const { rescan, add, adoptPicked, locate, unlink, mergeInto } = controller;
    return { ...state, markOnDisk, rescan, add, adoptPicked, locate, unlink, mergeInto, ready: true };
  }, [controller, state, markOnDisk]);
}
