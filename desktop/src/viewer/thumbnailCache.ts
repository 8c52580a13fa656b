// The open library's model pictures: a stored `thumbs/<sha256>.jpg` when the library folder has one,
// else drawn one at a time, in the order asked, and stored for every computer that shares the folder.

import type { Thumbnails } from '../library/thumbnails';
import { ONLINE_ONLY, type ModelReader } from '../platform/types';
import type { ItemView } from '../records/itemView';
import { noteMeasurements } from '../records/items';
import { fillLinkedHash } from '../records/links';
import { thumbPath } from '../store/files';
import type { LibraryStore } from '../store/store';
import { failureText } from '../ui/failureText';
import { noteStep } from '../ui/timeline';
import { canDrawKind, type LoadedModel, loadModelGeometry } from './modelGeometry';
import { renderThumbnail } from './renderThumbnail';
import { isStepKind } from './stepReader';

const STEP_LIMIT = 40 * 1024 * 1024;
/** The timeline's name of one drawing, from reading the file to its picture's address. */
const DRAWING_STEP = 'thumbnail: drawing';
const FILE_LIMIT = 150 * 1024 * 1024;

/** The open library's reader and readability test, read afresh at each use. */
export interface ThumbnailSource {
  readModel: ModelReader;
  mayRead: (item: ItemView) => boolean;
}

export interface ThumbnailCacheOptions {
  store: Pick<LibraryStore, 'fs' | 'readOnlyReason' | 'records' | 'apply' | 'put'>;
  source: () => ThumbnailSource;
  load?: (bytes: Uint8Array, ext: string) => Promise<LoadedModel>;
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

export class ThumbnailCache implements Thumbnails {
  generation = 0;
  private readonly urls = new Map<string, Promise<string | null>>();
  private readonly notHere = new Set<string>();
  private readonly missing = new Set<string>();
  private readonly listeners = new Set<() => void>();
  private readonly handedOut = new Set<string>();
  private queue: Promise<unknown> = Promise.resolve();
  private disposed = false;
  private readonly load: NonNullable<ThumbnailCacheOptions['load']>;
  private readonly render: NonNullable<ThumbnailCacheOptions['render']>;
  private readonly nextTurn: () => Promise<void>;

  constructor(private readonly options: ThumbnailCacheOptions) {
    this.load = options.load ?? loadModelGeometry;
    this.render = options.render ?? renderThumbnail;
    this.nextTurn = options.nextTurn ?? afterFrame;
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
    const drawing = this.queue.then(() => this.drawInTurn(item, key));
    this.queue = drawing;
    return drawing;
  }

  /** Never fails, so the queue goes on. */
  private async drawInTurn(item: ItemView, key: string): Promise<string | null> {
    if (this.disposed) return null;
    await this.nextTurn();
    if (this.disposed || !this.options.source().mayRead(item)) return null;
    const start = performance.now();
    try {
      return await this.draw(item, key);
    } catch (error) {
      if (failureText(error, '') === ONLINE_ONLY) this.notHere.add(key);
      return null;
    } finally {
      noteStep(DRAWING_STEP, start);
    }
  }

  private async draw(item: ItemView, key: string): Promise<string | null> {
    const { store } = this.options;
    const bytes = await this.options.source().readModel(item);
    if (bytes === null) {
      this.missing.add(key);
      return null;
    }
    const writable = store.readOnlyReason === null;
    // The loader takes the bytes it is given; a model without a hash keeps them to hash afterwards.
    const loaded = await this.load(writable && item.sha256 === '' ? bytes.slice() : bytes, item.ext);
    try {
      const jpeg = await this.render(loaded.geometry, this.nextTurn);
      if (this.disposed) return null;
      if (writable) {
        const sha256 = await fillLinkedHash(store, item, bytes);
        if (this.disposed) return null;
        await store.fs.writeBytes(thumbPath(sha256), jpeg);
        if (this.disposed) return null;
        await noteMeasurements(store, item, loaded.measurements);
      }
      return this.urlOf(jpeg);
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
