// Twin linked folders: a linked folder not located on this computer whose files are mostly those of
// another linked folder that is here, so each model is listed twice. Folding the twin into its
// partner keeps what was noted on the twin's models and takes the twin away.

import { type DuplicateGroup, mergeGains, mergeGroups } from '../library/duplicates';
import type { LinkPlace } from '../platform/types';
import { JOURNAL, journalEntries } from '../printRecords/journal';
import { QUEUE } from '../printRecords/queue';
import { assembliesOf } from '../records/assemblies';
import { collectionsOf } from '../records/collections';
import { COMMENT } from '../records/comments';
import { allItems, type ItemView } from '../records/itemView';
import { type LinkView, nfcPath, removeLink } from '../records/links';
import { fieldValue, textOf } from '../records/recordFields';
import type { LibraryStore } from '../store/store';

type TwinStore = Pick<LibraryStore, 'records' | 'deletedRecords' | 'get' | 'apply' | 'setDeleted'>;

export interface TwinMerge {
  /** Twin models whose notes moved to the partner's models. */
  merged: number;
  /** Twin models that left the library, the merged ones included. */
  removed: number;
}

/** The link's models keyed by the NFC form of their path in the folder. */
function linkedItemsByPath(items: readonly ItemView[], linkId: string): Map<string, ItemView> {
  const byPath = new Map<string, ItemView>();
  for (const item of items) if (item.linkID === linkId && item.linkPath !== null) byPath.set(nfcPath(item.linkPath), item);
  return byPath;
}

const isHere = (places: ReadonlyMap<string, LinkPlace>, link: LinkView) => places.get(link.id)?.exists === true;

/** The linked folder here that the link, not here, mostly repeats: the one sharing most paths, more than half of each. */
export function findTwinLink(
  items: readonly ItemView[],
  link: LinkView,
  links: readonly LinkView[],
  places: ReadonlyMap<string, LinkPlace>,
): LinkView | null {
  if (link.mode !== 'link' || isHere(places, link)) return null;
  const twin = linkedItemsByPath(items, link.id);
  if (twin.size === 0) return null;
  let best: { partner: LinkView; shared: number } | null = null;
  for (const other of links) {
    if (other.id === link.id || other.mode !== 'link' || !isHere(places, other)) continue;
    const partner = linkedItemsByPath(items, other.id);
    let shared = 0;
    for (const path of twin.keys()) if (partner.has(path)) shared += 1;
    const qualifies = 2 * shared > twin.size && 2 * shared > partner.size;
    if (qualifies && (best === null || shared > best.shared)) best = { partner: other, shared };
  }
  return best?.partner ?? null;
}

/** Every model that a comment, queue entry, print (removed ones too) or assembly names. */
function referredItems(store: TwinStore): Set<string> {
  const fileIds = (records: ReturnType<TwinStore['records']>) => records.map((record) => textOf(fieldValue(record, 'fileID')));
  const referred = new Set([
    ...fileIds(store.records(COMMENT)),
    ...fileIds(store.records(QUEUE)),
    ...fileIds(store.records(JOURNAL)),
    ...fileIds(store.deletedRecords(JOURNAL)),
  ]);
  for (const assembly of assembliesOf(store)) for (const id of assembly.partIds) referred.add(id);
  return referred;
}

/** The twin's models that carry something of their own, each with the partner's model at its path to keep. */
function twinGroups(store: TwinStore, twin: LinkView, partner: LinkView): DuplicateGroup[] {
  const items = allItems(store);
  const partnerItems = linkedItemsByPath(items, partner.id);
  const referred = referredItems(store);
  const journal = journalEntries(store);
  const collections = collectionsOf(store);
  const groups: DuplicateGroup[] = [];
  for (const [path, item] of linkedItemsByPath(items, twin.id)) {
    const keeper = partnerItems.get(path);
    if (!keeper) continue;
    const group = { sha256: keeper.sha256 || item.sha256, keeper, extras: [item] };
    if (referred.has(item.id) || mergeGains(group, journal, collections).length > 0) groups.push(group);
  }
  return groups;
}

/**
 * Folds each twin model that carries something of its own into the partner's model at the same
 * path, then removes the twin link with all its models, which leave nothing in Recently Deleted.
 * Which models carry something is worked out at the start of a turn of the store's queue, after the
 * loads queued before it; each merge and removal is built again at its own turn.
 */
export async function mergeTwinLink(store: TwinStore, twin: LinkView, partner: LinkView, now = Date.now()): Promise<TwinMerge> {
  let groups: DuplicateGroup[] = [];
  await store.apply(() => {
    groups = twinGroups(store, twin, partner);
    return [];
  });
  const merged = await mergeGroups(store, groups);
  const left = await removeLink(store, twin, now);
  return { merged, removed: left + merged };
}
