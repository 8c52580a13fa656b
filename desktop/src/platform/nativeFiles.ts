// The library folder's files in the desktop program: each operation is a native library command.

import { checkLibraryPath, type HeldFile, sha256Hex, type LibraryFiles, type ListEntry, type ReadBefore, type TextFile, type TextWrite } from '../store/files';
import { invoke, invokeHeld } from './shell';

const VISIBLE_ASCII = /^[\x20-\x7e]+$/;
/** The native answer of an exclusive write whose name is taken. */
const NAME_TAKEN = 'exists';

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The native commands' `expect`: the SHA-256 of the text read, null for no file, absent to replace any. */
async function expected(replaces: ReadBefore | undefined): Promise<{ expect?: string | null }> {
  if (replaces === undefined) return {};
  return { expect: replaces === null ? null : await sha256Hex(new TextEncoder().encode(replaces)) };
}

/**
 * The files of the native text pack: a first line holding the JSON list of [name, length of the
 * text in UTF-16 code units], then the texts in UTF-8, one after another. One raw answer decoded
 * at once is several times faster than JSON that escapes every text.
 */
export function unpackTexts(pack: Uint8Array): TextFile[] {
  const all = new TextDecoder().decode(pack);
  const end = all.indexOf('\n');
  const lengths = JSON.parse(all.slice(0, end)) as [string, number][];
  let at = end + 1;
  return lengths.map(([name, length]) => {
    const text = all.slice(at, at + length);
    at += length;
    return { name, text };
  });
}

/** Forwards each operation to the native library commands of the desktop program. */
export class NativeFiles implements LibraryFiles {
  /** `call` reaches the program; tests that drive two programs give each its own, and `callHeld` beside it. */
  constructor(
    private readonly call: typeof invoke = invoke,
    private readonly callHeld: typeof invokeHeld = invokeHeld,
  ) {}

  async readText(path: string): Promise<string | null> {
    checkLibraryPath(path);
    return this.call<string | null>('library_read_text', { path });
  }

  async writeText(path: string, text: string, replaces?: ReadBefore): Promise<void> {
    checkLibraryPath(path);
    await this.call<null>('library_write_text', { path, text, ...(await expected(replaces)) });
  }

  async writeTexts(files: TextWrite[]): Promise<void> {
    for (const file of files) checkLibraryPath(file.path);
    const written = await Promise.all(files.map(async ({ path, text, replaces }) => ({ path, text, ...(await expected(replaces)) })));
    await this.call<null>('library_write_texts', { files: written });
  }

  async createText(path: string, text: string): Promise<boolean> {
    checkLibraryPath(path);
    try {
      await this.call<null>('library_write_text', { path, text, exclusive: true });
      return true;
    } catch (error) {
      if (errorText(error) === NAME_TAKEN) return false;
      throw error;
    }
  }

  async list(dir: string): Promise<ListEntry[]> {
    checkLibraryPath(dir);
    return this.call<ListEntry[]>('library_list', { dir });
  }

  async readTexts(dir: string): Promise<TextFile[]> {
    checkLibraryPath(dir);
    return unpackTexts(await this.call<Uint8Array>('library_text_pack', { dir }));
  }

  async remove(path: string): Promise<void> {
    checkLibraryPath(path);
    await this.call<null>('library_remove', { path });
  }

  readBytes(path: string): Promise<Uint8Array | null> {
    // The bridge answers bytes in a buffer of their own.
    return this.readFile(path, () => this.call<Uint8Array>('library_read_bytes', { path }));
  }

  readHeld(path: string): Promise<HeldFile | null> {
    return this.readFile(path, () => this.callHeld('library_read_bytes', { path }));
  }

  private async readFile<T>(path: string, read: () => Promise<T>): Promise<T | null> {
    checkLibraryPath(path);
    try {
      return await read();
    } catch (error) {
      if (errorText(error) === 'missing') return null;
      throw error;
    }
  }

  async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
    checkLibraryPath(path);
    if (!VISIBLE_ASCII.test(path)) throw new Error(`not a binary file path: ${path}`);
    await this.call<null>('library_write_bytes', bytes, { 'x-path': path });
  }
}
