// The store's own access to the library folder, which it shuts when the store is closed.

import type { HeldFile, LibraryFiles, ReadBefore, TextWrite } from './files';
import { StoreError } from './layout';

/** The store's own way to the folder: every operation fails once the store is closed. */
export class ClosableFiles implements LibraryFiles {
  constructor(
    private readonly inner: LibraryFiles,
    private readonly isClosed: () => boolean,
    private readonly closedReason: string,
  ) {}

  readText(path: string) {
    return this.open().readText(path);
  }
  writeText(path: string, text: string, replaces?: ReadBefore) {
    return this.open().writeText(path, text, replaces);
  }
  writeTexts(files: TextWrite[]) {
    return this.open().writeTexts(files);
  }
  createText(path: string, text: string) {
    return this.open().createText(path, text);
  }
  list(dir: string) {
    return this.open().list(dir);
  }
  readTexts(dir: string) {
    return this.open().readTexts(dir);
  }
  remove(path: string) {
    return this.open().remove(path);
  }
  readBytes(path: string) {
    return this.open().readBytes(path);
  }
  /** The bytes themselves where the folder cannot hold them. */
  readHeld(path: string): Promise<HeldFile | null> {
    const files = this.open();
    return files.readHeld ? files.readHeld(path) : files.readBytes(path);
  }
  writeBytes(path: string, bytes: Uint8Array) {
    return this.open().writeBytes(path, bytes);
  }

  private open(): LibraryFiles {
    // The folder behind the native commands may already be another library.
    if (this.isClosed()) throw new StoreError(this.closedReason);
    return this.inner;
  }
}
