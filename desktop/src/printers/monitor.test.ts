import { afterEach, describe, expect, it, vi } from 'vitest';

import type { NoticePrefs } from '../ui/noticePrefs';
import type { PrinterView } from '../printRecords/printers';
import type { Json } from '../store/canonical';
import { openTestLibrary } from '../store/testing/testLibrary';
import { MAINTENANCE } from './maintenance';
import { startPrinterMonitor, type MonitorInputs } from './monitor';
import { GREY_HEIGHT, GREY_WIDTH, type GreyPicture } from './printWatch';
import type { PrinterState, PrinterStatus } from './status';

const START = Date.parse('2026-03-02T08:00:00.000Z');
const DAY = 86_400_000;

const printer = (name: string, id = `pr-${name}`): PrinterView => ({ id, createdAt: '2026-01-01T00:00:00.000Z', name, apiType: 'octoprint', url: 'http://127.0.0.1', serial: '' });
const BENCH = printer('Bench');

function status(state: PrinterState, stateText = '', file: string | null = null, progress: number | null = null): PrinterStatus {
  return { state, stateText, file, progress };
}

const printing = (progress: number | null, file: string | null = 'Benchy.gcode') => status('printing', 'Printing', file, progress);

type Answer = PrinterStatus | Promise<PrinterStatus> | 'never' | Error;
/** A camera's answer: a flat grey level, a failure's text, or a picture still to come. */
type Picture = number | 'waiting' | 'none' | Promise<GreyPicture> | 'never';

const grey = (level: number): GreyPicture => new Uint8Array(GREY_WIDTH * GREY_HEIGHT).fill(level);

function held() {
  let resolve!: (status: PrinterStatus) => void;
  const answer = new Promise<PrinterStatus>((done) => (resolve = done));
  return { answer, resolve };
}

/** A monitor over fake printers: `answers` tells each printer's next looks, the last one kept. */
async function watch(
  options: { printers?: PrinterView[]; prefs?: Partial<NoticePrefs>; tasks?: Record<string, Json>[]; answers?: Record<string, Answer[]>; cameras?: Record<string, (elapsed: number) => Picture> } = {},
) {
  const { store } = await openTestLibrary();
  for (const [at, task] of (options.tasks ?? []).entries()) await store.put(MAINTENANCE, `mt-${at}`, task);
  vi.useFakeTimers({ now: START, toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  const printers = { list: options.printers ?? [BENCH] };
  const answers = new Map<string, Answer[]>(Object.entries(options.answers ?? {}));
  const cameras = new Map(Object.entries(options.cameras ?? {}));
  const looks: string[] = [];
  const pictures: string[] = [];
  const notices: string[] = [];
  const reports: string[] = [];
  const trays: string[][] = [];
  const prefs: NoticePrefs = { printFinished: true, spoolLow: true, maintenanceDue: true, printWatch: true, ...options.prefs };
  const inputs: Partial<MonitorInputs> = {
    look: (shown) => {
      looks.push(shown.name);
      const queue = answers.get(shown.id) ?? [status('idle', 'Operational')];
      const answer = queue.length > 1 ? queue.shift()! : queue[0]!;
      if (answer === 'never') return new Promise(() => undefined);
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    },
    picture: (shown) => {
      pictures.push(shown.name);
      const answer = cameras.get(shown.id)?.(Date.now() - START) ?? 'none';
      if (answer === 'never') return new Promise(() => undefined);
      if (typeof answer === 'string') return Promise.reject(new Error(answer));
      return typeof answer === 'number' ? Promise.resolve(grey(answer)) : answer;
    },
    notify: (kind, title, message) => notices.push(`${kind} ${title} / ${message}`),
    prefs: () => prefs,
    tray: async (lines) => void trays.push(lines),
  };
  const stop = startPrinterMonitor(store, () => ({ printers: printers.list }), (text) => reports.push(text), inputs);
  return { store, printers, answers, cameras, looks, pictures, notices, reports, trays, prefs, stop, pass: () => vi.advanceTimersByTimeAsync(30_000) };
}

afterEach(() => {
  vi.useRealTimers();
});

describe('print endings', () => {
  it.each<[string, PrinterStatus, PrinterStatus, string | null]>([
    ['finishes near the end', printing(95), status('idle', 'Operational'), 'Print finished on Bench / "Benchy.gcode" is done.'],
    ['finishes by its word at any progress', printing(40), status('idle', 'Complete'), 'Print finished on Bench / "Benchy.gcode" is done.'],
    ['is cancelled', printing(42.4), status('idle', 'Cancelled'), 'Print ended on Bench / "Benchy.gcode" ended at about 42%, before it finished.'],
    ['ends early while idle', printing(60), status('idle', 'Ready'), 'Print ended on Bench / "Benchy.gcode" ended at about 60%, before it finished.'],
    ['stops with no progress known', printing(null), status('idle', ' STOP '), 'Print ended on Bench / "Benchy.gcode" ended before it finished.'],
    ['fails', printing(50), status('error', 'Failed'), 'Print stopped on Bench / "Benchy.gcode" stopped before it finished (stopped on the printer, or it failed).'],
    ['meets an error', printing(50), status('error', 'Heater error'), 'Print stopped on Bench / "Benchy.gcode" stopped with an error: Heater error'],
    ['names no file', printing(99, null), status('idle', 'Operational'), 'Print finished on Bench / The print is done.'],
    ['goes on printing', printing(50), printing(60), null],
    ['was idle already', status('idle', 'Operational'), status('idle', 'Complete'), null],
  ])('a print that %s', async (_, before, after, notice) => {
    const monitor = await watch({ answers: { [BENCH.id]: [before, after] } });
    await monitor.pass();
    expect(monitor.notices).toEqual(notice === null ? [] : [`print_complete ${notice}`]);
    expect(monitor.reports).toEqual(notice === null ? [] : [notice.replace(' / ', ': ')]);
    monitor.stop();
  });

  it.each([
    ['unreachable', 'refused'],
    ['connecting', 'Connecting…'],
  ] as const)('skips a look that is %s, keeping the last reachable state and file', async (state, text) => {
    const monitor = await watch({ answers: { [BENCH.id]: [printing(95), status(state, text), status('idle', 'Operational', null)] } });
    await monitor.pass();
    expect(monitor.notices).toEqual([]);
    await monitor.pass();
    expect(monitor.notices).toEqual(['print_complete Print finished on Bench / "Benchy.gcode" is done.']);
  });

  it('records the first look only, and tells nothing with its choice off', async () => {
    const first = await watch({ answers: { [BENCH.id]: [status('idle', 'Complete')] } });
    await first.pass();
    expect(first.notices).toEqual([]);
    first.stop();
    vi.useRealTimers();

    const off = await watch({ prefs: { printFinished: false }, answers: { [BENCH.id]: [printing(95), status('idle', 'Complete')] } });
    await off.pass();
    expect([off.notices, off.reports]).toEqual([[], []]);
  });
});

describe('cadence', () => {
  it('looks at no printer, and tells the tray one empty list, while there is none', async () => {
    const monitor = await watch({ printers: [] });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(monitor.looks).toEqual([]);
    expect(monitor.trays).toEqual([[]]);
  });

  it('does not ask again while a look is still out, and counts a late look unreachable', async () => {
    const monitor = await watch({ answers: { [BENCH.id]: ['never'] } });
    await vi.advanceTimersByTimeAsync(40_000);
    expect(monitor.looks).toEqual(['Bench']);
    expect(monitor.trays).toEqual([['Bench: not reachable']]);
  });

  it('counts a failed look unreachable', async () => {
    const monitor = await watch({ answers: { [BENCH.id]: [new Error('boom')] } });
    await vi.advanceTimersByTimeAsync(0);
    expect(monitor.trays).toEqual([['Bench: not reachable']]);
  });

  it('adds nothing for an answer that comes for a printer removed meanwhile, or after stop', async () => {
    const monitor = await watch({ printers: [BENCH, printer('Shelf')], answers: { [BENCH.id]: [printing(95)] } });
    await vi.advanceTimersByTimeAsync(0);
    const removed = held();
    monitor.answers.set(BENCH.id, [removed.answer]);
    await vi.advanceTimersByTimeAsync(30_000);
    monitor.printers.list = [printer('Shelf')];
    removed.resolve(status('idle', 'Complete'));
    await vi.advanceTimersByTimeAsync(0);
    expect(monitor.notices).toEqual([]);
    expect(monitor.trays.at(-1)).toEqual(['Shelf: idle']);

    monitor.printers.list = [BENCH];
    monitor.answers.set(BENCH.id, [printing(95)]);
    await monitor.pass();
    const late = held();
    monitor.answers.set(BENCH.id, [late.answer]);
    await monitor.pass();
    const looks = monitor.looks.length;
    monitor.stop();
    late.resolve(status('idle', 'Complete'));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(monitor.looks).toHaveLength(looks);
    expect(monitor.notices).toEqual([]);
    expect(monitor.trays.at(-1)).toEqual([]);
  });
});

describe('maintenance', () => {
  const task = (doneAt: string, everyDays = 30) => ({ printerID: BENCH.id, task: 'Oil the rods', detail: 'A drop on each rod.', everyDays, doneAt });
  const dueAt = (time: number, everyDays = 30) => new Date(time - everyDays * DAY).toISOString();

  it('tells a task that falls due after the first look once, and again after a new service', async () => {
    const monitor = await watch({ tasks: [task(dueAt(START + 1))] });
    await vi.advanceTimersByTimeAsync(6_000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(monitor.notices).toEqual(['maintenance_due Oil the rods is due on Bench / A drop on each rod.']);
    expect(monitor.reports).toEqual(['Oil the rods is due on Bench: A drop on each rod.']);

    await monitor.store.put(MAINTENANCE, 'mt-0', { doneAt: dueAt(Date.now() + 10_000) });
    await vi.advanceTimersByTimeAsync(12_000);
    expect(monitor.notices).toHaveLength(2);
  });

  it.each<[string, Record<string, Json>, Partial<NoticePrefs>]>([
    ['due at the first look', task(dueAt(START)), {}],
    ['due while its choice is off', task(dueAt(START + 1)), { maintenanceDue: false }],
    ['with no whole cycle', task(dueAt(START + 1), 0), {}],
  ])('passes over a task %s', async (_, stored, prefs) => {
    const monitor = await watch({ tasks: [stored], prefs });
    await vi.advanceTimersByTimeAsync(12_000);
    monitor.prefs.maintenanceDue = true;
    await vi.advanceTimersByTimeAsync(12_000);
    expect(monitor.notices).toEqual([]);
  });

  it('counts from createdAt when doneAt is no time', async () => {
    const monitor = await watch({ tasks: [{ ...task('soon'), createdAt: dueAt(START + 1) }] });
    await vi.advanceTimersByTimeAsync(6_000);
    expect(monitor.notices).toHaveLength(1);
  });
});

describe('print watch', () => {
  /** Grey 0, and `level` from 30 s on. */
  const changingTo = (level: number) => (elapsed: number) => (elapsed < 30_000 ? 0 : level);
  const WATCH_TEXT = '"Benchy.gcode" on Bench looks different from a minute ago. Worth a look.';

  it.each<[string, { answers?: Record<string, Answer[]>; camera: (elapsed: number) => Picture; prefs?: Partial<NoticePrefs>; ms?: number }, boolean, boolean]>([
    ['a picture changed by over 40 of 255 from a minute ago', { camera: changingTo(41) }, true, true],
    ['a picture changed by 40 only', { camera: changingTo(40) }, true, false],
    ['a change while its first pictures are only recorded', { camera: (elapsed) => (elapsed < 12_000 ? 0 : 255), ms: 60_000 }, true, false],
    ['a camera that has none', { camera: () => 'none' }, true, false],
    ['a camera still waiting', { camera: () => 'waiting' }, true, false],
    ['an idle printer', { answers: { [BENCH.id]: [status('idle', 'Operational')] }, camera: changingTo(255) }, false, false],
    ['a paused printer', { answers: { [BENCH.id]: [status('paused', 'Paused', 'Benchy.gcode', 50)] }, camera: changingTo(255) }, false, false],
    ['its choice off', { camera: changingTo(255), prefs: { printWatch: false } }, false, false],
  ])('looks at %s', async (_, { answers = { [BENCH.id]: [printing(50)] }, camera, prefs, ms = 70_000 }, asked, told) => {
    const monitor = await watch({ answers, prefs, cameras: { [BENCH.id]: camera } });
    await vi.advanceTimersByTimeAsync(ms);
    expect(monitor.pictures.length > 0).toBe(asked);
    expect(monitor.notices).toEqual(told ? [`print_watch Print watch / ${WATCH_TEXT}`] : []);
    expect(monitor.reports).toEqual(told ? [WATCH_TEXT] : []);
  });

  it('asks one picture per 6 s look, and tells a printer again only over 10 minutes after its last alert', async () => {
    // Changes at 30 s (told at 66 s), at 6 min (within 10 minutes of it) and at 11 min 10 s.
    const level = (elapsed: number) => (elapsed < 30_000 ? 0 : elapsed < 360_000 ? 100 : elapsed < 670_000 ? 0 : 100);
    const monitor = await watch({ answers: { [BENCH.id]: [printing(50, null)] }, cameras: { [BENCH.id]: level } });
    await vi.advanceTimersByTimeAsync(66_000);
    expect(monitor.pictures).toHaveLength(11);
    expect(monitor.notices).toEqual(['print_watch Print watch / Your print on Bench looks different from a minute ago. Worth a look.']);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(monitor.notices).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(monitor.notices).toHaveLength(2);
  });

  it('starts again from nothing when a printer prints again', async () => {
    // Printing, idle at the 30 s look, printing again at 60 s with another picture.
    const monitor = await watch({ answers: { [BENCH.id]: [printing(50), status('idle', 'Operational'), printing(1)] }, cameras: { [BENCH.id]: (elapsed) => (elapsed < 45_000 ? 0 : 200) } });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(monitor.notices.filter((notice) => notice.startsWith('print_watch'))).toEqual([]);
  });

  it('never asks a camera still asked again, and adds nothing for a picture after removal or stop', async () => {
    const monitor = await watch({ printers: [BENCH, printer('Shelf')], answers: { [BENCH.id]: [printing(50)], 'pr-Shelf': [printing(50)] }, cameras: { [BENCH.id]: () => 'never', 'pr-Shelf': changingTo(255) } });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(monitor.pictures.filter((name) => name === 'Bench')).toHaveLength(1);

    const removed = { resolve: (_: GreyPicture) => undefined as void };
    monitor.cameras.set('pr-Shelf', () => new Promise<GreyPicture>((resolve) => (removed.resolve = resolve)));
    await vi.advanceTimersByTimeAsync(6_000);
    monitor.printers.list = [BENCH];
    removed.resolve(grey(255));
    await vi.advanceTimersByTimeAsync(0);
    expect(monitor.notices).toEqual([]);

    monitor.printers.list = [BENCH, printer('Shelf')];
    const late = { resolve: (_: GreyPicture) => undefined as void };
    monitor.cameras.set('pr-Shelf', () => new Promise<GreyPicture>((resolve) => (late.resolve = resolve)));
    await vi.advanceTimersByTimeAsync(30_000);
    const asked = monitor.pictures.length;
    monitor.stop();
    late.resolve(grey(0));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(monitor.pictures).toHaveLength(asked);
    expect(monitor.notices).toEqual([]);
  });
});

describe('tray lines', () => {
  it('has a line per printer in their order, with the percent while printing', async () => {
    const monitor = await watch({
      printers: [BENCH, printer('Shelf'), printer('X1'), printer('Desk\nLeft', 'pr-Desk')],
      answers: {
        [BENCH.id]: [printing(42.3)],
        'pr-Shelf': [printing(null)],
        'pr-X1': [status('unreachable', 'refused')],
        'pr-Desk': [status('paused', 'Paused', 'a.gcode', 10)],
      },
    });
    await vi.advanceTimersByTimeAsync(0);
    expect(monitor.trays).toEqual([['Bench: printing 42%', 'Shelf: printing', 'X1: not reachable', 'Desk Left: paused']]);
    monitor.stop();
    expect(monitor.trays.at(-1)).toEqual([]);
  });
});
