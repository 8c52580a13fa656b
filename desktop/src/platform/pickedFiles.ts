// Helpers both editions share for the records of handed-over files and models.

import { cleanFolderPath } from '../store/folderPath';
import { isModelName } from '../store/modelNames';
import type { BrowserPickedFile, ModelItem, ModelRef, NativePickedFile, PickedFile } from './types';

export function isBrowserFile(file: PickedFile): file is BrowserPickedFile {
  return 'file' in file;
}

/** A native picked file as the page keeps it: its folder cleaned, or left out when nothing is left. */
export function toPickedFile(file: NativePickedFile): NativePickedFile {
  const folder = file.folder === undefined ? null : cleanFolderPath(file.folder);
  return folder === null ? { name: file.name, source: file.source } : { name: file.name, source: file.source, folder };
}

export function splitModelFiles(files: PickedFile[]): { accepted: PickedFile[]; refused: PickedFile[] } {
  return {
    accepted: files.filter((file) => isModelName(file.name)),
    refused: files.filter((file) => !isModelName(file.name)),
  };
}

export function toModelRef(item: ModelItem): ModelRef {
  return { sha256: item.sha256, ext: item.ext, name: item.displayName, link: item.linkID, path: item.linkPath };
}

/** The prefix and 8 base-36 digits, each from one random byte. */
export function makeDeviceId(prefix: string): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return prefix + Array.from(bytes, (byte) => (byte % 36).toString(36)).join('');
}
