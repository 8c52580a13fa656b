// Runs one measurement in today's program and in the program before (the tree bench/run builds
// into build/before-<commit>, named by CORVANTILE_BEFORE_ROOT), each in a node process of its own
// whose CORVANTILE_ROOT names the tree, so that each uses its own harness, page and test helpers.
// A measurement is this same script file run with `--measure NAME ARGS…`; it prints one JSON line.
import { execFileSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const nowRoot = process.env.CORVANTILE_ROOT ?? new URL('..', import.meta.url).pathname;
export const beforeRoot = process.env.CORVANTILE_BEFORE_ROOT;

/** Runs `script --measure name …args` in the tree at `root`; answers its JSON line. */
export function measureIn(root, script, name, args = []) {
  const out = execFileSync(process.execPath, [script, '--measure', name, ...args.map(String)], {
    env: { ...process.env, CORVANTILE_ROOT: root },
    stdio: ['ignore', 'pipe', 'inherit'],
    maxBuffer: 1 << 26,
  });
  const line = out.toString().trim().split('\n').at(-1);
  return JSON.parse(line);
}

/**
 * Removes the home of a window that has closed. Its web process may still write its shader cache
 * there for a moment after the program ended, so a removal that meets a new file starts again.
 */
export async function removeWindowHome(home) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      rmSync(home, { recursive: true, force: true });
      return;
    } catch (error) {
      if (error.code !== 'ENOTEMPTY' || attempt === 40) throw error;
      await sleep(250);
    }
  }
}

/** The measurement asked for on the command line, or null in the parent. */
export function measurement() {
  const at = process.argv.indexOf('--measure');
  return at < 0 ? null : { name: process.argv[at + 1], args: process.argv.slice(at + 2) };
}

/**
 * The first of these page module paths (from desktop/src) that the tree being measured has: a
 * module's path today, then where it was in the program before.
 */
export const pageModuleIn = (...paths) =>
  paths.find((path) => existsSync(join(process.env.CORVANTILE_ROOT, 'desktop', 'src', path))) ?? paths[0];

/** A module of the tree being measured, by its path from the tree's root. */
export function fromTree(path) {
  return import(`${process.env.CORVANTILE_ROOT}/${path}`);
}

/** Prints rows of [work, before, now, reference, aim] as a table. */
export function printTable(rows) {
  const header = ['work', 'before', 'now', 'reference', 'aim'];
  const all = [header, ...rows];
  const widths = header.map((_, column) => Math.max(...all.map((row) => String(row[column]).length)));
  const line = (row) => `| ${row.map((cell, column) => String(cell).padEnd(widths[column])).join(' | ')} |`;
  console.log(line(header));
  console.log(`| ${widths.map((width) => '-'.repeat(width)).join(' | ')} |`);
  for (const row of rows) console.log(line(row));
}

/** The page script of a frame probe: the longest gap between animation frames while it runs. */
export function startFrameProbe() {
  const probe = { longest: 0, frames: 0, over50: 0, facts: [], running: true };
  let last = performance.now();
  const frame = (time) => {
    const gap = time - last;
    last = time;
    probe.frames += 1;
    probe.longest = Math.max(probe.longest, gap);
    if (gap > 50) probe.over50 += 1;
    if (probe.running) requestAnimationFrame(frame);
  };
  requestAnimationFrame((time) => {
    last = time;
    requestAnimationFrame(frame);
  });
  // app_facts asked every 100 ms: how long each answer took.
  probe.timer = setInterval(async () => {
    const start = performance.now();
    await window.__CORVANTILE_INTERNALS__.invoke('app_facts', {});
    probe.facts.push(performance.now() - start);
  }, 100);
  window.__frameProbe = probe;
}

/** The probe over `ms` of the page doing nothing: what the machine alone does to the frames. */
async function idleFrames(desktop, ms = 2000) {
  await desktop.executeScript(startFrameProbe);
  await new Promise((resolve) => setTimeout(resolve, ms));
  return desktop.executeScript(stopFrameProbe);
}

/**
 * The library view's controls of the tree's real-window tests (`libraryWindow` of
 * tests/e2e/desktop/controls.mjs). The program before had no such helper: its tests knew the view
 * by its count of models and read the first status line, as this stand-in does.
 */
async function libraryControls(desktop) {
  const controls = await fromTree('tests/e2e/desktop/controls.mjs').catch(() => null);
  if (controls?.libraryWindow) return controls.libraryWindow(desktop);
  const { waitFor } = await fromTree('tests/e2e/desktop/driver.mjs');
  return {
    shown: (timeoutMs) =>
      waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid="library-count"]') !== null), { message: 'the library view', timeoutMs }),
    statusText: () => desktop.executeScript(() => document.querySelector('[role="status"]')?.textContent ?? null),
  };
}

/**
 * Opens the tree's program on `env` and, once its library view is drawn, runs `work` (desktop,
 * waitFor, the view's controls) under the frame probe, after two seconds of the probe over the idle
 * window. Answers the probe's figures with `idle` and `ms`, and what `work` answered as `value`.
 */
export async function probedInWindow(env, work) {
  const { startDesktop, waitFor } = await fromTree('tests/e2e/desktop/driver.mjs');
  const desktop = await startDesktop({ env });
  try {
    const view = await libraryControls(desktop);
    await view.shown(30000);
    const idle = await idleFrames(desktop);
    await desktop.executeScript(startFrameProbe);
    const start = performance.now();
    const value = await work(desktop, waitFor, view);
    const ms = performance.now() - start;
    return { ms, idle, value, ...(await desktop.executeScript(stopFrameProbe)) };
  } finally {
    await desktop.close();
  }
}

/** The page script that ends the probe and answers its figures. */
export function stopFrameProbe() {
  const probe = window.__frameProbe;
  probe.running = false;
  clearInterval(probe.timer);
  return { longest: probe.longest, frames: probe.frames, over50: probe.over50, factsLongest: Math.max(0, ...probe.facts), facts: probe.facts.length };
}
