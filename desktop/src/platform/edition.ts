// Words of this edition. Values that are stored or exchanged keep the values every edition reads;
// sentences shown to the user name this system's own programs and features.

/** Stored and exchanged: the prefix of device ids made on this computer. */
export const DEVICE_ID_PREFIX = 'win';
/** Stored but only shown: the `by` of what this computer writes, such as activity entries. */
export const WRITTEN_BY = 'Linux';
/** Stored but only shown: the edition named as the writer of backups, and in sentences about what it reads. */
export const EDITION_NAME = 'Corvantile for Linux';

/** Shown to the user. */
export const FILE_MANAGER = 'the file manager';
export const ANOTHER_COMPUTER = 'another computer';
export const MATCH_SYSTEM_THEME = 'Match the system';
/** How to make a cloud drive keep a folder's files on this computer. */
export const KEEP_FOLDER_OFFLINE = 'set your cloud drive to keep this folder available offline';
/** Shown to the user: a linked file whose contents the cloud drive has not brought to this computer yet. */
export const CLOUD_FILE_TOOLTIP = 'This file is in your cloud drive. Your cloud drive downloads it when you open the model.';
export const CLOUD_FILE_NOTE = 'This file is in your cloud drive and not on this PC yet. Your cloud drive downloads it when the model is opened.';
/** A model's new file was made from a file that another change has replaced since. */
export const MODEL_FILE_CHANGED = "The model's file changed meanwhile. Try again.";
/** A restore of a linked model whose file left its folder, which brings it back itself once the file returns. */
export const LINKED_FILE_LEFT =
  "This model's file left its linked folder, so there is nothing to restore yet. The model comes back by itself once the file is in the folder again.";
/** Who can open a shared collection. */
export const SHARE_COLLECTION_AUDIENCE = 'Anyone with Corvantile on Linux, Windows, a Mac, iPhone or iPad can open it.';
/** The first line of the open-source notices. */
export const NOTICES_TITLE = `${EDITION_NAME}: open-source notices`;
/** The closing note of the notification choices. */
export const NOTIFICATIONS_NOTE = 'Shown as desktop notifications. Remembered on this PC only.';
/** How the Mac edition makes a backup for this one: the first sentence of the settings' Mac section. */
export const MAC_BACKUP_FIRST_SENTENCE =
  'On the Mac, choose File › Make a Backup for Another Computer… (⇧⌘E) in Corvantile, and bring the .cvbackup file to this computer.';
/** What the feedback form says goes with a message. */
export const FEEDBACK_NOTE =
  'Tell the developer what is wrong, confusing or missing. Only what you type here is sent, with one line naming the app version and Linux. Nothing about your library goes with it.';
/** Where this system keeps the user's own files besides the home folder: blanked in the diagnostics report like home paths. */
export const PRIVATE_PATH_PREFIXES = ['/run/media/', '/media/', '/mnt/', '/srv/', '/opt/', '/tmp/'];
