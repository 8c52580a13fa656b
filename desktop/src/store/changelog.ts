// The change logs: numbered files of change entries under changes/{device id}/, the latest entry
// of each field, and compaction of this device's own log.

import { isObject } from './canonical';
import type { LibraryFiles, ListEntry, TextFile } from './files';
import type { ChangeEntry } from './record';
import { compareStamps, isDeviceId, isStamp } from './stamp';
import { isRecordId, isRecordKind } from './layout';

export const COMPACT_ABOVE = 256;

/** Holds one folder of change-log files per device. */
export const CHANGES_FOLDER = 'changes';

export function logFolder(device: string): string {
  return `${CHANGES_FOLDER}/${device}`;
}

export function logFileName(number: number): string {
  return `${String(number).padStart(8, '0')}.json`;
}

/**
 * The number a log file's name starts with, or undefined for a name that does not start with digits
 * or with more than a number can count exactly (one above it would name the same file again).
 */
export function logFileNumber(name: string): number | undefined {
  const digits = /^\d+/.exec(name);
  const number = digits ? Number(digits[0]) : undefined;
  return number !== undefined && Number.isSafeInteger(number + 1) ? number : undefined;
}

export function entryKey(kind: string, id: string, field: string): string {
  return `${kind}\n${id}\n${field}`;
}

/** Entries the store can act on: texts as the log holds them, a valid stamp, a valid kind and id. */
function asEntry(value: unknown): ChangeEntry | undefined {
  if (!isObject(value) || !('v' in value)) return undefined;
  const { id, kind, field, t } = value;
  if (typeof id !== 'string' || typeof kind !== 'string' || typeof field !== 'string' || !isStamp(t)) return undefined;
  if (!isRecordId(id) || !isRecordKind(kind)) return undefined;
  return { id, kind, field, v: value.v as ChangeEntry['v'], t };
}

function entriesOf(text: string): ChangeEntry[] | undefined {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!Array.isArray(parsed)) return undefined;
  return parsed.map(asEntry).filter((entry) => entry !== undefined);
}

export interface DeviceLog {
  /** The latest entry the device wrote for each kind, id and field. */
  latest: Map<string, ChangeEntry>;
  /** The files whose entries are in `latest`; only these may be removed by compaction. */
  taken: string[];
  /** One above the greatest file number seen. */
  nextNumber: number;
}

function greatestNumber(names: string[]): number {
  let greatest = 0;
  for (const name of names) greatest = Math.max(greatest, logFileNumber(name) ?? 0);
  return greatest;
}

export function noteLatest(latest: Map<string, ChangeEntry>, entry: ChangeEntry): void {
  const key = entryKey(entry.kind, entry.id, entry.field);
  const kept = latest.get(key);
  if (kept === undefined || compareStamps(kept.t, entry.t) < 0) latest.set(key, entry);
}

export async function readLog(fs: LibraryFiles, device: string): Promise<DeviceLog> {
  const files: TextFile[] = await fs.readTexts(logFolder(device));
  const latest = new Map<string, ChangeEntry>();
  const taken: string[] = [];
  for (const file of files) {
    const entries = entriesOf(file.text);
    if (entries === undefined) continue;
    taken.push(file.name);
    for (const entry of entries) noteLatest(latest, entry);
  }
  return { latest, taken, nextNumber: greatestNumber(files.map((file) => file.name)) + 1 };
}

/** A device's latest entries, and the listing of its folder they were read from. */
interface KnownLog {
  listing: string;
  latest: ChangeEntry[];
}

function listingOf(entries: ListEntry[]): string {
  return JSON.stringify(entries.map((entry) => [entry.name, entry.size, entry.modifiedMs]));
}

/**
 * The logs of every other device, so that what a device set stays known when a cloud drive puts an
 * older record file back after that device stopped for good. A device's log is read again only
 * when the listing of its folder changed since all its files were read.
 */
export class OtherLogs {
  private readonly known = new Map<string, KnownLog>();
  /** What `latest` answered last, and the logs it was made of. */
  private last: { logs: ChangeEntry[][]; latest: ChangeEntry[] } = { logs: [], latest: [] };

  /** The latest entry of each field in the other devices' logs; the same list while none changed. */
  async latest(fs: LibraryFiles, device: string): Promise<ChangeEntry[]> {
    const folders = await fs.list(CHANGES_FOLDER);
    const devices = folders
      .filter((entry) => entry.isDirectory && entry.name !== device && isDeviceId(entry.name))
      .map((entry) => entry.name);
    const logs = await Promise.all(devices.map((other) => this.latestOf(fs, other)));
    for (const other of this.known.keys()) if (!devices.includes(other)) this.known.delete(other);
    if (logs.length === this.last.logs.length && logs.every((log, at) => log === this.last.logs[at])) return this.last.latest;
    const latest = new Map<string, ChangeEntry>();
    for (const entries of logs) for (const entry of entries) noteLatest(latest, entry);
    this.last = { logs, latest: [...latest.values()] };
    return this.last.latest;
  }

  private async latestOf(fs: LibraryFiles, device: string): Promise<ChangeEntry[]> {
    const listed = (await fs.list(logFolder(device))).filter((entry) => !entry.isDirectory);
    const listing = listingOf(listed);
    const known = this.known.get(device);
    if (known?.listing === listing) return known.latest;
    const log = await readLog(fs, device);
    const latest = [...log.latest.values()];
    // A file that could not be read now is tried again at the next load.
    const logFiles = listed.filter((entry) => entry.name.endsWith('.json')).length;
    if (log.taken.length === logFiles) this.known.set(device, { listing, latest });
    else this.known.delete(device);
    return latest;
  }
}

/**
 * Writes entries as a new log file: the first free number from `atLeast` and from above the
 * folder's files. Another copy of the program on this device (same id, same folder) may take a
 * number between the listing and the write; the file is created only while its name is free, and
 * the next number is tried. Answers the number used.
 */
export async function writeLogFile(
  fs: LibraryFiles,
  device: string,
  entries: ChangeEntry[],
  atLeast: number,
): Promise<number> {
  const listed = await fs.list(logFolder(device));
  const onDisk = greatestNumber(listed.filter((entry) => !entry.isDirectory).map((entry) => entry.name));
  const compact = entries.map(({ id, kind, field, v, t }) => ({ id, kind, field, v, t }));
  const text = `${JSON.stringify(compact)}\n`;
  let number = Math.max(atLeast, onDisk + 1);
  while (!(await fs.createText(`${logFolder(device)}/${logFileName(number)}`, text))) number += 1;
  return number;
}

/**
 * Writes every latest entry as one new file, then removes the files it was read from. Answers the
 * number of the compacted file.
 */
export async function compactLog(fs: LibraryFiles, device: string, log: DeviceLog): Promise<number> {
  const number = await writeLogFile(fs, device, [...log.latest.values()], log.nextNumber);
  for (const name of log.taken) await fs.remove(`${logFolder(device)}/${name}`);
  return number;
}
