// Backups in the browser edition, read as the desktop reads them: the archive's directory first,
// the manifest inflated once per file and a member only when it is imported, each checked against
// its declared size and CRC-32; written as stored ZIPs.

import { isModelName } from '../store/modelNames';
import type { BackupEntry, BackupFile, BackupSaved, BlobLibrary, ModelReader, OpenedBackup } from './types';
import { blobSource, isEncrypted, isSymbolicLink, listZipMembers, readZipMember, type ZipMember, type ZipSource } from './zipMembers';

const ENTRY_LIMIT = 100_000;
const MANIFEST_LIMIT = 268_435_456;
const MEMBER_LIMIT = 17_179_869_184;

const UNREADABLE = 'This backup could not be read. It may be damaged or still downloading.';
const UNREADABLE_MANIFEST = "The backup's list of models could not be read.";

/** A backup's directory and its opened manifest, kept for the file object it came from. */
export interface ReadBackup {
  source: ZipSource;
  members: ZipMember[];
  opened: OpenedBackup;
}

function slashed(name: string): string {
  return name.replaceAll('\\', '/');
}

/** A file the backup lists: under "stls/" or "sidecars/", no part that leaves, hides or is resource-fork litter, a model kind. */
function isListedMember(member: ZipMember, name: string): boolean {
  if (!(name.startsWith('stls/') || name.startsWith('sidecars/')) || name.endsWith('/')) return false;
  if (isEncrypted(member) || isSymbolicLink(member)) return false;
  const parts = name.split('/').filter((part) => part !== '');
  return parts.every((part) => !part.startsWith('.') && part !== '__MACOSX') && isModelName(parts[parts.length - 1]!);
}

async function readManifest(source: ZipSource, member: ZipMember): Promise<string> {
  if (member.size > MANIFEST_LIMIT) throw new Error("The backup's list of models is larger than Corvantile reads.");
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(await readZipMember(source, member));
  } catch {
    throw new Error(UNREADABLE_MANIFEST);
  }
}

async function readBackup(file: File): Promise<ReadBackup> {
  const source = blobSource(file);
  let members: ZipMember[];
  try {
    members = await listZipMembers(source);
  } catch {
    throw new Error(UNREADABLE);
  }
  if (members.length > ENTRY_LIMIT) throw new Error('This backup holds more files than Corvantile opens at once.');
  let manifest: ZipMember | undefined;
  const files: BackupFile[] = [];
  members.forEach((member, index) => {
    const name = slashed(member.name);
    if (name === 'manifest.json' && !isEncrypted(member) && !isSymbolicLink(member)) manifest = member;
    else if (isListedMember(member, name)) files.push({ index, name });
  });
  if (!manifest) throw new Error('This file is not a Corvantile backup: it has no manifest.json.');
  return { source, members, opened: { manifest: await readManifest(source, manifest), files } };
}

/** The backup of a file, read once per file object; a failed read is tried again next time. */
export function openBrowserBackup(cache: WeakMap<File, Promise<ReadBackup>>, file: File): Promise<ReadBackup> {
  let read = cache.get(file);
  if (!read) {
    read = readBackup(file);
    cache.set(file, read);
    read.catch(() => cache.delete(file));
  }
  return read;
}

/** The bytes of one listed file, inflated now and checked against its size and CRC-32. */
export async function backupMember(backup: ReadBackup, listed: BackupFile): Promise<Uint8Array> {
  const member = backup.members[listed.index];
  if (!member || !backup.opened.files.some((file) => file.index === listed.index && file.name === listed.name)) {
    throw new Error('This file is missing from the backup.');
  }
  if (member.size > MEMBER_LIMIT) throw new Error('This file is larger than Corvantile unpacks from a ZIP.');
  try {
    return await readZipMember(backup.source, member);
  } catch (error) {
    const reason = error instanceof Error ? error.message : 'it could not be read';
    throw new Error(`This file inside the ZIP could not be unpacked (${reason}). The ZIP may be damaged or still downloading.`);
  }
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
