// The library view of the real window over a library of 10,000 generated models and 30,000 prints:
//   first screen: the library store's own opening (aim ≤ 500 ms) with its steps from the page's
//     timeline, the store opened → the first screen of cards painted (aim ≤ 300 ms), beside the same
//     cards drawn again from the ready list, and when the print journal, read after that paint, came;
//   filter: the search benchmark's queries parsed, matched and sorted in the window's own engine,
//     median and 95th percentile against a 16 ms frame, beside the median of five keystrokes
//     (xdotool) to paint (aim ≤ 100 ms);
//   scroll: all 10,000 shown, wheel steps through each mode, the 95th percentile of frame times
//     against 33 ms (two frames of 60 Hz: Mesa draws in software here), the cards in the page and
//     the machine's load average at each; at the end, the same steps over an empty area as large
//     (what the window's repaint alone costs);
//   import: 1,000 small STL files added while typing, a key every 200 ms all through it: keystroke
//     to paint (median aim ≤ 150 ms), the longest frame (aim ≤ 100 ms) and the import's rate beside
//     its rate with nobody typing (within 10%, both at least 500 files/s). One import with nobody
//     typing warms the disk and the program up and is not counted in the rates; then three pairs,
//     one import of each, idle first in every other pair, judged by the median pair's difference
//     (a run's imports get faster one after another on this machine, so one pair decides little).
// Run: bench/run library-view   (it needs Xvfb and a session bus); bench/run --smoke runs it on a
// library of 1,000 models (enough that the journal comes after the first screen), two queries with
// one key each and a warm-up and one pair of imports of 20 files, to check that it runs.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import { importPage, writeSettings } from '../tests/e2e/harness/page.mjs';
import { libraryViewParts as parts, libraryWindow } from '../tests/e2e/desktop/controls.mjs';
import { freshHome, startDesktop, waitFor } from '../tests/e2e/desktop/driver.mjs';
import { recordFrames, recordedFrames } from './frames.mjs';
import { generateModelLibrary } from './model_library.mjs';
import { median, p95, sized, smoke } from './timing.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('..', import.meta.url).pathname;
const desktopRoot = join(root, 'desktop');
const FRAME_MS = 16;
const SCROLL_AIM_MS = 33;
const OPENING_AIM_MS = 500;
const FIRST_SCREEN_AIM_MS = 300;
const KEY_AIM_MS = 100;
const IMPORT_KEY_AIM_MS = 150;
const IMPORT_FRAME_AIM_MS = 100;
/** A key typed while importing at most this often, each once the one before it is painted. */
const KEY_GAP_MS = 200;
const TYPED_QUERY = 'dragon';
const IMPORT_RATE_AIM = 500;
const IMPORTED = sized(1000, 20);
const IMPORT_PAIRS = sized(3, 1);
const KEYS_PER_QUERY = sized(5, 1);
const REDRAWS = sized(7, 1);
const FILTER_RUNS = sized(40, 1);
const WHEEL_STEPS = sized(80, 5);
/** Put before a query, it leaves no model matching. */
const NO_MATCH_MARK = 'q';
const allQueries = [
  'material:PLA', 'printed:never', 'size:>500', 'rating:>=4', 'failed prints this week', 'starred', 'tag:desk lamp',
  'big PETG prints last 14 days', 'show me my favourite PLA models', 'dragon', 'zebra quartz', '',
];
const queries = sized(allQueries, allQueries.slice(0, 2));

const ms = (value) => `${value.toFixed(1).padStart(7)} ms`;
const keyText = (value) => (Number.isFinite(value) ? ms(value) : '(the list stays)');

function put(folder, path, text) {
  const file = join(folder, path);
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
}

/** The generated records written as a library folder. */
function writeLibrary(folder, library) {
  put(folder, 'corvantile.json', JSON.stringify({ libraryID: 'bench-library-view', minReaderVersion: 1 }));
  for (const record of library.items) put(folder, `items/${record.id}.json`, JSON.stringify(record));
  for (const record of library.journal) put(folder, `printing/journal/${record.id}.json`, JSON.stringify(record));
}

function smallStls(folder, tag) {
  for (let at = 0; at < IMPORTED; at += 1) put(folder, `part-${tag}-${String(at).padStart(4, '0')}.stl`, `solid ${tag}${at}\nfacet normal 0 0 1\nendfacet\nendsolid\n`);
}

/** The page modules the filter runs, as one script for the window's engine. */
async function filterScript() {
  const { build } = await import(join(desktopRoot, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  const entry = join(mkdtempSync(join(tmpdir(), 'corvantile-bench-')), 'entry.ts');
  const modules = ['search/search.ts', 'records/formatting.ts', 'records/itemView.ts', 'printRecords/journal.ts'];
  writeFileSync(entry, modules.map((module) => `export * from ${JSON.stringify(join(desktopRoot, 'src', module))};\n`).join(''));
  const out = await build({ root: desktopRoot, configFile: false, logLevel: 'error', build: { write: false, lib: { entry, formats: ['iife'], name: 'benchPage' } } });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

const page = await importPage('records/categories.ts');
const library = generateModelLibrary({ categories: page.modelCategories, ...(smoke ? { models: 1000, prints: 3000 } : {}) });
const env = freshHome();
const folder = join(env.HOME, 'Bench Library');
writeLibrary(folder, library);
// The warm-up with nobody typing, then the pairs, idle first in every other one, so that neither
// kind always meets the library the larger or the disk the warmer.
const IMPORTS = [false, ...Array.from({ length: IMPORT_PAIRS }, (_, pair) => (pair % 2 === 0 ? [false, true] : [true, false])).flat()];
const importFolders = IMPORTS.map((typing, at) => join(env.HOME, `${typing ? 'Typed' : 'Idle'} import ${at + 1}`));
for (const [at, imported] of importFolders.entries()) smallStls(imported, `${IMPORTS[at] ? 'typed' : 'idle'}${at + 1}`);
writeSettings(env, { libraryFolder: folder, deviceId: 'winBENCH1' });
// The generated files reach the disk before the program starts, so that no flush of the file system
// by the program (a batch of records) waits for 40,000 files it did not write.
execFileSync('sync');

const desktop = await startDesktop({ env, dialogs: importFolders });
const ui = libraryWindow(desktop);
const windowId = desktop.windows()[0];
execFileSync('xdotool', ['windowsize', '--sync', windowId, '1280', '820']);
const xdotool = (...args) => execFileSync('xdotool', args);

try {
  // First screen.
  const marks = await waitFor(
    () =>
      desktop.executeScript(() => {
        const at = (name) => performance.getEntriesByName(name)[0]?.startTime;
        const painted = at('library-cards-painted');
        return painted === undefined ? null : { opening: at('library-opening'), opened: at('library-opened'), painted };
      }),
    { message: 'the first screen of cards', timeoutMs: 120_000 },
  );
  // The journal's own turn ends with its change notice and the derived lists' rebuild.
  const steps = await waitFor(
    () =>
      desktop.executeScript(() => {
        const measures = performance.getEntriesByType('measure');
        if (!measures.some((entry) => entry.name === 'store: merge journal')) return null;
        return measures.map((entry) => ({ name: entry.name, start: entry.startTime, ms: entry.duration }));
      }),
    { message: "the journal's load", timeoutMs: 120_000 },
  );
  const redrawn = [];
  for (let run = 0; run < REDRAWS; run += 1) {
    redrawn.push(
      await desktop.executeAsyncScript(async () => {
        const press = (name) => [...document.querySelectorAll('button')].find((button) => button.textContent === name).click();
        press('List');
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        const start = performance.now();
        press('Grid');
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        return performance.now() - start;
      }),
    );
  }
  console.log(`${library.items.length} models, ${library.journal.length} prints; the window at 1280×820`);
  console.log('');
  console.log('first screen');
  console.log(`  the store's own opening                      ${ms(marks.opened - marks.opening)}   aim ≤ ${OPENING_AIM_MS} ms`);
  for (const step of steps.filter((entry) => entry.start < marks.opened)) console.log(`    ${step.name.padEnd(42)} ${ms(step.ms)}`);
  console.log(`  store opened → a screen of cards painted     ${ms(marks.painted - marks.opened)}   aim ≤ ${FIRST_SCREEN_AIM_MS} ms`);
  for (const step of steps.filter((entry) => entry.start >= marks.opened && entry.start < marks.painted)) console.log(`    ${step.name.padEnd(42)} ${ms(step.ms)}`);
  console.log(`  the same cards drawn from the ready list     ${ms(median(redrawn))}   (median of ${redrawn.length})`);
  const journalEnd = Math.max(...steps.filter((entry) => entry.start >= marks.painted).map((entry) => entry.start + entry.ms));
  console.log(`  the print journal, read after that paint     ${ms(journalEnd - marks.painted)}   (after the paint, to its lists rebuilt)`);
  for (const step of steps.filter((entry) => entry.start >= marks.painted)) console.log(`    ${step.name.padEnd(42)} ${ms(step.ms)}`);

  // Filter: the work in the window's engine, then a keystroke to paint through the real search box.
  const computed = await desktop.executeScript(
    `${await filterScript()}
    const [items, journal, queries, now, runs] = arguments;
    const views = items.map(benchPage.itemView);
    const prints = benchPage.printsByModel(benchPage.journalEntries({ records: (kind) => (kind === 'journal' ? journal : []) }));
    const entries = views.map((item) => benchPage.searchEntryOf(item, prints.get(item.id)));
    const last = (item) => prints.get(item.id)?.[0]?.timestamp ?? null;
    return queries.map((text) => {
      const times = [];
      let count = 0;
      for (let run = 0; run < runs; run += 1) {
        const start = performance.now();
        const query = benchPage.parseQuery(text);
        const kept = entries.filter((entry) => benchPage.queryMatches(query, entry, now)).map((entry) => entry.item);
        count = benchPage.sortItems(kept, 'added', last).length;
        times.push(performance.now() - start);
      }
      return { count, times };
    });`,
    library.items,
    library.journal,
    queries,
    library.now,
    FILTER_RUNS,
  );
  // The list's paint is the frame after the models' count changes from what it said at the key:
  // the box and the buttons that follow the typed text at once, an import's changes before the key,
  // or a key that leaves the list as it was never pass for it.
  await desktop.executeScript((view) => {
    window.__typedAt = null;
    window.__keyToPaint = null;
    window.__countAtKey = null;
    const count = () => document.querySelector(view.count)?.textContent;
    document.querySelector(view.search).addEventListener('input', () => (window.__typedAt ??= performance.now()));
    new MutationObserver(() => {
      const typedAt = window.__typedAt;
      if (typedAt !== null && count() !== window.__countAtKey) requestAnimationFrame(() => (window.__keyToPaint ??= performance.now() - typedAt));
    }).observe(document.querySelector(view.models), { childList: true, subtree: true, characterData: true });
  }, parts);
  /**
   * The query is typed behind a mark that makes it match nothing; once the list says so, one key
   * (Delete of the mark) turns it into the query. Answers that key's time to the list's paint, or
   * NaN when the list stays as it was (or an import's end cleared the box first).
   */
  async function keyToPaint(text) {
    const marked = `${NO_MATCH_MARK}${text}`;
    await desktop.executeScript((search) => {
      document.querySelector(search).focus();
      document.querySelector(search).select();
    }, parts.search);
    xdotool('type', '--delay', '0', marked);
    const ready = await waitFor(
      () =>
        desktop.executeScript(
          (typed, view) => {
            if (/^Added \d+ models/.test(document.querySelector(view.status)?.textContent ?? '')) return 'cleared';
            const box = document.querySelector(view.search);
            return box.value === typed && document.querySelector(view.count)?.textContent === '0 models' && 'ready';
          },
          marked,
          parts,
        ),
      { message: `no models for "${marked}"`, timeoutMs: 30_000 },
    );
    if (ready === 'cleared') return NaN;
    await desktop.executeScript((count) => {
      window.__typedAt = null;
      window.__keyToPaint = null;
      window.__countAtKey = document.querySelector(count)?.textContent;
    }, parts.count);
    xdotool('key', 'Home', 'Delete');
    return waitFor(() => desktop.executeScript(() => window.__keyToPaint), { message: `the paint after "${text}"`, timeoutMs: 10_000 }).catch(() => NaN);
  }
  xdotool('mousemove', '--window', windowId, '640', '400');
  console.log('');
  console.log(`filter (the window's engine, ${FILTER_RUNS} runs each)          matches   median      p95   key → paint, median of ${KEYS_PER_QUERY}   frame ${FRAME_MS} ms, aim ≤ ${KEY_AIM_MS} ms`);
  let over = 0;
  let slowKeys = 0;
  for (const [at, text] of queries.entries()) {
    const { count, times } = computed[at];
    if (p95(times) >= FRAME_MS) over += 1;
    const label = text === '' ? '(empty)' : JSON.stringify(text);
    const keys = [];
    // A query whose key leaves the list as it was does so each time.
    for (let key = 0; key < KEYS_PER_QUERY && Number.isFinite(keys.at(-1) ?? 0); key += 1) keys.push(await keyToPaint(text));
    const measured = keys.filter(Number.isFinite);
    const key = measured.length > 0 ? median(measured) : NaN;
    if (key > KEY_AIM_MS) slowKeys += 1;
    console.log(`  ${label.padEnd(40)} ${String(count).padStart(12)} ${ms(median(times))} ${ms(p95(times))}   ${keyText(key)}`);
  }
  console.log(`  ${over === 0 ? `every 95th percentile under ${FRAME_MS} ms` : `${over} of ${queries.length} at or over ${FRAME_MS} ms at the 95th percentile`}`);
  console.log(`  ${slowKeys === 0 ? `every key's median ≤ ${KEY_AIM_MS} ms` : `${slowKeys} of ${queries.length} queries' key medians over ${KEY_AIM_MS} ms`}`);
  xdotool('key', 'ctrl+a', 'BackSpace');

  // Scroll: everything shown, then wheel steps in each mode.
  await waitFor(
    () =>
      desktop.executeScript((button) => {
        const more = document.querySelector(button);
        more?.click();
        return more === null;
      }, parts.more),
    { message: 'all models shown', timeoutMs: 120_000, intervalMs: 50 },
  );
  console.log('');
  console.log(`scroll through ${library.items.length} shown models, ${WHEEL_STEPS} wheel steps     p95 frame   longest   cards in the page   load`);
  /** The wheel steps over the models' area from its top; answers the frame times. */
  async function wheelSteps(area) {
    await desktop.executeAsyncScript(async (scroller) => {
      document.querySelector(scroller).scrollTo(0, 0);
      await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      return true;
    }, area);
    await recordFrames(desktop);
    xdotool('mousemove', '--window', windowId, '640', '500');
    xdotool('click', '--repeat', String(WHEEL_STEPS), '--delay', '25', '5');
    // Two frames more, so that even a list too short to scroll gives a frame time.
    await desktop.painted();
    return recordedFrames(desktop);
  }
  const load = () => loadavg()[0].toFixed(1).padStart(5);
  for (const mode of ['Grid', 'List', 'Showcase']) {
    await ui.press(mode);
    const atStart = load();
    const frames = await wheelSteps(parts.models);
    const cards = await desktop.executeScript((anyCard) => document.querySelectorAll(anyCard).length, parts.anyCard);
    console.log(`  ${mode.padEnd(50)} ${ms(p95(frames))} ${ms(Math.max(...frames))}   ${String(cards).padStart(6)}   ${atStart}   (aim ≤ ${SCROLL_AIM_MS} ms)`);
  }
  await ui.press('Grid');

  // Import: with nobody typing, or while typing. While typing, the box holds a query and
  // one key every KEY_GAP_MS all through the import turns it into no match and back (Home q, Home
  // Delete); each key is timed in the page from its input to the frame after the models' count
  // changed, so the median is over the keys of the whole import. A key whose paint comes after the
  // import's summary (which clears the box) is not counted.
  async function importFolder(typing) {
    // The summary of the import before this one goes, so that this one's is seen.
    if ((await ui.statusText()) !== null) await ui.press('Dismiss', parts.statusLine);
    await waitFor(async () => (await ui.statusText()) === null, { message: 'an empty status line' });
    if (typing) {
      await desktop.executeScript((search) => {
        document.querySelector(search).focus();
        document.querySelector(search).select();
      }, parts.search);
      xdotool('type', '--delay', '0', TYPED_QUERY);
      await waitFor(
        () =>
          desktop.executeScript(
            (typed, view) => document.querySelector(view.search).value === typed && !/^0 models/.test(document.querySelector(view.count)?.textContent ?? '0 models'),
            TYPED_QUERY,
            parts,
          ),
        { message: `the models for "${TYPED_QUERY}"`, timeoutMs: 30_000 },
      );
    }
    const atStart = load();
    await recordFrames(desktop);
    // The import's time is the page's, from the press to its summary, so that a key still waited for
    // when the import ends does not count into it.
    await desktop.executeScript((view) => {
      window.__importEnd = null;
      window.__importKeys = [];
      window.__importKey = null;
      const ended = () => /^Added \d+ models/.test(document.querySelector(view.status)?.textContent ?? '');
      const count = () => document.querySelector(view.count)?.textContent;
      new MutationObserver((_, observer) => {
        if (!ended()) return;
        window.__importEnd = performance.now();
        observer.disconnect();
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
      document.querySelector(view.search).addEventListener('input', () => {
        if (window.__importEnd === null) window.__importKey = { at: performance.now(), count: count() };
      });
      new MutationObserver(() => {
        const key = window.__importKey;
        if (key === null || count() === key.count) return;
        window.__importKey = null;
        requestAnimationFrame((painted) => window.__importEnd === null && window.__importKeys.push(painted - key.at));
      }).observe(document.querySelector(view.models), { childList: true, subtree: true, characterData: true });
      window.__importStart = performance.now();
    }, parts);
    await ui.press('Add Folder');
    const start = Date.now();
    const done = async () => /^Added \d+ models/.test((await ui.statusText()) ?? '');
    for (let key = 0; !(await done()); key += 1) {
      if (Date.now() - start > 600_000) throw new Error('the import did not end');
      if (!typing) {
        await new Promise((wait) => setTimeout(wait, 50));
        continue;
      }
      const sent = Date.now();
      const counted = await desktop.executeScript(() => window.__importKeys.length);
      xdotool('key', 'Home', key % 2 === 0 ? NO_MATCH_MARK : 'Delete');
      await waitFor(
        () => desktop.executeScript((before) => window.__importKeys.length > before || window.__importEnd !== null, counted),
        { message: 'the paint of a key typed while importing', timeoutMs: 10_000, intervalMs: 10 },
      );
      await new Promise((wait) => setTimeout(wait, Math.max(0, KEY_GAP_MS - (Date.now() - sent))));
    }
    const seconds = (await desktop.executeScript(() => window.__importEnd - window.__importStart)) / 1000;
    const frames = await recordedFrames(desktop);
    const keys = await desktop.executeScript(() => window.__importKeys);
    return { typing, seconds, keys, longest: Math.max(...frames), load: atStart };
  }
  const warmUp = await importFolder(IMPORTS[0]);
  const runs = [];
  for (const typing of IMPORTS.slice(1)) runs.push(await importFolder(typing));
  const rateOf = (run) => IMPORTED / run.seconds;
  const pairs = [];
  for (let at = 0; at < runs.length; at += 2) {
    const [idleRun, typedRun] = runs[at].typing ? [runs[at + 1], runs[at]] : [runs[at], runs[at + 1]];
    pairs.push({ idleFirst: !runs[at].typing, idle: rateOf(idleRun), typed: rateOf(typedRun), difference: rateOf(typedRun) / rateOf(idleRun) - 1, load: runs[at].load });
  }
  /** The counted imports with or without typing together: the files of all over their time, every key, the longest frame. */
  const together = (typing) => {
    const chosen = runs.filter((run) => run.typing === typing);
    const keys = chosen.flatMap((run) => run.keys);
    return {
      rate: (IMPORTED * chosen.length) / chosen.reduce((sum, run) => sum + run.seconds, 0),
      each: chosen.map((run) => rateOf(run).toFixed(0)).join(', '),
      keys: keys.length > 0 ? keys : [NaN],
      longest: Math.max(...chosen.map((run) => run.longest)),
    };
  };
  const idle = together(false);
  const typed = together(true);
  const percent = (fraction) => `${fraction >= 0 ? '+' : ''}${(fraction * 100).toFixed(1)}%`;
  const middle = median(pairs.map((pair) => pair.difference));
  console.log('');
  console.log(`import of ${IMPORTED} small STL files: a warm-up with nobody typing, then ${pairs.length} pair(s) of one with nobody typing and one while typing, in turns`);
  const label = (text) => `  ${text.padEnd(44)} `;
  console.log(`${label('the warm-up, not counted in the rates')}${rateOf(warmUp).toFixed(0).padStart(7)} files/s   longest frame ${ms(warmUp.longest)}   load ${warmUp.load}`);
  for (const [at, pair] of pairs.entries()) {
    const rates = `${pair.idle.toFixed(0)} / ${pair.typed.toFixed(0)} files/s`;
    console.log(`${label(`pair ${at + 1}, ${pair.idleFirst ? 'idle' : 'typing'} first: idle / typing`)}${rates.padStart(19)}   ${percent(pair.difference).padStart(7)}   load ${pair.load}`);
  }
  console.log(`${label('the median pair, typing against idle')}${percent(middle).padStart(7)}   aim within 10%`);
  console.log(`  rate with nobody typing                      ${idle.rate.toFixed(0).padStart(7)} files/s   (${idle.each})   longest frame ${ms(Math.max(idle.longest, warmUp.longest))} (the warm-up's too)   aim ≤ ${IMPORT_FRAME_AIM_MS} ms`);
  console.log(`  rate while typing                            ${typed.rate.toFixed(0).padStart(7)} files/s   (${typed.each})   ${percent(typed.rate / idle.rate - 1)} of all together; both ≥ ${IMPORT_RATE_AIM} files/s`);
  console.log(`  keystroke → paint while importing, ${String(typed.keys.length).padStart(3)} keys   median ${ms(median(typed.keys))}   p95 ${ms(p95(typed.keys))}   aim ≤ ${IMPORT_KEY_AIM_MS} ms`);
  console.log(`  longest frame while importing and typing     ${ms(typed.longest)}   aim ≤ ${IMPORT_FRAME_AIM_MS} ms`);
  // What the window's own repaint of the area costs at each frame: the same steps over an empty,
  // opaque area as large as the models' one, laid over it, scrolling as far as the grid does;
  // last, so that the rows above run as they always did.
  await desktop.executeScript((models) => {
    const area = document.querySelector(models);
    const { left, top, width, height } = area.getBoundingClientRect();
    let painted = area;
    while (painted.parentElement && getComputedStyle(painted).backgroundColor === 'rgba(0, 0, 0, 0)') painted = painted.parentElement;
    const empty = document.createElement('div');
    empty.id = 'bench-empty-area';
    empty.style.cssText = `position:fixed;left:${left}px;top:${top}px;width:${width}px;height:${height}px;overflow-y:auto;z-index:1000;background:${getComputedStyle(painted).backgroundColor}`;
    const content = document.createElement('div');
    content.style.height = `${area.scrollHeight}px`;
    empty.append(content);
    document.body.append(empty);
  }, parts.models);
  const emptyLoad = load();
  const empty = await wheelSteps('#bench-empty-area');
  await desktop.executeScript(() => document.getElementById('bench-empty-area').remove());
  console.log('');
  console.log(`the window's repaint alone: the same ${WHEEL_STEPS} wheel steps over an empty area as large as the models'`);
  console.log(`  ${'p95 frame, longest, load'.padEnd(50)} ${ms(p95(empty))} ${ms(Math.max(...empty))}   ${emptyLoad}`);
} finally {
  await desktop.close();
}
