// The page's access to the files of the library folder: one interface, its path rules, and an
// in-memory implementation for the browser edition and tests (platform/nativeFiles.ts has the
// desktop program's).

export interface ListEntry {
  name: string;
  isDirectory: boolean;
  size: number;
  modifiedMs: number;
}

export interface TextFile {
  name: string;
  text: string;
}

/**
 * The text a write's caller read at its target, or null for no file there. A write given it puts
 * its text in place all the same, and keeps the file it displaced under a free conflicted-copy name
 * when that is not what was read, for the next load to merge; without it a write replaces whatever
 * is there.
 */
export type ReadBefore = string | null;

/**
 * Where a file's bytes wait for one fetch, part by part (`platform/heldBytes.ts` fetches them), so
 * that a worker takes a large file into its own heap instead of the page's.
 */
export interface FileAddress {
  address: string;
}

/** A file's bytes, or the address they wait at. */
export type HeldFile = Uint8Array | FileAddress;

export function isFileAddress(file: HeldFile): file is FileAddress {
  return !ArrayBuffer.isView(file);
}

/** One file of a batch write. */
export interface TextWrite {
  path: string;
  text: string;
  replaces?: ReadBefore;
}

/** Paths are library-relative ("items/abc.json"); every operation checks them first. */
export interface LibraryFiles {
  /** The file's text, or null when it does not exist. */
  readText(path: string): Promise<string | null>;
  writeText(path: string, text: string, replaces?: ReadBefore): Promise<void>;
  /**
   * Writes several files as one batch, each whole or not at all, in the given order: on a failure
   * the files before the failed one may be written, the rest keep what they held.
   */
  writeTexts(files: TextWrite[]): Promise<void>;
  /**
   * Writes a new file in one step, never over another: false when the name is taken, also by a
   * write of another program an instant before.
   */
  createText(path: string, text: string): Promise<boolean>;
  /** The entries directly in a folder, sorted by name; empty for an absent folder. */
  list(dir: string): Promise<ListEntry[]>;
  /** The ".json" files directly in a folder with their texts, sorted by name. */
  readTexts(dir: string): Promise<TextFile[]>;
  /** Removes a file; an absent file is no error. */
  remove(path: string): Promise<void>;
  /** The file's bytes, or null when it does not exist. */
  readBytes(path: string): Promise<Uint8Array | null>;
  /** As `readBytes`, but where the folder can hold them for a worker, the address they wait at. */
  readHeld?(path: string): Promise<HeldFile | null>;
  writeBytes(path: string, bytes: Uint8Array): Promise<void>;
}

const FORBIDDEN_IN_PART = /[\\/:*?"<>|\u0000-\u001f]/;
const MAX_PART_LENGTH = 200;

function isValidPart(part: string): boolean {
  return (
    part.length >= 1 &&
    part.length <= MAX_PART_LENGTH &&
    part !== '.' &&
    part !== '..' &&
    !FORBIDDEN_IN_PART.test(part) &&
    part.trim() === part &&
    !part.endsWith('.')
  );
}

/** Throws unless the path is a library-relative path by the page's rule (the native rule decides). */
export function checkLibraryPath(path: string): void {
  if (path === '' || !path.split('/').every(isValidPart)) {
    throw new Error(`not a path inside the library: ${path}`);
  }
}

export function blobPath(sha256: string, extension: string): string {
  return `blobs/${sha256}.${extension}`;
}

export function thumbPath(sha256: string): string {
  return `thumbs/${sha256}.jpg`;
}

/** The text after the last ".", lower-cased; empty without a "." after the first character. */
export function fileExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
}

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** A path without the extension of its last part, and that extension with its dot ("" for none). */
export function stemAndExtension(path: string): [string, string] {
  const dot = path.lastIndexOf('.');
  return dot > path.lastIndexOf('/') + 1 ? [path.slice(0, dot), path.slice(dot)] : [path, ''];
}

/** The name a displaced file is kept under: "<stem> (conflicted copy)<ext>", then "(conflicted copy 2)"… */
export function conflictedCopyPath(path: string, number: number): string {
  const [stem, extension] = stemAndExtension(path);
  return `${stem} (conflicted copy${number > 1 ? ` ${number}` : ''})${extension}`;
}

function compareCodeUnits(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Keeps the library in memory; nothing outlives the page. */
export class MemoryFiles implements LibraryFiles {
  readonly files = new Map<string, Uint8Array>();
  readonly modified = new Map<string, number>();
  private clock = 1;

  async readText(path: string): Promise<string | null> {
    checkLibraryPath(path);
    const bytes = this.files.get(path);
    return bytes === undefined ? null : new TextDecoder().decode(bytes);
  }

  async writeText(path: string, text: string, replaces?: ReadBefore): Promise<void> {
    checkLibraryPath(path);
    this.place({ path, text, replaces });
  }

  async writeTexts(files: TextWrite[]): Promise<void> {
    for (const file of files) checkLibraryPath(file.path);
    for (const file of files) this.place(file);
  }

  async createText(path: string, text: string): Promise<boolean> {
    checkLibraryPath(path);
    if (this.files.has(path)) return false;
    this.store(path, new TextEncoder().encode(text));
    return true;
  }

  async list(dir: string): Promise<ListEntry[]> {
    checkLibraryPath(dir);
    const prefix = `${dir}/`;
    const entries = new Map<string, ListEntry>();
    for (const [path, bytes] of this.files) {
      if (!path.startsWith(prefix)) continue;
      const rest = path.slice(prefix.length);
      const slash = rest.indexOf('/');
      if (slash < 0) {
        entries.set(rest, { name: rest, isDirectory: false, size: bytes.length, modifiedMs: this.modified.get(path) ?? 0 });
      } else {
        const name = rest.slice(0, slash);
        entries.set(name, { name, isDirectory: true, size: 0, modifiedMs: 0 });
      }
    }
    return [...entries.values()].sort((a, b) => compareCodeUnits(a.name, b.name));
  }

  async readTexts(dir: string): Promise<TextFile[]> {
    const entries = await this.list(dir);
    const jsonFiles = entries.filter((entry) => !entry.isDirectory && entry.name.endsWith('.json'));
    return Promise.all(
      jsonFiles.map(async (entry) => ({ name: entry.name, text: (await this.readText(`${dir}/${entry.name}`)) ?? '' })),
    );
  }

  async remove(path: string): Promise<void> {
    checkLibraryPath(path);
    this.files.delete(path);
    this.modified.delete(path);
  }

  async readBytes(path: string): Promise<Uint8Array | null> {
    checkLibraryPath(path);
    const bytes = this.files.get(path);
    return bytes === undefined ? null : bytes.slice();
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    checkLibraryPath(path);
    this.store(path, bytes.slice());
  }

  /** Puts the file in place, and keeps a file it displaced that is not the one read under a free conflicted-copy name. */
  private place({ path, text, replaces }: TextWrite): void {
    const before = this.files.get(path);
    this.store(path, new TextEncoder().encode(text));
    if (before !== undefined && replaces !== undefined && new TextDecoder().decode(before) !== replaces) {
      this.store(this.freeCopyPath(path), before);
    }
  }

  private freeCopyPath(path: string): string {
    let number = 1;
    while (this.files.has(conflictedCopyPath(path, number))) number += 1;
    return conflictedCopyPath(path, number);
  }

  private store(path: string, bytes: Uint8Array): void {
    this.files.set(path, bytes);
    this.modified.set(path, this.clock);
    this.clock += 1;
  }
}
