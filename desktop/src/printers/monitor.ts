// Watches the open library's printers while the library view is shown: a print that ends,
// maintenance that falls due and a print whose camera picture changed give a notification and a
// status line, each behind its notice choice, and every look renews the tray's line per printer.

import { readNoticePrefs, type NoticePrefs } from '../ui/noticePrefs';
import { PRINTER_TEXT } from '../platform/edition';
import { platform } from '../platform/platform';
import type { PrinterView } from '../printRecords/printers';
import type { LibraryStore } from '../store/store';
import { addNotification, type NotificationKind } from '../ui/notificationInbox';
import { cameraPicture, cameraSource } from './camera';
import { greyPictureWorkers } from './greyPictureWorkers';
import { isDue, maintenanceTasks, occurrenceOf } from './maintenance';
import { takePicture, unwatched, type GreyPicture, type WatchedPrint } from './printWatch';
import { printerStatus, type PrinterStatus } from './status';

export const STATUS_LOOK_MS = 30_000;
export const TASK_LOOK_MS = 6_000;
/** A look not answered by then counts as unreachable; its late answer is dropped. */
export const LOOK_LIMIT_MS = 20_000;

type Timer = ReturnType<typeof setTimeout>;

export interface MonitorInputs {
  now: () => number;
  setTimer: (run: () => void, ms: number) => Timer;
  clearTimer: (timer: Timer) => void;
  look: (printer: PrinterView) => Promise<PrinterStatus>;
  /** The printer's camera picture, small and grey; fails with "waiting", "none" or a sentence. */
  picture: (printer: PrinterView) => Promise<GreyPicture>;
  notify: (kind: NotificationKind, title: string, message: string) => void;
  prefs: () => NoticePrefs;
  tray: (lines: string[]) => Promise<void>;
}

const greyInWorkers = greyPictureWorkers();

const usualInputs: MonitorInputs = {
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (timer) => clearTimeout(timer),
  look: (printer) => printerStatus(platform.printing.transport, printer),
  picture: async (printer) => {
    const target = { id: printer.id, url: printer.url, apiType: printer.apiType, serial: printer.serial };
    const source = cameraSource(printer.apiType, await platform.printing.cameraAddressSaved(target));
    return greyInWorkers(await cameraPicture(platform.printing, target, source));
  },
  notify: (kind, title, message) => addNotification(kind, title, message),
  prefs: readNoticePrefs,
  tray: (lines) => platform.setTrayStatus(lines),
};

export interface Notice {
  title: string;
  message: string;
}

const FINISHED_WORDS = new Set(['complete', 'completed', 'finished', 'finish']);
const CANCELLED_WORDS = new Set(['cancelled', 'canceled', 'stopped', 'stop']);
const EARLY_BELOW_PERCENT = 90;

const quoted = (file: string | null, none: string) => (file === null ? none : `"${file}"`);
const isPrinting = (status: PrinterStatus) => status.state === 'printing' || status.state === 'paused';
/** A look that told the printer's state: not unreachable, nor a session still connecting. */
const isReached = (status: PrinterStatus) => status.state !== 'unreachable' && status.state !== 'connecting';

/** What a print's end says, or null when the printer did not leave a print (or cannot be read). */
export function printEnding(printer: string, before: PrinterStatus, after: PrinterStatus, file: string | null): Notice | null {
  if (!isPrinting(before) || isPrinting(after) || !isReached(after)) return null;
  const what = quoted(file, 'The print');
  const word = after.stateText.trim().toLowerCase();
  if (after.state === 'error') {
    const message = word === 'failed' ? `${what} stopped before it finished (stopped on the printer, or it failed).` : `${what} stopped with an error: ${after.stateText.trim()}`;
    return { title: `Print stopped on ${printer}`, message };
  }
  const early = CANCELLED_WORDS.has(word) || (before.progress !== null && before.progress < EARLY_BELOW_PERCENT);
  if (FINISHED_WORDS.has(word) || !early) return { title: `Print finished on ${printer}`, message: `${what} is done.` };
  const message = before.progress === null ? `${what} ended before it finished.` : `${what} ended at about ${Math.round(before.progress)}%, before it finished.`;
  return { title: `Print ended on ${printer}`, message };
}

/** "Bench: printing 42%": control characters as spaces, so one printer is one line. */
export function trayLine(name: string, status: PrinterStatus): string {
  const percent = status.state === 'printing' && status.progress !== null ? ` ${Math.round(status.progress)}%` : '';
  return `${name}: ${PRINTER_TEXT.trayStates[status.state]}${percent}`.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, ' ');
}

interface Seen {
  /** The last look that reached the printer. */
  reached: PrinterStatus | null;
  /** The last look, reached or not, for the tray. */
  latest: PrinterStatus;
  file: string | null;
}

/**
 * Looks at the printers at once and then every 30 s while there are any, and every 6 s at their
 * maintenance and at the camera of each printer last seen printing; answers the function that
 * stops it, which also empties the tray's lines. Looks never overlap: a printer or camera still
 * asked is not asked again, and an answer after stop, or for a printer since removed, adds nothing.
 */
export function startPrinterMonitor(
  store: Pick<LibraryStore, 'records'>,
  data: () => { printers: readonly PrinterView[] },
  report: (text: string) => void,
  given: Partial<MonitorInputs> = {},
): () => void {
  const inputs = { ...usualInputs, ...given };
  let stopped = false;
  const timers = new Set<Timer>();
  const seen = new Map<string, Seen>();
  const asking = new Map<string, Promise<PrinterStatus>>();
  const tasksLookedAt = new Set<string>();
  const announced = new Set<string>();
  const watched = new Map<string, WatchedPrint>();
  const picturing = new Set<string>();
  let trayEmpty = false;

  const later = (run: () => void, ms: number) => {
    const timer = inputs.setTimer(() => {
      timers.delete(timer);
      run();
    }, ms);
    timers.add(timer);
  };

  // With no printer there is no look, so the empty list is told once.
  const showTray = (lines: string[]) => {
    if (lines.length === 0 && trayEmpty) return;
    trayEmpty = lines.length === 0;
    inputs.tray(lines).catch(() => undefined);
  };

  const tell = (kind: NotificationKind, notice: Notice, status = notice.message === '' ? notice.title : `${notice.title}: ${notice.message}`) => {
    inputs.notify(kind, notice.title, notice.message);
    report(status);
  };

  /** The printer's status within the limit; a failed or late look is unreachable. */
  const lookAt = (printer: PrinterView): Promise<PrinterStatus> => {
    let look = asking.get(printer.id);
    if (!look) {
      look = inputs.look(printer).catch((error: unknown) => ({ state: 'unreachable' as const, stateText: String(error instanceof Error ? error.message : error), file: null, progress: null }));
      asking.set(printer.id, look);
      void look.finally(() => asking.delete(printer.id));
    }
    const answer = look;
    return new Promise((resolve) => {
      const late: PrinterStatus = { state: 'unreachable', stateText: PRINTER_TEXT.timedOut(LOOK_LIMIT_MS), file: null, progress: null };
      const timer = inputs.setTimer(() => resolve(late), LOOK_LIMIT_MS);
      void answer.then((status) => {
        inputs.clearTimer(timer);
        resolve(status);
      });
    });
  };

  const take = (printer: PrinterView, status: PrinterStatus) => {
    const before = seen.get(printer.id);
    const reached = isReached(status) ? status : null;
    const file = reached?.file ?? before?.file ?? null;
    seen.set(printer.id, { reached: reached ?? before?.reached ?? null, latest: status, file });
    if (!before?.reached || !reached) return;
    const ending = printEnding(printer.name, before.reached, reached, file);
    if (ending && inputs.prefs().printFinished) tell('print_complete', ending);
  };

  const lookAtPrinters = async () => {
    const started = inputs.now();
    const printers = data().printers;
    if (printers.length > 0) {
      const statuses = await Promise.all(printers.map(lookAt));
      if (stopped) return;
      const present = new Set(data().printers.map((printer) => printer.id));
      printers.forEach((printer, at) => present.has(printer.id) && take(printer, statuses[at]!));
    }
    for (const id of seen.keys()) if (!data().printers.some((printer) => printer.id === id)) seen.delete(id);
    showTray(data().printers.flatMap((printer) => {
      const status = seen.get(printer.id)?.latest;
      return status ? [trayLine(printer.name, status)] : [];
    }));
    later(() => void lookAtPrinters(), Math.max(0, started + STATUS_LOOK_MS - inputs.now()));
  };

  const lookAtTasks = () => {
    const now = inputs.now();
    const due = maintenanceTasks(store).filter((task) => isDue(task, now));
    for (const printer of data().printers) {
      const first = !tasksLookedAt.has(printer.id);
      tasksLookedAt.add(printer.id);
      for (const task of due.filter((each) => each.printerID === printer.id)) {
        const occurrence = occurrenceOf(task);
        if (announced.has(occurrence)) continue;
        announced.add(occurrence);
        if (!first && inputs.prefs().maintenanceDue) tell('maintenance_due', { title: `${task.task} is due on ${printer.name}`, message: task.detail });
      }
    }
    watchPrints();
    later(lookAtTasks, TASK_LOOK_MS);
  };

  const isWatched = (printer: PrinterView) => !stopped && seen.get(printer.id)?.reached?.state === 'printing' && data().printers.some((each) => each.id === printer.id);

  // One picture per printing printer per pass; a printer not printing, or the watch off, keeps none.
  const watchPrints = () => {
    const on = inputs.prefs().printWatch;
    for (const [id, print] of watched) {
      const printer = data().printers.find((each) => each.id === id);
      if (!printer) watched.delete(id);
      else if (!on || !isWatched(printer)) print.pictures = [];
    }
    if (!on) return;
    for (const printer of data().printers) {
      if (!isWatched(printer) || picturing.has(printer.id)) continue;
      picturing.add(printer.id);
      void inputs
        .picture(printer)
        .then(
          (grey) => {
            if (!isWatched(printer)) return;
            const print = watched.get(printer.id) ?? unwatched();
            watched.set(printer.id, print);
            if (!takePicture(print, grey, inputs.now())) return;
            const message = `${quoted(seen.get(printer.id)?.file ?? null, 'Your print')} on ${printer.name} looks different from a minute ago. Worth a look.`;
            tell('print_watch', { title: 'Print watch', message }, message);
          },
          () => undefined,
        )
        .finally(() => picturing.delete(printer.id));
    }
  };

  void lookAtPrinters();
  lookAtTasks();
  return () => {
    stopped = true;
    for (const timer of timers) inputs.clearTimer(timer);
    timers.clear();
    trayEmpty = false;
    showTray([]);
  };
}
