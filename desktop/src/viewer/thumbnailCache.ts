// The open library's model pictures: a stored `thumbs/<sha256>.jpg` when the library folder has one,
// else drawn one at a time, in the order asked, and stored for every computer that shares the folder.
// The measurements that drawing finds are saved a store batch at a time.

import type { Thumbnails } from '../library/thumbnails';
import { ONLINE_ONLY, type ModelReader } from '../platform/types';
import { ITEM, type ItemView } from '../records/itemView';
import { measurementsChange } from '../records/items';
import { fillLinkedHash } from '../records/links';
import { type HeldFile, thumbPath } from '../store/files';
import type { LibraryStore, Operation } from '../store/store';
import { failureText } from '../ui/failureText';
import { noteStep } from '../ui/timeline';
import { canDrawKind, type LoadedModel, loadModelGeometry } from './modelGeometry';
import { renderThumbnail } from './renderThumbnail';
import { isStepKind } from './stepReader';

const STEP_LIMIT = 40 * 1024 * 1024;
/** The timeline's name of one drawing, from reading the file to its picture stored. */
const DRAWING_STEP = 'thumbnail: drawing';
const FILE_LIMIT = 150 * 1024 * 1024;
/**
 * Larger models come to the loader as the address of their bytes, so that their buffer is made in
 * the model worker; up to a raw answer's first part (4 MiB) the page takes the bytes faster.
 */
const HELD_ABOVE = 4 * 1024 * 1024;
/** Measurements of drawings still queued are saved together, at most this long after the first of them… */
const MEASUREMENTS_WAIT_MS = 1000;
/** …or once this many wait. */
const MEASUREMENTS_PER_BATCH = 20;

/** The open library's readers and readability test, read afresh at each use. */
export interface ThumbnailSource {
  readModel: ModelReader;
  /** Where given, read instead of `readModel` for a large model whose bytes need no hashing here. */
  readHeldModel?: (item: ItemView) => Promise<HeldFile | null>;
  mayRead: (item: ItemView) => boolean;
}

export interface ThumbnailCacheOptions {
  store: Pick<LibraryStore, 'fs' | 'readOnlyReason' | 'records' | 'apply' | 'put'>;
  source: () => ThumbnailSource;
  load?: (file: HeldFile, ext: string) => Promise<LoadedModel>;
  /** Waits with `nextTurn` between the parts of its work. */
  render?: (geometry: LoadedModel['geometry'], nextTurn: () => Promise<void>) => Promise<Uint8Array>;
  /** Waits before each drawing and each part of it, so the window draws its frame first. */
  nextTurn?: () => Promise<void>;
}

/** After the next frame, in a task of its own. */
function afterFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function tooLarge(item: ItemView): boolean {
  return item.byteCount > (isStepKind(item.ext.toLowerCase()) ? STEP_LIMIT : FILE_LIMIT);
}

/** Changes saved as one store batch; each `add` settles as its batch is saved. */
class ChangeBatch {
  private operations: Operation[] = [];
  private saved: { promise: Promise<void>; settle: (saving: Promise<unknown>) => void } | null = null;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly store: Pick<LibraryStore, 'apply'>) {}

  /** Saves the batch at once with `now`, else when it is full or has waited long enough. */
  add(operation: Operation, now: boolean): Promise<void> {
    if (this.saved === null) {
      let settle!: (saving: Promise<unknown>) => void;
      const promise = new Promise<void>((resolve, reject) => {
        settle = (saving) => void saving.then(() => resolve(), reject);
      });
      this.saved = { promise, settle };
      this.timer = setTimeout(() => this.save(), MEASUREMENTS_WAIT_MS);
    }
    const { promise } = this.saved;
    this.operations.push(operation);
    if (now || this.operations.length >= MEASUREMENTS_PER_BATCH) this.save();
    return promise;
  }

  /** Saves nothing of what waits; each waiting `add` settles without it. */
  drop(): void {
    clearTimeout(this.timer);
    this.saved?.settle(Promise.resolve());
    this.saved = null;
    this.operations = [];
  }

  private save(): void {
    clearTimeout(this.timer);
    const [saved, operations] = [this.saved, this.operations];
    this.saved = null;
    this.operations = [];
    saved?.settle(this.store.apply(operations));
  }
}

export class ThumbnailCache implements Thumbnails {
  generation = 0;
  private readonly urls = new Map<string, Promise<string | null>>();
  private readonly notHere = new Set<string>();
  private readonly missing = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private readonly handedOut = new Set<string>();
  private queue: Promise<unknown> = Promise.resolve();
  /** Drawings asked for and not started. */
  private waiting = 0;
  private readonly measurements: ChangeBatch;
  private disposed = false;
  private readonly load: NonNullable<ThumbnailCacheOptions['load']>;
  private readonly render: NonNullable<ThumbnailCacheOptions['render']>;
  private readonly nextTurn: () => Promise<void>;

  constructor(private readonly options: ThumbnailCacheOptions) {
    this.load = options.load ?? loadModelGeometry;
    this.render = options.render ?? renderThumbnail;
    this.nextTurn = options.nextTurn ?? afterFrame;
    this.measurements = new ChangeBatch(options.store);
  }

  url(item: ItemView): Promise<string | null> {
    const key = item.sha256 !== '' ? item.sha256 : item.id;
    const known = this.urls.get(key);
    if (known) return known;
    const answer = this.resolve(item, key).then((url) => {
      if (url === null && this.mayTryAgain(item, key) && this.urls.get(key) === answer) this.urls.delete(key);
      return url;
    });
    this.urls.set(key, answer);
    return answer;
  }

  retryMissing(): void {
    if (this.missing.size === 0) return;
    this.missing.clear();
    this.generation += 1;
    for (const listener of [...this.listeners]) listener();
  }

  onRetry(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  dispose(): void {
    this.disposed = true;
    this.measurements.drop();
    for (const url of this.handedOut) URL.revokeObjectURL(url);
    this.handedOut.clear();
    this.urls.clear();
  }

  private mayTryAgain(item: ItemView, key: string): boolean {
    const offline = this.notHere.delete(key);
    return offline || this.missing.has(key) || !this.options.source().mayRead(item);
  }

  private async resolve(item: ItemView, key: string): Promise<string | null> {
    if (item.sha256 !== '') {
      const stored = await this.options.store.fs.readBytes(thumbPath(item.sha256)).catch(() => null);
      if (stored !== null) return this.urlOf(stored);
    }
    if (!canDrawKind(item.ext.toLowerCase()) || tooLarge(item) || !this.options.source().mayRead(item)) return null;
    this.waiting += 1;
    const drawn = this.queue.then(() => {
      this.waiting -= 1;
      return this.drawInTurn(item, key);
    });
    this.queue = drawn;
    return (await drawn).shown;
  }

  /** Never fails, so the queue goes on; the next drawing starts while `shown` waits for the save of the measurements. */
  private async drawInTurn(item: ItemView, key: string): Promise<{ shown: Promise<string | null> }> {
    const none = { shown: Promise.resolve(null) };
    if (this.disposed) return none;
    await this.nextTurn();
    if (this.disposed || !this.options.source().mayRead(item)) return none;
    const start = performance.now();
    try {
      const drawn = await this.draw(item, key);
      return drawn === null ? none : { shown: drawn.saved.then((jpeg) => this.urlOf(jpeg), () => null) };
    } catch (error) {
      if (failureText(error, '') === ONLINE_ONLY) this.notHere.add(key);
      return none;
    } finally {
      noteStep(DRAWING_STEP, start);
    }
  }

  /** `saved`: the picture, once its measurements are saved too. */
  private async draw(item: ItemView, key: string): Promise<{ saved: Promise<Uint8Array> } | null> {
    const { store } = this.options;
    const writable = store.readOnlyReason === null;
    const source = this.options.source();
    // A model without a hash keeps its bytes to hash afterwards; a large other may come as their address.
    const bytes = writable && item.sha256 === '' ? await source.readModel(item) : undefined;
    const held = bytes === undefined && item.byteCount > HELD_ABOVE ? source.readHeldModel : undefined;
    const file = bytes !== undefined ? bytes : held ? await held(item) : await source.readModel(item);
    if (file === null) {
      this.missing.add(key);
      return null;
    }
    // The loader takes the bytes it is given.
    const loaded = await this.load(bytes ? bytes.slice() : file, item.ext);
    try {
      const jpeg = await this.render(loaded.geometry, this.nextTurn);
      if (this.disposed) return null;
      if (!writable) return { saved: Promise.resolve(jpeg) };
      const sha256 = bytes ? await fillLinkedHash(store, item, bytes) : item.sha256;
      if (this.disposed) return null;
      await store.fs.writeBytes(thumbPath(sha256), jpeg);
      if (this.disposed) return null;
      const changes = measurementsChange(item, loaded.measurements);
      if (changes === null) return { saved: Promise.resolve(jpeg) };
      // Saved with those of the drawings queued behind it, in one store batch.
      return { saved: this.measurements.add({ kind: ITEM, id: item.id, changes }, this.waiting === 0).then(() => jpeg) };
    } finally {
      loaded.geometry.dispose();
    }
  }

  private urlOf(jpeg: Uint8Array): string | null {
    if (this.disposed) return null;
    const url = URL.createObjectURL(new Blob([jpeg as Uint8Array<ArrayBuffer>], { type: 'image/jpeg' }));
    this.handedOut.add(url);
    return url;
  }
}
