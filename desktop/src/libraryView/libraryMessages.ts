// The sentences of the library view: what a change, an export or a purge answers, what an empty
// list says, and the names it suggests for saved files.

import { SHARE_COLLECTION_AUDIENCE } from '../platform/edition';
import type { BackupSaved, ZipSaved } from '../platform/types';
import type { ItemsChange } from '../records/items';
import { opLabels, type SmartCollection, type SmartRule } from '../records/smartCollections';
import { countText } from '../ui/countText';
import { sectionTitle, type ShownSection } from './libraryList';

export function modelsText(count: number): string {
  return countText(count, 'model', 'models');
}

export const NOTHING_SAVED = 'Nothing was saved.';
export const CHANGE_NOT_SAVED = 'The change could not be saved.';
export const COLLECTION_GONE = 'That collection is no longer there.';
export const BROWSER_NOT_OPENED = 'The browser could not be opened.';
export const FOLDER_NOT_READ = 'The folder could not be read.';

const itsFiles = (count: number) => (count === 1 ? 'its file is' : 'their files are');

function detailsOnlyText(count: number): string {
  return `${modelsText(count)} went in as details only, because ${itsFiles(count)} not on this PC.`;
}

/** What a bulk change of n models answers. */
export function bulkChangeMessage(change: ItemsChange, changed: number): string {
  const models = modelsText(changed);
  if (change.kind === 'delete') return `Moved ${models} to Recently Deleted.`;
  if (changed === 0) return 'The selected models were already that way; nothing changed.';
  switch (change.kind) {
    case 'star':
      return change.isStarred ? `Starred ${models}.` : `Removed the star from ${models}.`;
    case 'addTag':
      return `Added the tag to ${models}.`;
    case 'category':
      return `Moved ${models} to ${change.category}.`;
    case 'material':
      return change.material !== null && change.material.trim() !== '' ? `Set the material of ${models}.` : `Cleared the material of ${models}.`;
  }
}

/** The detail of the activity a delete of the selected models logs. */
export function deleteDetail(selected: number): string {
  return selected === 1 ? 'moved to Recently Deleted' : `${modelsText(selected)} moved to Recently Deleted`;
}

export function addedToFolderMessage(changed: number): string {
  return changed === 0 ? 'The selected models were already in that folder.' : `Added ${modelsText(changed)} to the folder.`;
}

export function removedFromFolderMessage(changed: number): string {
  return `Took ${modelsText(changed)} out of the folder. They are still in your library.`;
}

export function madeCollectionMessage(name: string, selected: number): string {
  return `Made the collection ${name} with ${modelsText(selected)}.`;
}

export function addedToCollectionMessage(name: string, changed: number): string {
  return changed === 0 ? `The selected models were already in ${name}.` : `Added ${modelsText(changed)} to ${name}.`;
}

export function removedFromCollectionMessage(name: string, changed: number): string {
  return `Took ${modelsText(changed)} out of ${name}. They are still in your library.`;
}

export function deletedRecordMessage(kind: 'collection' | 'smart' | 'assembly', name: string): string {
  if (kind === 'assembly') return `Deleted the assembly ${name}. Its parts are still in your library.`;
  return `Deleted the ${kind === 'smart' ? 'smart collection' : 'collection'} ${name}. Its models are still in your library.`;
}

/** The name a ZIP of the selected models is offered under. */
export function zipName(shown: ShownSection): string {
  switch (shown.kind) {
    case 'collection':
      return shown.collection.name;
    case 'smart':
      return shown.smart.name;
    case 'assembly':
      return shown.assembly.name;
    case 'folder':
      return shown.parts[shown.parts.length - 1] ?? 'Corvantile models';
    case 'all':
    case 'starred':
      return 'Corvantile models';
    default:
      return sectionTitle(shown);
  }
}

export function zipSavedMessage(saved: ZipSaved | null): string {
  if (saved === null) return NOTHING_SAVED;
  const missing = saved.missing > 0 ? ` ${modelsText(saved.missing)} could not be included because the file is not in the library folder yet.` : '';
  return `Saved ${modelsText(saved.count)} as ${saved.fileName}.${missing}`;
}

export function backupSavedMessage(saved: BackupSaved | null, skipped: number): string {
  if (saved === null) return NOTHING_SAVED;
  const parts = [
    `Saved ${saved.fileName} with ${modelsText(saved.models)}, their prints, spools, presets and collections. On the Mac, open it with Corvantile, or choose Import Models (⌘O) and pick it.`,
  ];
  if (saved.missing > 0) parts.push(detailsOnlyText(saved.missing));
  if (skipped > 0) parts.push(`${modelsText(skipped)} with ids the Apple apps cannot read were left out.`);
  return parts.join(' ');
}

export interface CollectionShared {
  fileName: string;
  withFile: number;
  withoutFile: number;
  /** Models of linked folders, which a shared collection cannot carry. */
  leftOut: number;
}

export function collectionSharedMessage({ fileName, withFile, withoutFile, leftOut }: CollectionShared): string {
  const parts = [`Saved ${fileName} with ${modelsText(withFile)}. ${SHARE_COLLECTION_AUDIENCE}`];
  if (withoutFile > 0) parts.push(detailsOnlyText(withoutFile));
  if (leftOut > 0) parts.push(`${modelsText(leftOut)} from linked folders ${leftOut === 1 ? 'was' : 'were'} left out.`);
  return parts.join(' ');
}

export function purgedMessage({ purged, waiting }: { purged: number; waiting: number }): string {
  const stays = waiting === 1 ? 'its file stays' : 'their files stay';
  const wait = waiting > 0 ? ` Because other computers use this library, ${stays} in the folder for a week before being removed.` : '';
  return `Deleted ${modelsText(purged)} for good.${wait}`;
}

export function emptyDeletedQuestion(count: number): string {
  return `Delete ${count === 1 ? 'this model and its file' : `all ${count} models and their files`} for good? This cannot be undone.`;
}

export interface EmptyListFacts {
  shown: ShownSection;
  filtering: boolean;
  /** The folder section without filters has subfolders. */
  hasSubfolders: boolean;
}

/** What an empty filtered list says, the first that applies. */
export function emptyListText({ shown, filtering, hasSubfolders }: EmptyListFacts): string {
  if (shown.kind === 'deleted' && !filtering) return 'Nothing is waiting in Recently Deleted.';
  if (filtering) return 'No models match.';
  if (hasSubfolders) return 'No models sit directly in this folder. They are in the folders above.';
  if (shown.kind === 'collection') return 'This collection is empty. Open a model, or use Select, to add models to it.';
  if (shown.kind === 'assembly') return 'No parts in this assembly yet. Edit Parts picks them, or add one from its model\u2019s page.';
  if (shown.kind === 'smart') return 'No models match these rules yet. Edit Rules to change them.';
  return 'No models here yet.';
}

const SITE_WORDS = 60;

/** The search text as the site line quotes it: trimmed, at most 60 code points, never half a character. */
export function siteLineWords(search: string): string {
  return Array.from(search.trim()).slice(0, SITE_WORDS).join('');
}

function ruleText(rule: SmartRule): string {
  const field = rule.field === 'fileSize' ? 'file size (MB)' : rule.field === 'printCount' ? 'print count' : rule.field;
  if (rule.field === 'starred') return `${field} ${rule.op === 'is' ? 'yes' : 'no'}`;
  return `${field} ${opLabels[rule.op]} ${rule.value}`;
}

/** The line under a smart collection's header. */
export function smartRulesLine(smart: Pick<SmartCollection, 'rules' | 'conjunction'>): string {
  const and = smart.conjunction === 'AND';
  return `Models matching ${and ? 'all' : 'any'} of: ${smart.rules.map(ruleText).join(and ? ' and ' : ' or ')}`;
}
