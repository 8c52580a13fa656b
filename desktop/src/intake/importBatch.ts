// The store's work of one import, gathered: what the files of an import do to the items goes into
// one batch of the library store, due once it holds `files` files or `ms` after its first file,
// whichever comes first, and written once the batch before it is. Each batch redraws the library's
// views, so an import writes about one a second; while the store is slow to write one, the files
// that come meanwhile join the next, so copying goes on until `files` files wait. The import knows
// the items as its batches will write them, so every file sees the ones before it as if each had
// been written on its own. A batch planned while the one before it was written fails with it; after
// a failure no batch is planned ahead any more.

import { duplicateOf, newItemFields, slicedFileChange, withFoundFolder } from '../records/items';
import { allItems, isGcodeName, ITEM, itemView, modelForGcode, type ItemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import { cleanFolderPath } from '../store/folderPath';
import type { BlobRecord, LibraryStore, Operation } from '../store/store';

export interface BatchPace {
  files: number;
  ms: number;
}

export const IMPORT_BATCH: BatchPace = { files: 1000, ms: 1000 };

/** What the import knows of an item: as stored, or as its batch will write it. */
type Candidate = Pick<ItemView, 'id' | 'sha256' | 'linkID' | 'folderPaths' | 'originalFilename' | 'displayName'>;

export type Outcome = 'added' | 'attached' | 'alreadyThere';

/** What one file did, told once its batch is written (or failed). */
export interface Planned {
  file: number;
  outcome: Outcome;
}

type BatchStore = Pick<LibraryStore, 'records' | 'apply' | 'subscribe'>;
type Written = (planned: Planned[], failure?: unknown) => void;

/** Whether a batch was written; a failed one carries why. */
type Settled = { ok: true } | { ok: false; failure: unknown };

export class ImportBatch {
  private operations = new Map<string, Record<string, Json>>();
  private planned: Planned[] = [];
  /** The new items of the batch being planned. */
  private made = new Set<string>();
  /** Items this import changed, as its batches write them (until one of those fails). */
  private views = new Map<string, Candidate>();
  /** New items of this import so far, written or not, in the order added. */
  private addedNow: Candidate[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** The batch being planned is full, or its time has come: it is written once the one before it is. */
  private due = false;
  /** How the last batch handed to the store ended, and how many are still being written. */
  private last: Promise<Settled> = Promise.resolve({ ok: true });
  private unsettled = 0;
  private plannedOnUnsettled = false;
  private failedOnce = false;
  private settledOne: (() => void) | undefined;
  /** The stored items by SHA-256 (the first of each), made again after the store changed. */
  private stored: Map<string, ItemView> | undefined;
  private readonly leave: () => void;

  constructor(
    private readonly store: BatchStore,
    private readonly written: Written,
    private readonly now: () => number,
    private readonly pace: BatchPace = IMPORT_BATCH,
  ) {
    this.leave = store.subscribe(() => {
      this.stored = undefined;
    });
  }

  /** Waits while a full batch waits for the one before it (after a failure, while any is written). */
  async ready(): Promise<void> {
    while (this.unsettled > 0 && (this.failedOnce || this.planned.length >= this.pace.files)) {
      await new Promise<void>((resolve) => (this.settledOne = resolve));
    }
  }

  /**
   * Plans what the file does: a G-code file joins the model of the same name when there is one;
   * any other file becomes a new item, or adds its folder to the item that already holds its bytes.
   */
  add(file: number, name: string, blob: BlobRecord, folder: string | undefined): void {
    const model = isGcodeName(name) ? modelForGcode(name, [...this.addedNow, ...allItems(this.store)]) : null;
    if (model) {
      this.change(model, slicedFileChange(blob, this.now()));
      this.plan(file, 'attached');
      return;
    }
    const cleanFolder = folder === undefined ? null : cleanFolderPath(folder);
    const duplicate = this.duplicate(blob.sha256);
    if (duplicate) {
      const folderPaths = withFoundFolder(duplicate.folderPaths, cleanFolder);
      if (folderPaths !== null) this.change(duplicate, { folderPaths });
      this.plan(file, 'alreadyThere');
      return;
    }
    const fields = newItemFields(blob, this.now(), cleanFolder);
    const item: Candidate = {
      id: crypto.randomUUID(),
      sha256: blob.sha256,
      linkID: null,
      folderPaths: fields.folderPaths as string[],
      originalFilename: fields.originalFilename as string,
      displayName: fields.displayName as string,
    };
    this.addedNow.push(item);
    this.made.add(item.id);
    this.change(item, fields);
    this.plan(file, 'added');
  }

  /** Writes what is planned and waits until every batch is written. */
  async finish(): Promise<void> {
    this.write();
    await this.last;
    this.leave();
  }

  private duplicate(sha256: string): Candidate | undefined {
    if (!this.stored) {
      this.stored = new Map();
      for (const item of this.store.records(ITEM).map(itemView)) {
        if (item.linkID === null && !this.stored.has(item.sha256)) this.stored.set(item.sha256, item);
      }
    }
    const stored = this.stored.get(sha256);
    if (stored) return this.views.get(stored.id) ?? stored;
    return duplicateOf(this.addedNow, sha256);
  }

  private change(item: Candidate, changes: Record<string, Json>): void {
    this.operations.set(item.id, { ...this.operations.get(item.id), ...changes });
    const now = { ...item, ...(changes.folderPaths ? { folderPaths: changes.folderPaths as string[] } : {}) };
    this.views.set(item.id, now);
    const added = this.addedNow.findIndex((candidate) => candidate.id === item.id);
    if (added >= 0) this.addedNow[added] = now;
  }

  private plan(file: number, outcome: Outcome): void {
    this.planned.push({ file, outcome });
    if (this.planned.length === 1) {
      this.plannedOnUnsettled = this.unsettled > 0;
      this.timer = setTimeout(() => this.fallDue(), this.pace.ms);
    }
    if (this.planned.length >= this.pace.files) this.fallDue();
  }

  private fallDue(): void {
    this.due = true;
    if (this.unsettled === 0) this.write();
  }

  private write(): void {
    clearTimeout(this.timer);
    this.due = false;
    if (this.planned.length === 0) return;
    const planned = this.planned;
    const changes = this.operations;
    const onUnsettled = this.plannedOnUnsettled;
    const made = this.made;
    const operations = [...changes].map(([id, fields]): Operation => ({ kind: ITEM, id, changes: fields, newId: made.has(id) }));
    this.planned = [];
    this.made = new Set();
    this.operations = new Map();
    this.unsettled += 1;
    this.last = this.last.then(async (before) => {
      const settled = await this.apply(operations, made, onUnsettled && !before.ok ? before : undefined);
      this.written(planned, settled.ok ? undefined : settled.failure);
      this.unsettled -= 1;
      this.settledOne?.();
      if (this.due) this.write();
      return settled;
    });
  }

  /** Writes one batch, unless it was planned on one that failed; a failed batch's items are forgotten. */
  private async apply(operations: Operation[], made: Set<string>, failedBefore: Settled | undefined): Promise<Settled> {
    let settled: Settled = failedBefore ?? { ok: true };
    if (!failedBefore) {
      try {
        await this.store.apply(operations);
      } catch (failure) {
        settled = { ok: false, failure };
      }
    }
    if (!settled.ok) {
      this.failedOnce = true;
      for (const { id } of operations) this.views.delete(id);
      this.addedNow = this.addedNow.filter((item) => !made.has(item.id));
    }
    return settled;
  }
}
