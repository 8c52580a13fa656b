// Runs the page's own TypeScript modules in node over the command harness, so that page logic can
// be checked against the real native layer.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { freshHome, startHarness } from './harness.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
const desktop = join(root, 'desktop');

/** Imports page modules (paths relative to desktop/src) as one module graph; answers their exports. */
export async function importPage(...modules) {
  const { runnerImport } = await import(join(desktop, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  const { watModules } = await import(join(desktop, 'watModules.mjs'));
  const folder = mkdtempSync(join(tmpdir(), 'corvantile-page-'));
  const entry = join(folder, 'entry.ts');
  try {
    writeFileSync(entry, modules.map((module) => `export * from ${JSON.stringify(join(desktop, 'src', module))};\n`).join(''));
    const { module } = await runnerImport(entry, { configFile: false, root: desktop, plugins: [watModules()] });
    return module;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** A package of the page's own node_modules, such as fflate. */
export async function desktopModule(name) {
  const { createRequire } = await import('node:module');
  return import(createRequire(join(desktop, 'package.json')).resolve(name));
}

/** Builds the geometry test page (`vite build --mode checks`) into `outDir`. */
export async function buildChecksPage(outDir) {
  const { build } = await import(join(desktop, 'node_modules', 'vite', 'dist', 'node', 'index.js'));
  await build({ root: desktop, mode: 'checks', logLevel: 'error', build: { outDir, emptyOutDir: true } });
}

/**
 * A command call of the page's bridge (`invoke` of `platform/shell.ts`) that reaches one harness.
 * Calls overlap as the window's do: the harness brings each answer back with its call's id.
 */
export function harnessInvoke(harness) {
  return async (name, payload, headers) => {
    const answer =
      payload instanceof Uint8Array ? await harness.callBytes(name, payload, headers) : await harness.call(name, payload ?? {});
    if ('err' in answer) throw answer.err;
    if ('bytes_base64' in answer) return new Uint8Array(Buffer.from(answer.bytes_base64, 'base64'));
    return answer.ok;
  };
}

/**
 * A `listen` of the page's bridge that hands the page the harness's events of one name, as the
 * program hands them to its page.
 */
export function harnessListen(harness) {
  return async (name, handler) => {
    const stop = harness.onEvent((message) => {
      if (message.event === name) handler({ event: name, payload: message.payload });
    });
    return async () => stop();
  };
}

/**
 * Makes the page's command bridge (`platform/shell.ts`) call the harness and hear its events. Called
 * again with another harness, it re-points the bridge: later calls go there, and what listens from
 * then on hears that harness, while earlier listeners keep hearing the one they listened to.
 */
export function bridgeToHarness(harness) {
  const internals = { invoke: harnessInvoke(harness), listen: harnessListen(harness), occtBase: '' };
  globalThis.window = { __CORVANTILE_INTERNALS__: internals };
}

/** Waits until the page's linked-folder controller has no pass running or queued. */
export async function controllerSettled(controller, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  // Passes hand over to queued ones within one turn of the event loop, so an idle look between turns is final.
  while (controller.scanning) {
    if (Date.now() > deadline) throw new Error(`the linked-folder controller still reads after ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** Writes settings.json into a fresh HOME, as the first-run set-up leaves it, with the places of `links`. */
export function writeSettings(env, { libraryFolder, deviceId, links = {} }) {
  const folder = join(env.XDG_CONFIG_HOME, 'app.corvantile.desktop');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'settings.json'), JSON.stringify({ libraryFolder, deviceId, links }, null, 2));
}

/** A fresh HOME whose settings name a new empty library folder, and an empty folder "work" beside it. */
export function libraryHome(deviceId = 'winE2E01', prefix = undefined) {
  const env = freshHome(prefix);
  const library = join(env.HOME, 'Corvantile Library');
  const work = join(env.HOME, 'work');
  mkdirSync(library);
  mkdirSync(work);
  writeSettings(env, { libraryFolder: library, deviceId });
  return { env, library, work };
}

/** A harness on a fresh HOME whose settings name a new empty library folder, with the page's bridge on it. */
export function libraryHarness(deviceId) {
  const { env, library } = libraryHome(deviceId);
  const harness = startHarness({ env });
  bridgeToHarness(harness);
  return { env, harness, library };
}
