// The computers that open a library: each keeps one small file about itself in `devices`, written
// when the library view opens the library and every hour after, so the others can list it. Nothing
// else reads these files.

import type { AppFacts } from '../platform/types';
import { isRecordId } from '../store/layout';
import type { LibraryStore } from '../store/store';
import { isoTime } from './recordFields';
import { cutText } from './recordNames';

export const DEVICES_FOLDER = 'devices';
export const HEARTBEAT_MS = 3_600_000;
const THIS_PC = 'This PC';
const UNNAMED_DEVICE = 'A device';

export interface DeviceFacts {
  name: string;
  app: string;
  version: string;
}

export interface DeviceEntry {
  deviceID: string;
  name: string;
  app: string;
  version: string;
  lastOpenedAt: string;
}

type DeviceStore = Pick<LibraryStore, 'readOnlyReason' | 'deviceId' | 'fs'>;

/** Texts are cut in UTF-16 units, never inside a character: a lone half would make the file unreadable natively. */
const cut = (text: string, limit: number) => cutText(text, limit, 'utf16');

/** Writes this computer's entry, directly and outside the store's queue; nothing on a read-only library. */
export async function writeDeviceEntry(store: DeviceStore, facts: DeviceFacts, now = Date.now()): Promise<void> {
  if (store.readOnlyReason !== null || !isRecordId(store.deviceId)) return;
  const entry: DeviceEntry = {
    deviceID: store.deviceId,
    name: cut(facts.name, 80) || THIS_PC,
    app: cut(facts.app, 80),
    version: cut(facts.version, 40),
    lastOpenedAt: isoTime(now),
  };
  await store.fs.writeText(`${DEVICES_FOLDER}/${store.deviceId}.json`, `${JSON.stringify(entry, null, 2)}\n`);
}

const textMember = (value: unknown): string => (typeof value === 'string' ? value : '');

function readEntry(text: string): DeviceEntry | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const fields = parsed as Record<string, unknown>;
  const deviceID = textMember(fields.deviceID);
  const lastOpenedAt = textMember(fields.lastOpenedAt);
  if (!isRecordId(deviceID) || Number.isNaN(Date.parse(lastOpenedAt))) return null;
  return {
    deviceID,
    name: cut(textMember(fields.name), 80) || UNNAMED_DEVICE,
    app: cut(textMember(fields.app), 80),
    version: cut(textMember(fields.version), 40),
    lastOpenedAt,
  };
}

/** The entries of the other computers, last opened first; files that make no sense are left out. */
export async function otherDevices(store: Pick<LibraryStore, 'deviceId' | 'fs'>): Promise<DeviceEntry[]> {
  const files = await store.fs.readTexts(DEVICES_FOLDER).catch(() => []);
  return files
    .map((file) => readEntry(file.text))
    .filter((entry): entry is DeviceEntry => entry !== null && entry.deviceID !== store.deviceId)
    .sort((a, b) => (a.lastOpenedAt < b.lastOpenedAt ? 1 : a.lastOpenedAt > b.lastOpenedAt ? -1 : 0));
}

export interface HeartbeatPlatform {
  computerName(): Promise<string>;
  help: { facts(): Promise<AppFacts> };
}

/**
 * Writes this computer's entry now and every hour until stopped. Each beat asks for the name and the
 * program's facts at once; without a name nothing is written that hour, without facts the version is
 * empty. Every failure is ignored, and an answer that comes after the stop writes nothing.
 */
export function startHeartbeat(store: DeviceStore, platform: HeartbeatPlatform, app: string, now: () => number = Date.now): () => void {
  let stopped = false;
  const beat = async () => {
    const [name, facts] = await Promise.all([platform.computerName(), platform.help.facts().catch(() => null)]);
    if (!stopped) await writeDeviceEntry(store, { name, app, version: facts?.version ?? '' }, now());
  };
  const beatQuietly = () => void beat().catch(() => undefined);
  beatQuietly();
  const timer = setInterval(beatQuietly, HEARTBEAT_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
