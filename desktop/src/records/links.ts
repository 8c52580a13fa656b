// Linked and watched folders: their link records, the models made for their files, the matching of
// a newly chosen folder to a link that already exists, and taking a link away with its models.

import type { LinkPlace, PickedFolder, ScanEntry } from '../platform/types';
import { sha256Hex } from '../store/files';
import { cleanFolderPath } from '../store/folderPath';
import { isModelName } from '../store/modelNames';
import type { StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';
import { ITEM, type ItemView } from './itemView';
import { cachedView, fieldValue, isoTime, textOf, textOr } from './recordFields';

export const LINK = 'link';
export const LINKED_FOLDER = 'Linked folder';
/** Changes reach the store in batches of at most this many, each its own stamp. */
export const BATCH_SIZE = 200;

/** A linked folder is shown where it is; a watched folder ("import") has its new files copied in. */
export type LinkMode = 'link' | 'import';

export interface LinkView {
  id: string;
  name: string;
  createdAt: string;
  mode: LinkMode;
}

/** Called before each batch with the index of its first change and the number of changes. */
export type BatchProgress = (first: number, total: number) => void;

export const linkView = cachedView(
  (record: StoreRecord): LinkView => ({
    id: record.id,
    name: textOr(fieldValue(record, 'name'), LINKED_FOLDER),
    createdAt: textOf(fieldValue(record, 'createdAt')),
    mode: fieldValue(record, 'mode') === 'import' ? 'import' : 'link',
  }),
);

/** The live links, oldest first; links made at the same time keep the store's order. */
export function allLinks(store: Pick<LibraryStore, 'records'>): LinkView[] {
  return store
    .records(LINK)
    .map(linkView)
    .sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

export async function createLink(
  store: Pick<LibraryStore, 'put'>,
  id: string,
  folderName: string,
  now = Date.now(),
  mode: LinkMode = 'link',
): Promise<LinkView> {
  const name = cleanFolderPath(folderName.replaceAll('/', ' ')) ?? LINKED_FOLDER;
  const fields = { name, createdAt: isoTime(now), ...(mode === 'import' ? { mode: 'import' } : {}) };
  return linkView(await store.put(LINK, id, fields));
}

/** The text after the last "/" of a path inside a linked folder. */
export function fileNameOf(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The folders of a path above its file, outermost first. */
export function parentFolders(path: string): string[] {
  return path.split('/').slice(0, -1);
}

const ASCII = /^[\x00-\x7f]*$/;

/** Linked paths are compared in their NFC form everywhere. */
export function nfcPath(path: string): string {
  return ASCII.test(path) ? path : path.normalize('NFC');
}

/** The entries of a scan that name model files. */
export function modelEntries(scan: readonly ScanEntry[]): ScanEntry[] {
  return scan.filter((entry) => isModelName(fileNameOf(entry.path)));
}

/** The folder path a file of the link is found in: the link's name and the folders above the file. */
export function linkedFolderPath(link: Pick<LinkView, 'name'>, path: string): string | null {
  return cleanFolderPath([link.name, ...parentFolders(path)].join('/'));
}

export function linkIdOf(record: StoreRecord): string {
  return textOf(fieldValue(record, 'linkID'));
}

/** The item records of a link, live ones first, then deleted ones. */
export function linkItemRecords(store: Pick<LibraryStore, 'records' | 'deletedRecords'>, linkId: string): StoreRecord[] {
  return [...store.records(ITEM), ...store.deletedRecords(ITEM)].filter((record) => linkIdOf(record) === linkId);
}

function samePlace(a: string, b: string): boolean {
  const trimmed = (path: string) => path.replace(/\/+$/, '');
  return trimmed(a) === trimmed(b);
}

/** The NFC paths of every item of each link, live and deleted. */
function linkedPathsByLink(store: Pick<LibraryStore, 'records' | 'deletedRecords'>): Map<string, Set<string>> {
  const byLink = new Map<string, Set<string>>();
  for (const record of [...store.records(ITEM), ...store.deletedRecords(ITEM)]) {
    const linkId = linkIdOf(record);
    const path = textOf(fieldValue(record, 'linkPath'));
    if (linkId === '' || path === '') continue;
    let paths = byLink.get(linkId);
    if (!paths) byLink.set(linkId, (paths = new Set()));
    paths.add(nfcPath(path));
  }
  return byLink;
}

/**
 * The existing link a chosen folder stands for: the first whose place here is the same path, else
 * the link not placed here that shares most of its paths with the folder's scan (more than half of
 * both sides; the earlier link on equal counts), else null.
 */
export function matchLocatedFolder(
  store: Pick<LibraryStore, 'records' | 'deletedRecords'>,
  candidates: readonly LinkView[],
  places: ReadonlyMap<string, LinkPlace>,
  chosen: PickedFolder,
  scan: readonly ScanEntry[],
): LinkView | null {
  const atPlace = candidates.find((link) => {
    const place = places.get(link.id);
    return place !== undefined && samePlace(place.path, chosen.path);
  });
  if (atPlace) return atPlace;
  const scanned = new Set(modelEntries(scan).map((entry) => nfcPath(entry.path)));
  if (scanned.size === 0) return null;
  const pathsByLink = linkedPathsByLink(store);
  let best: { link: LinkView; shared: number } | null = null;
  for (const link of candidates) {
    if (places.get(link.id)?.exists) continue;
    const known = pathsByLink.get(link.id);
    if (!known) continue;
    let shared = 0;
    for (const path of known) if (scanned.has(path)) shared += 1;
    const qualifies = 2 * shared > scanned.size && 2 * shared > known.size;
    if (qualifies && (best === null || shared > best.shared)) best = { link, shared };
  }
  return best?.link ?? null;
}

/**
 * Applies batches of the operations `change` makes for records, at most BATCH_SIZE records a batch,
 * each one stamp and one change-log file, until none is left: each batch takes the records `pick`
 * finds at the start of its turn, leaving out those of the batches before. Answers how many records
 * were changed.
 */
async function changeInTurns(
  store: Pick<LibraryStore, 'apply'>,
  pick: () => StoreRecord[],
  change: (record: StoreRecord) => Operation,
): Promise<number> {
  const done = new Set<string>();
  let applied: StoreRecord[];
  do {
    applied = await store.apply(() => {
      const batch = pick()
        .filter((record) => !done.has(record.id))
        .slice(0, BATCH_SIZE);
      for (const record of batch) done.add(record.id);
      return batch.map(change);
    });
  } while (applied.length > 0);
  return done.size;
}

/**
 * Takes a link away: its live models go to Recently Deleted and all its deleted models are purged,
 * so none of them waits there; models copied in from a watched folder are not the link's and stay.
 * Answers how many live models left.
 */
export async function removeLink(
  store: Pick<LibraryStore, 'records' | 'deletedRecords' | 'apply' | 'setDeleted'>,
  link: Pick<LinkView, 'id'>,
  now = Date.now(),
): Promise<number> {
  const ofLink = (records: StoreRecord[]) => records.filter((record) => linkIdOf(record) === link.id);
  const live = await changeInTurns(store, () => ofLink(store.records(ITEM)), (record) => ({ kind: ITEM, id: record.id, deleted: true }));
  const purgedAt = isoTime(now);
  await changeInTurns(store, () => ofLink(store.deletedRecords(ITEM)), (record) => ({ kind: ITEM, id: record.id, changes: { purgedAt } }));
  await store.setDeleted(LINK, link.id, true);
  return live;
}

/** A linked model's SHA-256, computed from its bytes and kept once when it is not known yet. */
export async function fillLinkedHash(
  store: Pick<LibraryStore, 'put' | 'readOnlyReason'>,
  item: Pick<ItemView, 'id' | 'sha256'>,
  bytes: Uint8Array,
): Promise<string> {
  if (item.sha256 !== '') return item.sha256;
  const sha256 = await sha256Hex(bytes);
  if (store.readOnlyReason === null) await store.put(ITEM, item.id, { sha256 });
  return sha256;
}
