// Which desktop notifications this computer shows, kept under "cn_notice_prefs". The inbox's
// producers read them at the moment they would add an entry.

import { readKey, writeKey } from './localKeys';

export const NOTICE_PREFS_KEY = 'cn_notice_prefs';

export const noticeKinds = ['printFinished', 'spoolLow', 'maintenanceDue', 'printWatch'] as const;
export type NoticeKind = (typeof noticeKinds)[number];
export type NoticePrefs = Record<NoticeKind, boolean>;

/** A switch is off only when stored as false; nothing readable stored means all on. */
export function readNoticePrefs(): NoticePrefs {
  let stored: unknown = null;
  try {
    stored = JSON.parse(readKey(NOTICE_PREFS_KEY) ?? 'null');
  } catch {
    stored = null;
  }
  const record = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return Object.fromEntries(noticeKinds.map((kind) => [kind, record[kind] !== false])) as NoticePrefs;
}

/** Keeps all four switches; a failed write is dropped. */
export function writeNoticePrefs(prefs: NoticePrefs): void {
  writeKey(NOTICE_PREFS_KEY, JSON.stringify(Object.fromEntries(noticeKinds.map((kind) => [kind, prefs[kind]]))));
}

