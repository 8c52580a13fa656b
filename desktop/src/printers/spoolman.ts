// A Spoolman server beside the library: the test of its address, the sync that brings its spools in, and the grams booked on its spools. Bookings
// wait in a queue per open library, in page memory, and go out in order; one that fails stays
// first, and a sync sends them before it reads the spools, so it never overwrites grams on the way.

import { SPOOLMAN_TEXT } from '../platform/edition';
import { PrinterError } from '../platform/printerError';
import type { PrinterTarget, PrinterTransport } from '../platform/types';
import type { SpoolUse } from '../printRecords/journal';
import { SPOOLMAN, type SpoolmanSettings } from '../printRecords/librarySettings';
import { spoolFields, spoolSaving, spoolsOf, type SpoolView } from '../printRecords/spools';
import type { Json } from '../store/canonical';
import type { LibraryStore, Operation } from '../store/store';
import { logLine } from '../ui/log';

const ASK_LIMIT_MS = 5_000;
const SYNC_LIMIT_MS = 10_000;

export const isInUse = (settings: SpoolmanSettings) => settings.enabled && settings.url !== '';

function target(settings: SpoolmanSettings): PrinterTarget {
  return { id: SPOOLMAN, url: settings.url.includes('://') ? settings.url : `http://${settings.url}`, apiType: SPOOLMAN };
}

/** The JSON of a 2xx answer; a transport failure fails with its message, anything else as no Spoolman. */
async function ask(transport: PrinterTransport, settings: SpoolmanSettings, path: string, timeoutMs: number): Promise<unknown> {
  const answer = await transport.send(target(settings), { method: 'GET', path, timeoutMs });
  if (answer.status < 200 || answer.status > 299) throw new Error(SPOOLMAN_TEXT.notSpoolman);
  try {
    return JSON.parse(new TextDecoder().decode(answer.body)) as unknown;
  } catch {
    throw new Error(SPOOLMAN_TEXT.notSpoolman);
  }
}

async function askSpools(transport: PrinterTransport, settings: SpoolmanSettings, timeoutMs: number): Promise<unknown[]> {
  const list = await ask(transport, settings, '/api/v1/spool', timeoutMs);
  if (!Array.isArray(list)) throw new Error(SPOOLMAN_TEXT.notSpoolman);
  return list as unknown[];
}

type Fields = Record<string, unknown>;
const object = (value: unknown): Fields => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : {});

/** "Connected to Spoolman 0.18.1." once its health and its spool list answer. */
export async function testSpoolman(transport: PrinterTransport, settings: SpoolmanSettings): Promise<string> {
  const health = object(await ask(transport, settings, '/api/v1/health', ASK_LIMIT_MS));
  await askSpools(transport, settings, ASK_LIMIT_MS);
  const version = typeof health.version === 'string' ? health.version.trim() : '';
  return version === '' ? 'Connected to Spoolman.' : `Connected to Spoolman ${version}.`;
}

const positive = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0;
const textIn = (value: unknown) => (typeof value === 'string' ? value : '');

/** The fields of a listed spool, or null for one with no whole id or no total. */
export function spoolFromSpoolman(element: unknown): Record<string, Json> | null {
  const spool = object(element);
  const filament = object(spool.filament);
  const total = positive(spool.initial_weight) ? spool.initial_weight : filament.weight;
  if (typeof spool.id !== 'number' || !Number.isInteger(spool.id) || !positive(total)) return null;
  const used = spool.used_weight;
  try {
    const fields = spoolFields({
      brand: textIn(object(filament.vendor).name),
      material: textIn(filament.material),
      color: `#${textIn(filament.color_hex)}`,
      colorName: textIn(filament.name),
      total: String(total),
      used: typeof used === 'number' && Number.isFinite(used) ? String(used) : '',
      code: textIn(spool.lot_nr),
      notes: textIn(spool.comment),
    });
    return { ...fields, spoolmanID: spool.id, isEmpty: spool.archived === true };
  } catch {
    return null;
  }
}

/** Brings the server's spools in as one batch; answers how many it took. Waiting bookings go first. */
export async function syncSpoolman(store: Pick<LibraryStore, 'records' | 'apply'>, transport: PrinterTransport, settings: SpoolmanSettings, now: number = Date.now()): Promise<number> {
  await sendBookings(store, transport, settings);
  const listed = (await askSpools(transport, settings, SYNC_LIMIT_MS)).map(spoolFromSpoolman).filter((fields) => fields !== null);
  const linked = new Map<number, SpoolView>();
  for (const spool of spoolsOf(store)) if (spool.spoolmanID !== null && !linked.has(spool.spoolmanID)) linked.set(spool.spoolmanID, spool);
  const operations: Operation[] = [];
  listed.forEach((fields, at) => {
    const saving = spoolSaving(linked.get(fields.spoolmanID as number) ?? null, fields, now + at);
    if (saving) operations.push(saving);
  });
  if (operations.length > 0) await store.apply(operations);
  return listed.length;
}

export function syncedText(count: number): string {
  return `Synced ${count === 1 ? '1 spool' : `${count} spools`} from Spoolman.`;
}

interface Booking {
  key: string;
  spoolmanID: number;
  grams: number;
  sending: boolean;
}

interface Bookings {
  waiting: Booking[];
  sending: Promise<void> | null;
}

const queues = new WeakMap<object, Bookings>();

function bookingsOf(store: object): Bookings {
  let bookings = queues.get(store);
  if (!bookings) queues.set(store, (bookings = { waiting: [], sending: null }));
  return bookings;
}

async function sendBooking(transport: PrinterTransport, settings: SpoolmanSettings, booking: Booking): Promise<void> {
  const answer = await transport.send(target(settings), {
    method: 'PUT',
    path: `/api/v1/spool/${booking.spoolmanID}/use`,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ use_weight: booking.grams }),
    timeoutMs: SYNC_LIMIT_MS,
  });
  if (answer.status < 200 || answer.status > 299) throw new Error(SPOOLMAN_TEXT.bookingRefused(answer.status));
}

/** Sends the waiting bookings in order; fails with the first that fails, which stays first. */
function sendBookings(store: object, transport: PrinterTransport, settings: SpoolmanSettings): Promise<void> {
  const bookings = bookingsOf(store);
  if (bookings.sending) return bookings.sending.then(() => sendBookings(store, transport, settings));
  if (bookings.waiting.length === 0) return Promise.resolve();
  bookings.sending = (async () => {
    try {
      for (let next = bookings.waiting[0]; next; next = bookings.waiting[0]) {
        next.sending = true;
        try {
          await sendBooking(transport, settings, next);
        } finally {
          next.sending = false;
        }
        bookings.waiting.splice(bookings.waiting.indexOf(next), 1);
      }
    } finally {
      bookings.sending = null;
    }
  })();
  return bookings.sending;
}

function sendSoon(store: object, transport: PrinterTransport, settings: SpoolmanSettings): void {
  sendBookings(store, transport, settings).catch((error: unknown) => {
    logLine(SPOOLMAN, error instanceof PrinterError || error instanceof Error ? error.message : String(error));
  });
}

/** The Spoolman id of each use's spool; uses of spools not linked to Spoolman are left out. */
function linkedUses(store: Pick<LibraryStore, 'records'>, uses: readonly SpoolUse[]): { spoolmanID: number; grams: number }[] {
  const linked = new Map(spoolsOf(store).map((spool) => [spool.id, spool.spoolmanID]));
  return uses.flatMap((use) => {
    const spoolmanID = linked.get(use.spoolID);
    return spoolmanID === null || spoolmanID === undefined || use.grams === 0 ? [] : [{ spoolmanID, grams: use.grams }];
  });
}

/** Books the grams of a logged print on its linked spools under `key` (the journal entry's id), without waiting. */
export function bookSpoolmanUse(store: Pick<LibraryStore, 'records'>, transport: PrinterTransport, settings: SpoolmanSettings, key: string, uses: readonly SpoolUse[]): void {
  if (!isInUse(settings)) return;
  const linked = linkedUses(store, uses);
  if (linked.length === 0) return;
  bookingsOf(store).waiting.push(...linked.map((use) => ({ key, ...use, sending: false })));
  sendSoon(store, transport, settings);
}

/** For each use: drops the waiting booking it undoes, or else books its opposite under `key`. */
function undoOrBook(store: Pick<LibraryStore, 'records'>, transport: PrinterTransport, settings: SpoolmanSettings, undone: string, key: string, uses: readonly SpoolUse[], sign: 1 | -1): void {
  if (!isInUse(settings)) return;
  const { waiting } = bookingsOf(store);
  const opposite: SpoolUse[] = [];
  for (const use of uses) {
    const linked = linkedUses(store, [use])[0];
    if (!linked) continue;
    const at = waiting.findIndex((booking) => booking.key === undone && booking.spoolmanID === linked.spoolmanID && !booking.sending);
    if (at >= 0) waiting.splice(at, 1);
    else opposite.push({ spoolID: use.spoolID, grams: sign * use.grams });
  }
  bookSpoolmanUse(store, transport, settings, key, opposite);
}

/** After a removed print: the grams given back leave Spoolman too, under "{entry id}.back". */
export function syncSpoolmanReturn(store: Pick<LibraryStore, 'records'>, transport: PrinterTransport, settings: SpoolmanSettings, entryID: string, givenBack: readonly SpoolUse[]): void {
  undoOrBook(store, transport, settings, entryID, `${entryID}.back`, givenBack, -1);
}

/** After an undone removal: the grams booked again reach Spoolman again, under the entry's id. */
export function syncSpoolmanRebook(store: Pick<LibraryStore, 'records'>, transport: PrinterTransport, settings: SpoolmanSettings, entryID: string, booked: readonly SpoolUse[]): void {
  undoOrBook(store, transport, settings, `${entryID}.back`, entryID, booked, 1);
}
