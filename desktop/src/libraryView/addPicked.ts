// Files handed to the library view (a drop, a picker, the start-up list): the first backup alone,
// else the shared files and then the models and packs. Nothing starts while the view is busy.

import type { PickedFile, PlatformAdapter } from '../platform/types';
import { isBackupName, isSharedFileName } from '../store/packNames';
import type { LibraryStore } from '../store/store';
import { importModels, openDroppedBackup, openSharedFiles, type IntakeBridge, type IntakeOutcome } from './importDropped';
import { runAction, type ActionControls } from './libraryActions';

export const NOT_ADDED = 'The files could not be added.';

export type PickedBridge = IntakeBridge & Pick<PlatformAdapter, 'pickBackup' | 'pickShare'>;

export interface IntakeControls extends ActionControls {
  /** All Files by date added, without search, tags or material: where new models show. */
  showAdded: () => void;
}

/** Runs one intake as the view's action: refused without a word while busy, and with the reason in a read-only library. */
async function whileBusy(store: LibraryStore, controls: IntakeControls, intake: () => Promise<IntakeOutcome>): Promise<void> {
  if (store.readOnlyReason !== null && !controls.isBusy()) {
    controls.report(store.readOnlyReason);
    return;
  }
  await runAction(
    controls,
    async () => {
      const outcome = await intake();
      if (outcome.added > 0) controls.showAdded();
      return outcome.text;
    },
    NOT_ADDED,
  );
}

export function openBackup(bridge: IntakeBridge, store: LibraryStore, file: PickedFile, controls: IntakeControls): Promise<void> {
  return whileBusy(store, controls, () => openDroppedBackup(bridge, store, file, controls.report));
}

export async function openShared(bridge: IntakeBridge, store: LibraryStore, files: PickedFile[], controls: IntakeControls): Promise<void> {
  if (files.length === 0) return;
  await whileBusy(store, controls, async () => ({ text: await openSharedFiles(bridge, store, files, controls.report), added: 0 }));
}

export async function addPicked(bridge: IntakeBridge, store: LibraryStore, files: PickedFile[], controls: IntakeControls): Promise<void> {
  const backup = files.find((file) => isBackupName(file.name));
  if (backup) return openBackup(bridge, store, backup, controls);
  await openShared(
    bridge,
    store,
    files.filter((file) => isSharedFileName(file.name)),
    controls,
  );
  const models = files.filter((file) => !isSharedFileName(file.name));
  if (models.length === 0) return;
  await whileBusy(store, controls, () => importModels(bridge, store, models, controls.report));
}

/** Picks a backup and opens it; a cancelled picker does nothing. */
export async function pickAndOpenBackup(bridge: PickedBridge, store: LibraryStore, controls: IntakeControls): Promise<void> {
  const file = await bridge.pickBackup();
  if (file !== null) await openBackup(bridge, store, file, controls);
}

/** Picks a shared file and opens it; a cancelled picker does nothing. */
export async function pickAndOpenShared(bridge: PickedBridge, store: LibraryStore, controls: IntakeControls): Promise<void> {
  const file = await bridge.pickShare();
  if (file !== null) await openShared(bridge, store, [file], controls);
}
