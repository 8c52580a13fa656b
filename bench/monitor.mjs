// The printer monitor and the Spoolman sync on the page's side, for 50 printers and 1,000 spools:
// one look at every printer (their answers read, the endings checked, the tray's lines made) beside
// JSON.parse of the same 50 answers; in chromium, one print-watch pass over 50 camera pictures
// (each shrunk to grey in the workers and compared with a minute before: the page's thread's time
// and the time to the last picture; the same with each picture asked a task after the one before,
// as camera answers come in; and the same shrunk on the page's thread) beside one canvas
// read of a picture; and one sync of 1,000 listed spools into a library beside store.apply of the
// 1,000 records that sync writes, made beforehand. Aims: a look within 5 ms; a watch pass within 20 ms of the page's
// thread; a sync within 1.5 times the apply.
// Run: bench/run monitor   (or node bench/monitor.mjs)
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { buildChecksPage, importPage } from '../tests/e2e/harness/page.mjs';
import { median, p95, sized, timed } from './timing.mjs';

const PRINTERS = sized(50, 3);
const SPOOLS = sized(1_000, 10);
const RUNS = sized(30, 1);
const WARM_UP = sized(5, 0);
const [WIDTH, HEIGHT] = sized([640, 360], [64, 36]);
const LOOK_AIM_MS = 5;
const WATCH_AIM_MS = 20;
const SYNC_AIM = 1.5;

const page = await importPage('printers/monitor.ts', 'printers/spoolman.ts', 'printers/status.ts', 'store/testing/testLibrary.ts');

const encoder = new TextEncoder();
const printers = Array.from({ length: PRINTERS }, (_, at) => ({ id: `pr-${at}`, createdAt: '2026-01-01T00:00:00.000Z', name: `Printer ${at}`, apiType: 'octoprint', url: `http://127.0.0.${at + 1}` }));
const answerOf = (at) =>
  JSON.stringify({
    job: { file: { name: `part-${at}.gcode`, display: `part-${at}.gcode`, path: `part-${at}.gcode`, origin: 'local', size: 4096 }, estimatedPrintTime: 1800 },
    progress: { completion: (at * 7) % 100, filepos: 1733, printTime: 600, printTimeLeft: 1200 },
    state: 'Printing',
  });
const answers = printers.map((_, at) => encoder.encode(answerOf(at)));
const byUrl = new Map(printers.map((printer, at) => [printer.url, answers[at]]));
const printerTransport = { send: async (printer) => ({ status: 200, body: byUrl.get(printer.url) }) };

/** One look of a fresh monitor: from its start to the tray's lines. */
async function oneLook() {
  let told;
  const shown = new Promise((resolve) => (told = resolve));
  const stop = page.startPrinterMonitor({ records: () => [] }, () => ({ printers }), () => undefined, {
    setTimer: () => 0,
    clearTimer: () => undefined,
    look: (printer) => page.printerStatus(printerTransport, printer),
    notify: () => undefined,
    prefs: () => ({ printFinished: true, spoolLow: true, maintenanceDue: true, printWatch: true }),
    tray: async (lines) => lines.length > 0 && told(lines),
  });
  const lines = await shown;
  stop();
  return lines;
}

const listed = Array.from({ length: SPOOLS }, (_, id) => ({
  id: id + 1,
  initial_weight: 1000,
  used_weight: (id * 13) % 1000,
  lot_nr: `LOT-${id}`,
  comment: '',
  archived: id % 17 === 0,
  filament: { name: `Colour ${id}`, material: ['PLA', 'PETG', 'ABS'][id % 3], color_hex: (id * 99991).toString(16).padStart(6, '0').slice(0, 6), weight: 1000, vendor: { name: 'Acme' } },
}));
const listBody = encoder.encode(JSON.stringify(listed));
const spoolmanTransport = { send: async () => ({ status: 200, body: listBody }) };
const settings = { enabled: true, autoSync: false, url: '127.0.0.1:7912' };

/** The records one sync hands to `store.apply`, to write again as they are. */
async function recordsOfASync() {
  const { store } = await page.openTestLibrary();
  let written = [];
  const apply = store.apply.bind(store);
  await page.syncSpoolman({ records: (kind) => store.records(kind), apply: (operations) => ((written = operations), apply(operations)) }, spoolmanTransport, settings);
  return written;
}
const syncRecords = await recordsOfASync();

async function runs(work) {
  const times = [];
  let answer;
  for (let run = 0; run < WARM_UP + RUNS; run += 1) {
    const { ms, value } = await work();
    answer = value;
    if (run >= WARM_UP) times.push(ms);
  }
  return { answer, median: median(times), p95: p95(times) };
}

/**
 * The watch passes and canvas reads, timed in chromium on the checks page: each pass from its start
 * to its last grey picture, and the time the page's thread spent on it (chromium's own count of its
 * tasks' time, read before and after), with the pictures shrunk in the workers as the program does,
 * all asked at once or each a task after the one before, and, beside them, on the page's thread.
 */
async function watchFigures() {
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-monitor-bench-'));
  await buildChecksPage(folder);
  const { startBrowser } = await import('../tests/e2e/browser/driver.mjs');
  const browser = await startBrowser({ mounts: { '/': folder }, path: '/geometry-checks.html' });
  try {
    await browser.page.waitForFunction(() => window.watchChecks);
    const devtools = await browser.page.context().newCDPSession(browser.page);
    await devtools.send('Performance.enable');
    const threadMs = async () => 1000 * (await devtools.send('Performance.getMetrics')).metrics.find((metric) => metric.name === 'TaskDuration').value;
    await browser.page.evaluate(([count, width, height]) => window.watchChecks.preparePass(count, width, height), [PRINTERS, WIDTH, HEIGHT]);
    const expected = Math.floor(PRINTERS / 2);
    const ways = { workers: ['workers', false], apart: ['workers', true], page: ['page', false] };
    const times = { workers: { pass: [], thread: [] }, apart: { pass: [], thread: [] }, page: { pass: [], thread: [] }, read: [], empty: [] };
    for (let run = 0; run < WARM_UP + RUNS; run++) {
      for (const [way, [where, apart]] of Object.entries(ways)) {
        const before = await threadMs();
        const { ms, alerts } = await browser.page.evaluate(([place, oneByOne]) => window.watchChecks.onePass(place, oneByOne), [where, apart]);
        const thread = (await threadMs()) - before;
        if (alerts !== expected) throw new Error(`the watch pass (${way}) told ${alerts} changed pictures of ${PRINTERS}, not ${expected}`);
        times[way].pass.push(ms);
        times[way].thread.push(thread);
      }
      times.read.push(await browser.page.evaluate(([width, height]) => window.watchChecks.oneRead(width, height), [WIDTH, HEIGHT]));
      const before = await threadMs();
      await browser.page.evaluate(() => undefined);
      times.empty.push((await threadMs()) - before);
    }
    const figures = (list) => ({ median: median(list.slice(WARM_UP)), p95: p95(list.slice(WARM_UP)) });
    const both = ({ pass, thread }) => ({ pass: figures(pass), thread: figures(thread) });
    return { workers: both(times.workers), apart: both(times.apart), page: both(times.page), read: figures(times.read), empty: figures(times.empty) };
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

const look = await runs(() => timed(oneLook));
const watch = await watchFigures();
const parse = await runs(() => timed(() => answers.map((bytes) => JSON.parse(new TextDecoder().decode(bytes)))));
const sync = await runs(async () => {
  const { store } = await page.openTestLibrary();
  return timed(() => page.syncSpoolman(store, spoolmanTransport, settings));
});
const apply = await runs(async () => {
  const { store } = await page.openTestLibrary();
  const records = structuredClone(syncRecords);
  return timed(() => store.apply(records));
});

if (look.answer.length !== PRINTERS || !look.answer[0].startsWith('Printer 0: printing')) throw new Error(`the look made the lines ${JSON.stringify(look.answer.slice(0, 2))}`);
if (syncRecords.length !== SPOOLS) throw new Error(`the sync wrote ${syncRecords.length} records of ${SPOOLS}`);
if (sync.answer !== SPOOLS) throw new Error(`the sync took ${sync.answer} spools of ${SPOOLS}`);

const ms = (value) => value.toFixed(2).padStart(8);
const line = (label, figures, aim) => console.log(`${label.padEnd(52)} ${ms(figures.median)} ${ms(figures.p95)}   ${aim}`);
console.log(`${PRINTERS} printers, ${SPOOLS} Spoolman spools; ${RUNS} runs after ${WARM_UP}; milliseconds`);
console.log('');
console.log(`${''.padEnd(52)} ${'median'.padStart(8)} ${'p95'.padStart(8)}   aim`);
line(`one look at ${PRINTERS} printers, to the tray's lines`, look, `${LOOK_AIM_MS} ms`);
line(`beside: JSON.parse of the ${PRINTERS} answers`, parse, '');
console.log(`a watch pass over ${PRINTERS} pictures of ${WIDTH}x${HEIGHT} (chromium), shrunk in the workers:`);
line('  the page\'s thread', watch.workers.thread, `${WATCH_AIM_MS} ms`);
line('  from its start to its last grey picture', watch.workers.pass, '');
console.log('the same pass in the workers, each picture asked a task after the one before:');
line('  the page\'s thread', watch.apart.thread, '');
line('  from its start to its last grey picture', watch.apart.pass, '');
console.log('the same pass shrunk on the page\'s thread:');
line('  the page\'s thread', watch.page.thread, '');
line('  from its start to its last grey picture', watch.page.pass, '');
line('beside: one canvas read of one picture', watch.read, '');
line('beside: the page\'s thread for an empty call', watch.empty, '');
line(`one sync of ${SPOOLS} spools into an empty library`, sync, `${SYNC_AIM}x the apply`);
line(`beside: store.apply of the ${SPOOLS} records it writes`, apply, '');
console.log('');
console.log(`the look ${look.median <= LOOK_AIM_MS ? 'meets' : 'misses'} its aim; the watch pass ${watch.workers.thread.median <= WATCH_AIM_MS ? 'meets' : 'misses'} its aim on the page's thread; the sync takes ${(sync.median / apply.median).toFixed(2)}x the apply (${sync.median / apply.median <= SYNC_AIM ? 'meets' : 'misses'} its aim)`);
