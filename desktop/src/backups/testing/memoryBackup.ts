// A backup in memory, the way the native side lists it: the manifest text, one listed file per
// packed entry (index 0 is the manifest), and an importer that copies a listed file's bytes into a
// library as `model_import` does.

import type { BackupEntry, BackupFile, BlobRecord } from '../../platform/types';
import type { LibraryStore } from '../../store/store';

export interface MemoryBackup {
  manifest: string;
  files: BackupFile[];
  bytes: Map<number, Uint8Array>;
}

/** The backup of `entries`, their bytes read from the store they were built from. */
export async function packInMemory(source: Pick<LibraryStore, 'readBlob'>, manifest: string, entries: readonly BackupEntry[]): Promise<MemoryBackup> {
  const backup: MemoryBackup = { manifest, files: [], bytes: new Map() };
  for (const [at, entry] of entries.entries()) {
    const [sha256, ext] = entry.kind === 'model' ? [entry.item.sha256, entry.item.ext] : [entry.sha256, entry.ext];
    const bytes = await source.readBlob(sha256, ext);
    if (bytes === null) continue;
    backup.files.push({ index: at + 1, name: entry.name });
    backup.bytes.set(at + 1, bytes);
  }
  return backup;
}

/** The importer of a merge into `target`; a file it does not hold fails as the native import would. */
export function memoryImporter(backup: Pick<MemoryBackup, 'bytes'>, target: Pick<LibraryStore, 'addBlob'>) {
  return async (file: BackupFile): Promise<BlobRecord> => {
    const bytes = backup.bytes.get(file.index);
    if (!bytes) throw 'This file inside the ZIP could not be read.';
    return target.addBlob(bytes, file.name.slice(file.name.lastIndexOf('/') + 1));
  };
}
