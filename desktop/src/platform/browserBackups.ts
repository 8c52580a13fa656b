// Backups in the browser edition: unpacked in memory once per file, written as stored ZIPs.

import { isModelName } from '../library/modelNames';
import type { BackupEntry, BackupFile, BackupSaved, BlobLibrary, ModelReader, OpenedBackup } from './types';

/** The members of a backup in the archive's order. */
export interface UnpackedBackup {
  names: string[];
  members: Record<string, Uint8Array>;
}

/** Unpacks the whole file, or answers what the cache kept for that file object. */
export async function unpackBackup(unpacked: WeakMap<File, UnpackedBackup>, file: File): Promise<UnpackedBackup> {
  const known = unpacked.get(file);
  if (known) return known;
  const { unzipSync } = await import('fflate');
  const names: string[] = [];
  let members: Record<string, Uint8Array>;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    members = unzipSync(bytes, {
      filter: (member) => {
        names.push(member.name);
        return true;
      },
    });
  } catch {
    throw new Error('This backup could not be read. It may be damaged or still downloading.');
  }
  const backup = { names, members };
  unpacked.set(file, backup);
  return backup;
}

function isBackupModelMember(name: string): boolean {
  return (name.startsWith('stls/') || name.startsWith('sidecars/')) && !name.endsWith('/') && isModelName(name);
}

export function openedBackup(backup: UnpackedBackup): OpenedBackup {
  const manifest = backup.members['manifest.json'];
  if (!manifest) throw new Error('This file is not a Corvantile backup: it has no manifest.json.');
  const files: BackupFile[] = backup.names.flatMap((name, index) =>
    isBackupModelMember(name) ? [{ index, name }] : [],
  );
  return { manifest: new TextDecoder().decode(manifest), files };
}

export function backupMember(backup: UnpackedBackup, name: string): Uint8Array {
  const bytes = backup.members[name];
  if (!bytes) throw new Error('This file is missing from the backup.');
  return bytes.slice();
}

async function readOrNull(read: () => Promise<Uint8Array | null>): Promise<Uint8Array | null> {
  try {
    return await read();
  } catch {
    return null;
  }
}

/** Builds the backup archive in memory; every member is stored uncompressed. */
export async function packBackup(
  library: BlobLibrary,
  manifest: string,
  entries: BackupEntry[],
  fileName: string,
  readModel?: ModelReader,
): Promise<{ bytes: Uint8Array; saved: BackupSaved }> {
  const { zipSync } = await import('fflate');
  const members: Record<string, Uint8Array> = { 'manifest.json': new TextEncoder().encode(manifest) };
  const saved: BackupSaved = { fileName, models: 0, missing: 0 };
  for (const entry of entries) {
    const bytes =
      entry.kind === 'model'
        ? await readOrNull(async () => (readModel ? readModel(entry.item) : null))
        : await readOrNull(() => library.readBlob(entry.sha256, entry.ext));
    if (bytes) {
      members[entry.name] = bytes;
      if (entry.kind === 'model') saved.models += 1;
    } else if (entry.kind === 'model') {
      saved.missing += 1;
    }
  }
  return { bytes: zipSync(members, { level: 0 }), saved };
}
