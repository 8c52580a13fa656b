// A model page's tools and estimate in the real window, over a library holding the measured 20 mm
// cube and a PLY scan: the cube sliced by the installed PrusaSlicer through its button and the G-code
// kept, a copy saved and a share written through scripted dialogs, the blob shown in a file manager
// on a private bus, the model opened in recording stand-ins, another computer asked to slice it, and
// a read-only library that offers none of it.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { daysAgo, readRecord, stampOf, writeBlob, writeLibraryFile, writeRecord } from '../support/libraryFolder.mjs';
import { nameHasOwner, python, startSessionBus } from '../support/session_bus.mjs';
import { cubeStl, mk3Summary, settingsFolder, writeSlicerSettings } from '../support/slicing.mjs';
import { openModelCard, pressButton, waitText, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const callsScript = new URL('../support/file_manager_calls.py', import.meta.url).pathname;
const CUBE = { triangles: 12, size: [20, 20, 20], volume: 8000, invalid: 0, degenerate: 0 };
const SLICED = `Sliced with PrusaSlicer (${mk3Summary}). The G-code is kept with this model.`;
const WAITING_NOTE =
  'Asked another PC to slice this model. A PC on this library that has PrusaSlicer slices it the next time Corvantile is open there, and the G-code appears here.';
const NO_PRESETS = 'PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.';

/**
 * A fresh HOME for `device` whose settings name `library`, or a new library folder holding the
 * measured cube (with the fields `cube(folder)` gives) and a PLY scan.
 */
function cubeLibrary(device, { library = null, readOnly = false, cube = () => ({}) } = {}) {
  const env = freshHome();
  const folder = library ?? join(env.HOME, 'Corvantile Library');
  const work = join(env.HOME, 'work');
  mkdirSync(work, { recursive: true });
  if (!library) {
    writeLibraryFile(folder, 'corvantile.json', JSON.stringify({ libraryID: 'e2e-tools', minReaderVersion: readOnly ? 2 : 1 }));
    const stamp = stampOf(device, 1);
    const fields = { importedAt: daysAgo(2), category: 'Functional', tags: [] };
    writeRecord(folder, 'item', 'cube', { displayName: 'Cube', ...writeBlob(folder, 'Cube.stl', cubeStl()), measurements: CUBE, ...fields, ...cube(folder) }, stamp);
    writeRecord(folder, 'item', 'scan', { displayName: 'Scan', ...writeBlob(folder, 'Scan.ply', 'ply\nformat ascii 1.0\nend_header\n'), ...fields }, stamp);
  }
  writeSettings(env, { libraryFolder: folder, deviceId: device });
  return { env, library: folder, work };
}

/** A folder holding `programs` as recording stand-ins, and links to the few system programs the window's start needs. */
function programsFolder(home, programs, { system = true } = {}) {
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  for (const name of programs) copyFileSync(new URL('../support/fake_slicer.sh', import.meta.url), join(bin, name));
  if (system) return { PATH: `${bin}:${process.env.PATH}`, FAKE_PROGRAM_LOG: join(home, 'programs.log') };
  for (const name of ['WebKitWebDriver', 'mv']) symlinkSync(execFileSync('which', [name]).toString().trim(), join(bin, name));
  return { PATH: bin, FAKE_PROGRAM_LOG: join(home, 'programs.log') };
}

/** The lines of the stand-ins' log: [name, first argument]. */
function programsStarted(home) {
  const log = join(home, 'programs.log');
  if (!existsSync(log)) return [];
  return readFileSync(log, 'utf8').trim().split('\n').map((line) => {
    const [name, , argument] = line.split(' ');
    return [name, Buffer.from(argument, 'base64').toString()];
  });
}

/** A FileManager1 stand-in on a bus of its own that records ShowItems. */
async function fileManagerBus() {
  const bus = await startSessionBus();
  const service = spawn(python, ['-m', 'dbusmock', 'org.freedesktop.FileManager1', '/org/freedesktop/FileManager1', 'org.freedesktop.FileManager1'], {
    env: { ...process.env, ...bus.env },
    stdio: 'ignore',
  });
  await waitFor(() => nameHasOwner(bus.address, 'org.freedesktop.FileManager1'), { message: 'the file manager on the bus' });
  execFileSync('gdbus', [
    'call', '--address', bus.address, '--dest', 'org.freedesktop.FileManager1', '--object-path', '/org/freedesktop/FileManager1',
    '--method', 'org.freedesktop.DBus.Mock.AddMethod', 'org.freedesktop.FileManager1', 'ShowItems', 'ass', '', '',
  ]);
  return {
    env: bus.env,
    shownItems: () => JSON.parse(execFileSync(python, [callsScript, bus.address]).toString()),
    close() {
      service.kill();
      bus.close();
    },
  };
}

/** The page's parts this file reads, for one window. */
function pageOf(desktop) {
  const script = (message, body, ...args) => waitFor(() => desktop.executeScript(body, ...args), { message, timeoutMs: 30000 });
  return {
    /** The texts of the Tools section's buttons, in order. */
    toolButtons: () => desktop.executeScript(() => [...(document.querySelector('[data-testid="detail-tools"]')?.querySelectorAll('button') ?? [])].map((button) => button.textContent)),
    /** Waits until the Tools section's buttons are these, once this computer's slicers are known. */
    async waitButtons(expected) {
      const want = JSON.stringify(expected);
      const shown = () => desktop.executeScript(() => JSON.stringify([...(document.querySelector('[data-testid="detail-tools"]')?.querySelectorAll('button') ?? [])].map((button) => button.textContent)));
      await waitFor(async () => (await shown()) === want, { message: `the buttons ${want}` }).catch(async (error) => {
        throw new Error(`${error.message}; shown: ${await shown()}`);
      });
    },
    note: () => desktop.executeScript(() => document.querySelector('[data-testid="tools-note"]')?.textContent ?? null),
    waitNote: (text) => waitText(desktop, '[data-testid="tools-note"]', (shown) => shown === text, `the note "${text}"`),
    press: (label) => pressButton(desktop, label, '[data-testid="detail-tools"]'),
    status: () => desktop.executeScript(() => document.querySelector('[data-testid="status"] span')?.textContent ?? null),
    script,
    async theme(mode) {
      await desktop.executeScript((chosen) => localStorage.setItem('cn_theme_mode', chosen), mode);
      await desktop.navigate(await desktop.url());
      await script(`the ${mode} theme`, (chosen) => document.documentElement.dataset.theme === chosen, mode);
    },
    /** Scrolls the side panel so that the element `selector` finds is at its top. */
    scrollTo: (selector) =>
      desktop.executeScript((found) => {
        const panel = document.querySelector('[data-testid="detail-panel"]');
        panel.scrollTop += document.querySelector(found).getBoundingClientRect().top - panel.getBoundingClientRect().top - 16;
      }, selector),
  };
}

const activityDetails = (library) => {
  const folder = join(library, 'printing', 'activity');
  return existsSync(folder) ? readdirSync(folder).map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')).fields.detail?.v ?? null) : [];
};

describe('a model page’s tools in the real window, with PrusaSlicer installed', () => {
  let desktop;
  let page;
  let home;
  let fileManager;
  before(async () => {
    home = cubeLibrary('winE2E01');
    writeSlicerSettings(home.env);
    fileManager = await fileManagerBus();
    const dialogs = [join(home.work, 'Cube.stl'), join(home.work, 'Cube.cvpack')];
    desktop = await startDesktop({ env: home.env, dialogs, extraEnv: fileManager.env });
    page = pageOf(desktop);
    await windowSize(desktop, 1280, 820);
    mkdirSync(screenshots, { recursive: true });
  });
  after(async () => {
    await desktop?.close();
    fileManager?.close();
  });

  /** Screenshots of the panel scrolled to `selector` in both window sizes and both themes, once `ready` shows. */
  async function shots(name, selector, ready = selector) {
    for (const mode of ['dark', 'light']) {
      await page.theme(mode);
      await openModelCard(desktop, 'Cube');
      await page.script(ready, (found) => document.querySelector(found) !== null, ready);
      for (const [width, height] of [[1280, 820], [900, 600]]) {
        await windowSize(desktop, width, height);
        await page.scrollTo(selector);
        await desktop.screenshot(join(screenshots, `${name}-${width}x${height}-${mode}.png`));
      }
    }
    await windowSize(desktop, 1280, 820);
  }

  it('shows the tools and the filament estimate on the cube’s page, and no slicing for the PLY', async () => {
    await openModelCard(desktop, 'Scan');
    await page.waitButtons(['Open in PrusaSlicer', 'Open in Another Program', 'Save a Copy…', 'Share as a File…', 'Show in File Manager']);
    await openModelCard(desktop, 'Cube');
    await page.waitButtons([
      'Open in PrusaSlicer',
      'Slice with PrusaSlicer',
      'Open in Another Program',
      'Save a Copy…',
      'Share as a File…',
      'Show in File Manager',
    ]);
    const estimate = await desktop.executeScript(() => {
      const section = document.querySelector('[data-testid="size-estimate"]');
      const line = [...section.querySelectorAll('p')].find((paragraph) => paragraph.textContent.endsWith('the real figure.'));
      return [line?.textContent, ...[...section.querySelectorAll('[data-testid="filament"] > div > span:first-child')].map((tile) => tile.textContent)];
    });
    assert.deepEqual(estimate, ['PLA at 20% infill. An estimate; your slicer has the real figure.', '4 g', '1.33 m', '$0.10']);
    await shots('model-tools-estimate', '[data-testid="size-estimate"]');
    await shots('model-tools', '[data-testid="detail-tools"]');
  });

  it('slices the cube with PrusaSlicer through its button and keeps the G-code with it', async () => {
    await page.press('Slice with PrusaSlicer');
    await page.waitNote(SLICED);
    const { slicedFile } = readRecord(home.library, 'items', 'cube');
    assert.equal(slicedFile.ext, 'gcode');
    const blob = join(home.library, 'blobs', `${slicedFile.sha256}.gcode`);
    assert.ok(readFileSync(blob, 'latin1').startsWith('; generated by PrusaSlicer'));
    const shown = await waitText(desktop, '[data-testid="sliced-file"] p', (text) => text.startsWith(slicedFile.name));
    assert.match(shown, new RegExp(`^${slicedFile.name.replace(/\./g, '\\.')} · \\d+(\\.\\d)? (KB|MB)$`));
    const facts = await page.script('the G-code’s facts', () => {
      const list = document.querySelector('[data-testid="sliced-file"] [data-testid="gcode-facts"]');
      return list && [...list.querySelectorAll('dt')].map((term) => term.textContent);
    });
    assert.deepEqual(facts, ['Print time', 'Filament', 'Material', 'Layer height', 'Infill', 'Supports', 'Sliced with']);
    await waitText(desktop, '[data-testid="sliced-file"] [data-testid="layer-label"]', (text) => text.startsWith('Layer 100 of 100'));
    assert.ok((await page.toolButtons()).includes('Slice Again with PrusaSlicer'));
    assert.ok(activityDetails(home.library).includes(`sliced with PrusaSlicer: ${mk3Summary}`));
    await shots('model-tools-sliced-file', '[data-testid="detail-tools"] > div:nth-child(2)', '[data-testid="sliced-file"] [data-testid="layer-label"]');
  });

  it('saves a copy and a share through the dialogs, and shows the blob in the file manager', async () => {
    await page.press('Save a Copy…');
    await page.waitNote('Saved a copy as Cube.stl.');
    assert.deepEqual(readFileSync(join(home.work, 'Cube.stl')), cubeStl());
    await page.press('Share as a File…');
    await page.waitNote('Saved Cube.cvpack. Send it to anyone with Corvantile; opening it adds the model with its details.');
    const pack = JSON.parse(readFileSync(join(home.work, 'Cube.cvpack'), 'utf8'));
    assert.deepEqual([pack.cvpack, pack.file.displayName, Buffer.from(pack.stl, 'base64').equals(cubeStl())], [1, 'Cube', true]);
    await page.press('Show in File Manager');
    const calls = await waitFor(() => fileManager.shownItems().length > 0 && fileManager.shownItems(), { message: 'ShowItems' });
    const { sha256 } = readRecord(home.library, 'items', 'cube');
    assert.equal(calls.length, 1);
    assert.deepEqual(calls[0].uris.map((uri) => decodeURIComponent(new URL(uri).pathname)), [join(home.library, 'blobs', `${sha256}.stl`)]);
    assert.equal(await page.note(), null);
  });

  it('removes the G-code from the model and keeps its blob', async () => {
    const { slicedFile } = readRecord(home.library, 'items', 'cube');
    await page.press('Remove G-code');
    await page.waitNote('The G-code is no longer kept with this model.');
    assert.equal(readRecord(home.library, 'items', 'cube').slicedFile, null);
    assert.ok(existsSync(join(home.library, 'blobs', `${slicedFile.sha256}.gcode`)));
  });
});

describe('opening a model from its page in recording stand-ins', () => {
  let desktop;
  let page;
  let home;
  before(async () => {
    home = cubeLibrary('winE2E01');
    desktop = await startDesktop({ env: home.env, extraEnv: programsFolder(home.env.HOME, ['prusa-slicer', 'xdg-open']) });
    page = pageOf(desktop);
    await openModelCard(desktop, 'Cube');
  });
  after(() => desktop?.close());

  it('opens a copy in PrusaSlicer, and in the usual program', async () => {
    await page.press('Open in PrusaSlicer');
    await page.waitNote('Opening a copy in PrusaSlicer. Export the G-code with its suggested name and Corvantile keeps it with this model, for the next week.');
    await waitFor(() => programsStarted(home.env.HOME).length === 1, { message: 'the slicer to start' });
    const [[slicer, opened]] = programsStarted(home.env.HOME);
    assert.equal(slicer, 'prusa-slicer');
    assert.ok(opened.startsWith(join(home.env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Opened') + '/'), opened);
    assert.deepEqual(readFileSync(opened), cubeStl());
    await page.press('Open in Another Program');
    await page.waitNote('Opening a copy in the program this computer uses for this kind of file.');
    await waitFor(() => programsStarted(home.env.HOME).length === 2, { message: 'the usual program to start' });
    assert.equal(programsStarted(home.env.HOME)[1][0], 'xdg-open');
  });
});

describe('two computers of one library, one with PrusaSlicer', () => {
  let asking;
  let slicing;
  let a;
  let b;
  before(async () => {
    a = cubeLibrary('winE2EA01');
    b = cubeLibrary('winE2EB01', { library: a.library });
    writeSlicerSettings(b.env);
    asking = await startDesktop({ env: a.env, extraEnv: programsFolder(a.env.HOME, [], { system: false }) });
    await openModelCard(asking, 'Cube');
  });
  after(async () => {
    await slicing?.close();
    await asking?.close();
  });

  it('asks, and the other computer slices it while the asking one waits', async () => {
    const page = pageOf(asking);
    await page.waitButtons(['Ask a PC with PrusaSlicer to Slice', 'Open in Its Usual Program', 'Save a Copy…', 'Share as a File…', 'Show in File Manager']);
    await page.press('Ask a PC with PrusaSlicer to Slice');
    await waitText(asking, '[data-testid="slice-requested"]', (text) => text === WAITING_NOTE);
    assert.ok(readRecord(a.library, 'items', 'cube').sliceRequestedAt);

    slicing = await startDesktop({ env: b.env });
    await waitFor(async () => (await pageOf(slicing).status()) === `Sliced Cube for another PC (${mk3Summary}).`, { message: 'the slice for the other PC', timeoutMs: 60000 });
    assert.equal(readRecord(a.library, 'items', 'cube').sliceResult, 'ok');
    await waitText(asking, '[data-testid="sliced-file"] p', (text) => text.endsWith('KB') || text.endsWith('MB'), 'the G-code on the asking computer');
  });

  it('shows the other computer’s failure with "Ask Again"', async () => {
    rmSync(join(settingsFolder(b.env), 'PrusaSlicer.ini'));
    const page = pageOf(asking);
    await page.press('Ask a PC with PrusaSlicer to Slice');
    await waitText(asking, '[data-testid="slice-requested"]', (text) => text === WAITING_NOTE);
    await slicing.executeScript(() => window.dispatchEvent(new Event('focus')));
    await waitFor(() => readRecord(a.library, 'items', 'cube').sliceResult === NO_PRESETS, { message: 'the failure in the record', timeoutMs: 30000 });
    // The asking computer ignores changes to a file it wrote itself in the last seconds, so it reads
    // the answer at its next refresh, as on coming back to its window.
    await asking.executeScript(() => window.dispatchEvent(new Event('focus')));
    await waitText(asking, '[data-testid="detail-tools"] [role="alert"]', (text) => text === `The other PC could not slice it: ${NO_PRESETS}`, 'the failure line');
    assert.ok((await page.toolButtons()).includes('Ask Again'));
  });
});

describe('a read-only library', () => {
  let desktop;
  let home;
  before(async () => {
    const waitingWithGcode = (library) => {
      const { sha256, byteCount } = writeBlob(library, 'Cube.gcode', '; generated by hand\nG1 X1 Y1 E1\n');
      return { sliceRequestedAt: daysAgo(1), sliceResult: '', slicedFile: { sha256, ext: 'gcode', name: 'Cube.gcode', byteCount, attachedAt: daysAgo(1) } };
    };
    home = cubeLibrary('winE2E01', { readOnly: true, cube: waitingWithGcode });
    writeSlicerSettings(home.env);
    desktop = await startDesktop({ env: home.env });
    await openModelCard(desktop, 'Cube');
  });
  after(() => desktop?.close());

  it('offers no slicing and no removal, and slices nothing for others', async () => {
    const page = pageOf(desktop);
    await page.waitButtons(['Open in PrusaSlicer', 'Open in Another Program', 'Save a Copy…', 'Share as a File…', 'Show in File Manager', 'Save G-code Copy…']);
    await desktop.executeScript(() => window.dispatchEvent(new Event('focus')));
    assert.equal(readRecord(home.library, 'items', 'cube').sliceResult, '');
    assert.ok(!existsSync(join(home.env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Slicing')));
  });
});
