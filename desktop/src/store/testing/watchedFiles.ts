// A file access for tests that records every write and removal, can make chosen ones fail, can make
// files unreadable, and lets a test act at a chosen moment inside the store's work.

import type { LibraryFiles, ListEntry, ReadBefore, TextFile, TextWrite } from '../files';

export type FileChange = { op: 'write' | 'remove'; path: string };
export type FileOperation =
  | 'readText'
  | 'writeText'
  | 'writeTexts'
  | 'createText'
  | 'list'
  | 'readTexts'
  | 'remove'
  | 'readBytes'
  | 'writeBytes';

export const DISK_FULL = 'The disk is full. Free some space and try again.';
export const UNREADABLE = 'Permission denied (os error 13)';

export class WatchedFiles implements LibraryFiles {
  readonly changes: FileChange[] = [];
  /** Fails a write or removal for which this answers true, with the disk's kind of text. */
  failWhen: ((change: FileChange) => boolean) | undefined;
  /** Files that cannot be read now: `readTexts` gives "" for them, the way the native layer does, and `readText` fails. */
  unreadable: ((path: string) => boolean) | undefined;
  /** Runs before a write or removal is carried out. */
  beforeChange: ((change: FileChange) => Promise<void> | void) | undefined;
  /** Runs after an operation was carried out, before its answer reaches the caller. */
  after: ((operation: FileOperation, path: string) => Promise<void> | void) | undefined;

  constructor(readonly inner: LibraryFiles) {}

  async readText(path: string): Promise<string | null> {
    if (this.unreadable?.(path)) throw new Error(UNREADABLE);
    const text = await this.inner.readText(path);
    await this.after?.('readText', path);
    return text;
  }

  async writeText(path: string, text: string, replaces?: ReadBefore): Promise<void> {
    await this.change({ op: 'write', path });
    await this.inner.writeText(path, text, replaces);
    await this.after?.('writeText', path);
  }

  /** Each file is one change; one that fails leaves the files before it written, as a failed rename does. */
  async writeTexts(files: TextWrite[]): Promise<void> {
    for (const [at, file] of files.entries()) {
      try {
        await this.change({ op: 'write', path: file.path });
      } catch (error) {
        await this.inner.writeTexts(files.slice(0, at));
        throw error;
      }
    }
    await this.inner.writeTexts(files);
    await this.after?.('writeTexts', files[0]?.path ?? '');
  }

  async createText(path: string, text: string): Promise<boolean> {
    await this.change({ op: 'write', path });
    const created = await this.inner.createText(path, text);
    await this.after?.('createText', path);
    return created;
  }

  async list(dir: string): Promise<ListEntry[]> {
    const entries = await this.inner.list(dir);
    await this.after?.('list', dir);
    return entries;
  }

  async readTexts(dir: string): Promise<TextFile[]> {
    const files = await this.inner.readTexts(dir);
    await this.after?.('readTexts', dir);
    return files.map((file) => (this.unreadable?.(`${dir}/${file.name}`) ? { name: file.name, text: '' } : file));
  }

  async remove(path: string): Promise<void> {
    await this.change({ op: 'remove', path });
    await this.inner.remove(path);
    await this.after?.('remove', path);
  }

  async readBytes(path: string): Promise<Uint8Array | null> {
    if (this.unreadable?.(path)) throw new Error(UNREADABLE);
    const bytes = await this.inner.readBytes(path);
    await this.after?.('readBytes', path);
    return bytes;
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    await this.change({ op: 'write', path });
    await this.inner.writeBytes(path, bytes);
    await this.after?.('writeBytes', path);
  }

  paths(op: FileChange['op']): string[] {
    return this.changes.filter((change) => change.op === op).map((change) => change.path);
  }

  private async change(change: FileChange): Promise<void> {
    await this.beforeChange?.(change);
    if (this.failWhen?.(change)) throw new Error(DISK_FULL);
    this.changes.push(change);
  }
}
