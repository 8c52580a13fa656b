// This computer's inbox of notifications, newest first, kept in local storage under "cn_inbox":
// what producers add also shows at once as a desktop notification. What is stored may come from
// another build or a hand, so every member is read for its type before it is used.

import { platform } from '../platform/platform';
import { readKey, writeKey } from './localKeys';
import { notificationDayText, timeOfDayText } from './timeTexts';

export const INBOX_KEY = 'cn_inbox';
export const INBOX_LIMIT = 50;

export type NotificationKind = 'print_complete' | 'spool_low' | 'maintenance_due' | 'print_watch';

export const notificationIcons: Readonly<Record<NotificationKind, string>> = {
  print_complete: '\u{1F5A8}',
  spool_low: '\u{1F9F5}',
  maintenance_due: '\u{1F527}',
  print_watch: '\u{1F440}',
};

export interface InboxEntry {
  id: string;
  /** ISO time in UTC; empty when the stored one was not a text. */
  timestamp: string;
  /** One of `NotificationKind` when written here; another text shows no icon. */
  kind: string;
  title: string;
  message: string;
  /** The model item the entry is about. */
  fileID: string | null;
  read: boolean;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** An element of the stored array as an entry, or null unless it is an object with a text message. */
function entryOf(value: unknown): InboxEntry | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  if (typeof stored.message !== 'string') return null;
  return {
    id: text(stored.id),
    timestamp: text(stored.timestamp),
    kind: text(stored.kind),
    title: text(stored.title),
    message: stored.message,
    fileID: typeof stored.fileID === 'string' ? stored.fileID : null,
    read: stored.read !== false && stored.read !== undefined,
  };
}

function parsedInbox(stored: string | null): InboxEntry[] {
  let value: unknown;
  try {
    value = JSON.parse(stored ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.map(entryOf).filter((entry): entry is InboxEntry => entry !== null);
}

// Drawing asks for the inbox often; the same stored text answers the same list.
let cached: { stored: string | null; entries: readonly InboxEntry[] } | null = null;

/** The stored inbox; unreadable or malformed text counts as empty. */
export function readInbox(): readonly InboxEntry[] {
  const stored = readKey(INBOX_KEY);
  if (cached?.stored !== stored) cached = { stored, entries: parsedInbox(stored) };
  return cached.entries;
}

const listeners = new Set<() => void>();

/** Calls `listener` after every write of the inbox; answers the function that stops it. */
export function onInboxChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function writeInbox(entries: readonly InboxEntry[]): void {
  writeKey(INBOX_KEY, JSON.stringify(entries.slice(0, INBOX_LIMIT)));
  for (const listener of [...listeners]) listener();
}

function randomHex(): string {
  return Math.floor(Math.random() * 0x1000000).toString(16);
}

/** Puts a new unread entry first, then shows it as a desktop notification, also when the write failed. */
export function addNotification(kind: NotificationKind, title: string, message: string, fileID: string | null = null, time: number = Date.now()): void {
  const entry: InboxEntry = { id: `nt-${time}-${randomHex()}`, timestamp: new Date(time).toISOString(), kind, title, message, fileID, read: false };
  writeInbox([entry, ...readInbox()]);
  platform.notify(title, message).catch(() => undefined);
}

export function markNotificationRead(id: string): void {
  writeInbox(readInbox().map((entry) => (entry.id === id ? { ...entry, read: true } : entry)));
}

export function markAllNotificationsRead(): void {
  writeInbox(readInbox().map((entry) => ({ ...entry, read: true })));
}

export function clearNotifications(): void {
  writeInbox([]);
}

export function unreadNotificationCount(entries: readonly InboxEntry[] = readInbox()): number {
  return entries.filter((entry) => !entry.read).length;
}

/** "Today, 3:07 PM", "Yesterday, …", "Mar 5, …" or "Mar 5, 2024, …"; empty for a time that cannot be read. */
export function notificationTimeText(timestamp: string, now: number = Date.now()): string {
  const time = timestamp === '' ? Number.NaN : Date.parse(timestamp);
  if (!Number.isFinite(time)) return '';
  return `${notificationDayText(time, now)}, ${timeOfDayText(time)}`;
}

/** The kind's icon, or none for a kind this build does not know. */
export function notificationIcon(kind: string): string {
  return Object.hasOwn(notificationIcons, kind) ? notificationIcons[kind as NotificationKind] : '';
}
