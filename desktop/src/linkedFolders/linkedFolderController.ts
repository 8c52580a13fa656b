// Keeps the open library's linked and watched folders in step with the disk. Passes over the folders
// run one at a time: when the library opens, when the native side reports a change in a folder, when
// the window gets the focus after a quiet minute, and when asked; a request during a pass waits as
// one queued request. The user's actions on folders run here too, and taking a folder away waits
// for the running pass and goes before a queued one, so no pass writes models of a removed link.

import type { FolderChange, LinkPlace, LinksMember, Release, ScanEntry } from '../platform/types';
import { allLinks, LINK, type LinkMode, type LinkView, removeLink } from '../records/links';
import { isDeleted } from '../store/record';
import type { LibraryStore } from '../store/store';
import { countText } from '../ui/countText';
import { addFolder, folderErrorText, passFailureText } from './addFolder';
import { copyInFolder } from './copyInFolder';
import { forgetHandled, readHandled, saveHandled } from './handledKeys';
import { copyInMessage, reconcileMessage } from './linkMessages';
import { reconcileLink } from './reconcileLink';
import { mergeTwinLink } from './twinLinks';

/** A focus this long after the last pass reads every folder again. */
export const FOCUS_RESCAN_MS = 60_000;
/** Progress is shown for a watched folder with more files than this to copy… */
const COPY_PROGRESS_ABOVE = 20;
/** …and for a linked folder with more changes than this. */
const RECONCILE_PROGRESS_ABOVE = 400;

export type ControllerStore = Pick<
  LibraryStore,
  'readOnlyReason' | 'records' | 'deletedRecords' | 'get' | 'put' | 'apply' | 'setDeleted' | 'noteBlob' | 'addBlob' | 'readBlob'
>;

export interface ControllerPlatform {
  links: LinksMember;
  watchFolders(): Promise<void>;
  onFolderChange(handler: (change: FolderChange) => void): Release;
}

export interface ControllerOptions {
  store: ControllerStore;
  platform: ControllerPlatform;
  /** Takes every text the controller has for the user: results, progress and failures. */
  status: (text: string) => void;
  /** The wall clock for what is written. */
  now?: () => number;
  /** A clock that only goes forward, for the quiet minute before a focus reads again. */
  monotonic?: () => number;
}

/** What is drawn from the controller; a new object whenever any of it changes. */
export interface LinkedFoldersState {
  /** The places of the links on this computer, as last read. */
  places: ReadonlyMap<string, LinkPlace>;
  /** Linked models whose files are only in the cloud now. */
  offline: ReadonlySet<string>;
  /** Linked models whose files are on this computer. */
  onDisk: ReadonlySet<string>;
  /** A pass is running. */
  scanning: boolean;
}

export interface LinkedFolderController extends LinkedFoldersState {
  readonly state: LinkedFoldersState;
  /** The model's file is on this computer now (it was just fetched). */
  markOnDisk: (itemId: string) => void;
  rescan: () => Promise<void>;
  /** Chooses a folder and links it ("link") or watches it ("import"). */
  add: (mode?: LinkMode) => Promise<void>;
  /** Links the folder that the library-folder choice left waiting. */
  adoptPicked: () => Promise<void>;
  /** Chooses where the link's folder is on this computer, then reads it. */
  locate: (link: LinkView) => Promise<void>;
  /** Stops showing a linked folder, or stops watching a watched one. */
  unlink: (link: LinkView) => Promise<void>;
  /** Folds a twin linked folder, not on this computer, into its partner here. */
  mergeInto: (twin: LinkView, partner: LinkView) => Promise<void>;
  /** The window got the focus. */
  windowFocused: () => void;
  /** Calls the listener after every change of `state`; answers how to stop. */
  subscribe: (listener: () => void) => () => void;
  /** Ends every subscription; what is under way reports nothing and runs nothing after it. */
  dispose: () => void;
}

type Request = 'all' | Set<string>;

/** The models of no folder: the one empty set, so that a view sees no change where none was. */
export const NO_MODELS: ReadonlySet<string> = new Set();

/** `next`, or `old` when both hold the same models. */
function keptWhenSame(old: ReadonlySet<string>, next: ReadonlySet<string>): ReadonlySet<string> {
  return next.size === old.size && [...next].every((id) => old.has(id)) ? old : next;
}

/** The JSON text of the places as [id, path, exists] triples: the watchers are rebuilt when it changes. */
const placesText = (places: readonly LinkPlace[]) => JSON.stringify(places.map((place) => [place.id, place.path, place.exists]));

function unlinkText(link: LinkView, removed: number): string {
  return link.mode === 'import'
    ? `${link.name} is no longer watched. The models already copied in stay in the library, and the files are still in the folder.`
    : `${link.name} is no longer shown. ${countText(removed, 'model', 'models')} left the library. The files are still in the folder.`;
}

function mergeIntoText(partner: LinkView, merged: number, removed: number): string {
  const kept = merged > 0 ? ` What was noted about ${countText(merged, 'of them', 'of them')} now belongs to the copy that stays.` : '';
  return `Removed ${countText(removed, 'duplicate', 'duplicates')} of ${partner.name}.${kept} The files are still in the folder.`;
}

/** Makes the controller of one open library and starts it: its first pass reads every folder. */
export function linkedFolderController(options: ControllerOptions): LinkedFolderController {
  const { store, platform, now = Date.now, monotonic = () => performance.now() } = options;
  const { links } = platform;
  let state: LinkedFoldersState = { places: new Map(), offline: NO_MODELS, onDisk: NO_MODELS, scanning: false };
  const listeners = new Set<() => void>();
  let disposed = false;
  let running = false;
  let queued: Request | null = null;
  /** Actions waiting for the running pass: each is handed the turn before a queued pass. */
  const waitingTurns: (() => void)[] = [];
  let lastPlacesText = '';
  let lastPassTime = 0;

  const report = (text: string) => {
    if (!disposed) options.status(text);
  };
  const change = (next: Partial<LinkedFoldersState>) => {
    if (disposed) return;
    state = { ...state, ...next };
    for (const listener of [...listeners]) listener();
  };
  const currentLinks = () => allLinks(store);
  const isLive = (link: LinkView) => {
    const record = store.get(LINK, link.id);
    return record !== undefined && !isDeleted(record);
  };
  const readPlaces = async () => {
    const read = await links.places();
    change({ places: new Map(read.map((place) => [place.id, place])) });
    return read;
  };

  /** Waits until nothing else runs; the caller must `release()` after. */
  async function turn(): Promise<void> {
    if (!running) {
      running = true;
      return;
    }
    await new Promise<void>((resolve) => waitingTurns.push(resolve));
  }

  /** Hands the turn to a waiting action, else runs the queued request once. */
  function release(): void {
    const waiting = waitingTurns.shift();
    if (waiting) {
      waiting();
      return;
    }
    running = false;
    const request = queued;
    queued = null;
    if (disposed || request === null) return;
    void pass(request === 'all' ? null : currentLinks().filter((link) => request.has(link.id)));
  }

  function enqueue(list: readonly LinkView[] | null): void {
    if (list === null || queued === 'all') {
      queued = 'all';
      return;
    }
    queued ??= new Set();
    for (const link of list) queued.add(link.id);
  }

  async function copyIn(link: LinkView, scan: ScanEntry[]): Promise<string | null> {
    const old = await readHandled(link.id);
    const progress = (index: number, count: number) => {
      if (count > COPY_PROGRESS_ABOVE) report(`Copying from ${link.name}: ${index} of ${count} models…`);
    };
    const result = await copyInFolder(store, link, scan, new Set(old), (path) => links.copyIn(store, link.id, path), now(), progress);
    await saveHandled(link.id, old, result.handled);
    return copyInMessage(link, result);
  }

  async function reconcile(link: LinkView, scan: ScanEntry[], gathered: { offline: Set<string>; onDisk: Set<string> }) {
    const progress = (first: number, count: number) => {
      if (count > RECONCILE_PROGRESS_ABOVE) report(`Reading ${link.name}: ${first} of ${count} models…`);
    };
    const result = await reconcileLink(store, link, scan, now(), progress);
    for (const id of result.onlineOnly) gathered.offline.add(id);
    for (const id of result.onDisk) gathered.onDisk.add(id);
    return reconcileMessage(link, result);
  }

  async function runPass(list: readonly LinkView[] | null, given: ScanEntry[] | undefined): Promise<void> {
    const read = await readPlaces();
    if (disposed) return;
    const text = placesText(read);
    if (text !== lastPlacesText) {
      lastPlacesText = text;
      await platform.watchFolders().catch(() => undefined);
    }
    if (store.readOnlyReason !== null) return;
    const targets = list ?? currentLinks();
    const texts: string[] = [];
    const gathered = { offline: new Set<string>(), onDisk: new Set<string>() };
    for (const link of targets) {
      // A link taken away while this pass waited for its turn, or since the list was made, is passed over.
      if (disposed) return;
      if (!isLive(link) || state.places.get(link.id)?.exists !== true) continue;
      try {
        const scan = given !== undefined && targets.length === 1 ? given : await links.scan(link.id);
        const message = link.mode === 'import' ? await copyIn(link, scan) : await reconcile(link, scan, gathered);
        if (message !== null) texts.push(message);
      } catch (failure) {
        texts.push(passFailureText(link, failure));
      }
    }
    if (disposed) return;
    const joined = (old: ReadonlySet<string>, found: Set<string>) => keptWhenSame(old, list === null ? found : new Set([...old, ...found]));
    change({ offline: joined(state.offline, gathered.offline), onDisk: joined(state.onDisk, gathered.onDisk) });
    lastPassTime = monotonic();
    if (texts.length > 0) report(texts.join(' '));
  }

  /** A pass over the links given (all when none), or its request queued while another runs. */
  async function pass(list: readonly LinkView[] | null, scan?: ScanEntry[]): Promise<void> {
    if (!links.available || disposed) return;
    if (running) {
      enqueue(list);
      return;
    }
    running = true;
    change({ scanning: true });
    try {
      await runPass(list, scan);
    } catch (failure) {
      report(folderErrorText(failure));
    } finally {
      change({ scanning: false });
      release();
    }
  }

  /** Runs an action alone: after the running pass, before a queued one. */
  async function alone(action: () => Promise<void>): Promise<void> {
    await turn();
    try {
      if (!disposed) await action();
    } catch (failure) {
      report(folderErrorText(failure));
    } finally {
      release();
    }
  }

  const folderContext = { store, links, status: report, pass: (link: LinkView, scan: ScanEntry[]) => pass([link], scan), now };

  const releaseFolderChange = platform.onFolderChange((folderChange) => {
    const changed = new Set(folderChange.links);
    const list = currentLinks().filter((link) => changed.has(link.id));
    if (list.length > 0) void pass(list);
  });
  void pass(null);

  return {
    get state() {
      return state;
    },
    get places() {
      return state.places;
    },
    get offline() {
      return state.offline;
    },
    get onDisk() {
      return state.onDisk;
    },
    get scanning() {
      return state.scanning;
    },
    markOnDisk(itemId) {
      if (state.onDisk.has(itemId) && !state.offline.has(itemId)) return;
      const offline = new Set(state.offline);
      offline.delete(itemId);
      change({ onDisk: new Set([...state.onDisk, itemId]), offline });
    },
    rescan: () => pass(null),
    add: async (mode = 'link') => {
      if (!disposed) await addFolder(folderContext, mode, (id) => links.choose(id));
    },
    adoptPicked: async () => {
      if (!disposed) await addFolder(folderContext, 'link', (id) => links.adoptPicked(id));
    },
    async locate(link) {
      if (disposed) return;
      try {
        const folder = await links.choose(link.id);
        if (folder !== null) await pass([link]);
      } catch (failure) {
        report(folderErrorText(failure));
      }
    },
    unlink: (link) =>
      alone(async () => {
        const removed = await removeLink(store, link, now());
        await links.forget(link.id);
        if (link.mode === 'import') await forgetHandled(link.id);
        await readPlaces();
        report(unlinkText(link, removed));
      }),
    mergeInto: (twin, partner) =>
      alone(async () => {
        const { merged, removed } = await mergeTwinLink(store, twin, partner, now());
        await links.forget(twin.id);
        await readPlaces();
        report(mergeIntoText(partner, merged, removed));
      }),
    windowFocused() {
      if (monotonic() - lastPassTime > FOCUS_RESCAN_MS) void pass(null);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      releaseFolderChange();
      listeners.clear();
      queued = null;
    },
  };
}
