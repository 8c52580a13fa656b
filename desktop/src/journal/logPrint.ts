// Logging a print: the form's texts read into a journal record, written in one batch with the
// grams booked on its spool, and the low-filament notice that the spool may then call for.

import { LOG_PRINT_TEXT } from '../platform/edition';
import { JOURNAL, journalEntry, type JournalEntry, type SpoolUse } from '../printRecords/journal';
import { gramsLeft, roundGrams, SPOOL, spoolDisplayName, spoolView, type SpoolView } from '../printRecords/spools';
import { logActivity } from '../records/activity';
import type { ItemView } from '../records/itemView';
import { isoTime } from '../records/recordFields';
import { newRecordId } from '../records/recordIds';
import { readNumber } from '../records/textNumber';
import type { Json } from '../store/canonical';
import { isDeleted } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';
import { addNotification } from '../ui/notificationInbox';
import { readNoticePrefs } from '../ui/noticePrefs';

/** A spool with at most this many grams left after a print calls for a notice. */
const LOW_GRAMS = 50;

/** The texts and choices of the Log Print form. */
export interface PrintDraft {
  success: boolean;
  /** 0 to 5; kept only for a print that succeeded. */
  rating: number;
  /** A failure mode or empty; kept only for a failed print. */
  failureMode: string;
  /** The spool printed from, or empty for none. */
  spoolID: string;
  grams: string;
  minutes: string;
  note: string;
}

export function printDraft(assignedSpoolID: string | null, spools: readonly Pick<SpoolView, 'id'>[]): PrintDraft {
  const assigned = assignedSpoolID !== null && spools.some((spool) => spool.id === assignedSpoolID) ? assignedSpoolID : '';
  return { success: true, rating: 0, failureMode: '', spoolID: assigned, grams: '', minutes: '', note: '' };
}

/** The spools a print can be logged against: live and not marked empty. */
export function loggableSpools(spools: readonly SpoolView[]): SpoolView[] {
  return spools.filter((spool) => !spool.isEmpty);
}

/** Typed grams (a comma taken as the decimal point), to the tenth; null when empty. */
export function readGramsUsed(text: string): number | null {
  if (text.trim() === '') return null;
  const grams = readNumber(text.trim().replace(',', '.'));
  if (grams === null || grams < 0) throw new Error(LOG_PRINT_TEXT.gramsInvalid);
  return roundGrams(grams);
}

/** Typed whole minutes as seconds; null when empty. */
export function readMinutes(text: string): number | null {
  const typed = text.trim();
  if (typed === '') return null;
  if (!/^\d+$/.test(typed)) throw new Error(LOG_PRINT_TEXT.minutesInvalid);
  return Number(typed) * 60;
}

export interface LoggedPrint {
  entry: JournalEntry;
  /** The spool as written with the print's grams, or null when none was booked. */
  spool: SpoolView | null;
}

type LogStore = Pick<LibraryStore, 'get' | 'apply'>;

/**
 * Writes the journal record and, when grams were used from a live spool, that spool's new used
 * weight, in one batch: both are written or neither. `material` stands in when no spool is chosen.
 */
export async function logPrint(store: LogStore, fileID: string, draft: PrintDraft, material: string | null, now: number = Date.now()): Promise<LoggedPrint> {
  const grams = readGramsUsed(draft.grams);
  const seconds = readMinutes(draft.minutes);
  const record = draft.spoolID === '' ? null : store.get(SPOOL, draft.spoolID);
  const spool = record && !isDeleted(record) ? spoolView(record) : null;
  const spoolUse: SpoolUse[] = spool && grams !== null && grams > 0 ? [{ spoolID: spool.id, grams }] : [];
  const fields: Record<string, Json> = {
    fileID,
    timestamp: isoTime(now),
    success: draft.success,
    materialUsed: spool?.material ?? material,
    estimatedGrams: grams,
    actualDurationSeconds: seconds,
    note: draft.note.trim(),
    spoolUse: spoolUse.map((use) => ({ spoolID: use.spoolID, grams: use.grams })),
  };
  if (draft.success) fields.rating = Math.min(5, Math.max(0, Math.round(draft.rating)));
  else if (draft.failureMode !== '') fields.failureMode = draft.failureMode;
  const operations: Operation[] = [{ kind: JOURNAL, id: newRecordId('jr', now), changes: fields }];
  if (spool && grams !== null && spoolUse.length > 0) operations.push({ kind: SPOOL, id: spool.id, changes: { usedWeightG: roundGrams(spool.usedWeightG + grams) } });
  const [written, spoolWritten] = await store.apply(operations);
  if (!written) throw new Error(LOG_PRINT_TEXT.notLogged);
  return { entry: journalEntry(written), spool: spoolWritten ? spoolView(spoolWritten) : null };
}

/** The activity's detail: the stars of a rated success, "logged" for an unrated one, "failed". */
export function printActivityDetail(entry: Pick<JournalEntry, 'success' | 'rating'>): string {
  if (!entry.success) return 'failed';
  return entry.rating > 0 ? '★'.repeat(entry.rating) : 'logged';
}

/** "Low filament: … has 40 g left." for a spool not marked empty with more than 0 and at most 50 whole grams left. */
export function lowSpoolText(spool: SpoolView): string | null {
  const left = gramsLeft(spool);
  // Judged by the whole grams the text names, so 50.4 g left reads "50 g".
  const shown = Math.round(left);
  if (spool.isEmpty || left <= 0 || shown > LOW_GRAMS) return null;
  return `Low filament: ${spoolDisplayName(spool)} has ${shown} g left.`;
}

/** The message the dialog hands back: "Logged the print.", then the low-filament text when there is one. */
export function loggedMessage(lowText: string | null): string {
  return lowText === null ? LOG_PRINT_TEXT.logged : `${LOG_PRINT_TEXT.logged} ${lowText}`;
}

type AnnounceStore = Parameters<typeof logActivity>[0];

/**
 * What follows a logged print: its activity entry, then, when the spool ran low and this computer
 * shows low-spool notices, the notification. Answers the dialog's closing message.
 */
export async function announcePrint(store: AnnounceStore, item: Pick<ItemView, 'id' | 'displayName'>, logged: LoggedPrint): Promise<string> {
  await logActivity(store, 'print', { fileID: item.id, fileName: item.displayName, detail: printActivityDetail(logged.entry) });
  const low = logged.spool && readNoticePrefs().spoolLow ? lowSpoolText(logged.spool) : null;
  if (low !== null) addNotification('spool_low', 'Spool running low', low, item.id);
  return loggedMessage(low);
}
