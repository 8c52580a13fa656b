// A file access for tests that records every write and removal and can make chosen ones fail.

import type { LibraryFiles, ListEntry, TextFile } from '../files';

export type FileChange = { op: 'write' | 'remove'; path: string };

export class WatchedFiles implements LibraryFiles {
  readonly changes: FileChange[] = [];
  /** Fails a write or removal for which this answers true, with the disk's kind of text. */
  failWhen: ((change: FileChange) => boolean) | undefined;
  /** Runs after every readTexts, before its answer reaches the caller. */
  afterReadTexts: ((dir: string) => Promise<void>) | undefined;

  constructor(readonly inner: LibraryFiles) {}

  readText(path: string): Promise<string | null> {
    return this.inner.readText(path);
  }

  async writeText(path: string, text: string): Promise<void> {
    this.note({ op: 'write', path });
    await this.inner.writeText(path, text);
  }

  async createText(path: string, text: string): Promise<boolean> {
    this.note({ op: 'write', path });
    return this.inner.createText(path, text);
  }

  list(dir: string): Promise<ListEntry[]> {
    return this.inner.list(dir);
  }

  async readTexts(dir: string): Promise<TextFile[]> {
    const files = await this.inner.readTexts(dir);
    await this.afterReadTexts?.(dir);
    return files;
  }

  async remove(path: string): Promise<void> {
    this.note({ op: 'remove', path });
    await this.inner.remove(path);
  }

  readBytes(path: string): Promise<Uint8Array | null> {
    return this.inner.readBytes(path);
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    this.note({ op: 'write', path });
    await this.inner.writeBytes(path, bytes);
  }

  paths(op: FileChange['op']): string[] {
    return this.changes.filter((change) => change.op === op).map((change) => change.path);
  }

  private note(change: FileChange): void {
    if (this.failWhen?.(change)) throw new Error('The disk is full. Free some space and try again.');
    this.changes.push(change);
  }
}
