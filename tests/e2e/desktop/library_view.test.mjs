// The library view in the real window, over libraries and folders the test writes: adding a folder
// of models and packs, a model another computer adds, changing selected models, searching and
// saving the search, saving a ZIP, emptying Recently Deleted, the model sites, a read-only library,
// and how it all looks.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { writeSettings } from '../harness/page.mjs';
import { writeRar4 } from '../harness/rar.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const OTHER = 'winE2E02';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function put(root, files) {
  for (const [path, data] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), data);
  }
}

/** A folder of an STL, a 3MF, an OBJ in a subfolder, and a ZIP, a 7z and a RAR pack of one model each. */
function makeModelsFolder(home) {
  const folder = join(home, 'Models');
  put(folder, {
    'bracket.stl': 'solid bracket\nendsolid bracket\n',
    'Vase.3mf': 'PK vase',
    'Figures/orc.obj': 'v 0 0 0\n',
  });
  const packed = join(home, 'packed');
  put(packed, { 'Clips/clip.stl': 'solid clip\n', 'Boats/benchy.stl': 'solid benchy\n' });
  execFileSync('zip', ['-q', '-r', join(folder, 'Clips.zip'), 'Clips'], { cwd: packed });
  execFileSync('bsdtar', ['--format', '7zip', '-cf', join(folder, 'Boats.7z'), 'Boats'], { cwd: packed });
  writeRar4(join(folder, 'Mini.rar'), [{ name: 'dragon.stl', data: 'solid dragon\n' }]);
  return folder;
}

/** An item record and its blob as another computer writes them into the shared library folder. */
function writeOtherComputersModel(library, name, text) {
  const hash = sha256(text);
  put(library, { [`blobs/${hash}.stl`]: text });
  const stamp = `${String(Date.now()).padStart(15, '0')}-0000-${OTHER}`;
  const values = { displayName: name, originalFilename: `${name}.stl`, sha256: hash, ext: 'stl', byteCount: text.length, importedAt: new Date().toISOString(), category: 'Uncategorized', tags: [] };
  const fields = Object.fromEntries(Object.entries(values).map(([field, v]) => [field, { t: stamp, v }]));
  const id = '3F2504E0-4F89-41D3-9A0C-0305E82C3301';
  put(library, { [`items/${id}.json`]: `${JSON.stringify({ fields, format: 1, id, kind: 'item' }, null, 2)}\n` });
}

/** A stand-in for the desktop's opener that notes each address it is given. */
function recordingOpener(home) {
  const bin = join(home, 'bin');
  const log = join(home, 'opened.txt');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return { PATH: `${bin}:${process.env.PATH}`, log };
}

async function windowSize(desktop, width, height) {
  execFileSync('xdotool', ['windowsize', '--sync', desktop.windows()[0], String(width), String(height)]);
  await waitFor(() => desktop.executeScript((w, h) => innerWidth === w && innerHeight === h, width, height), { message: `a ${width}×${height} page` });
}

/** The helpers every part of this test uses on the window. */
function onWindow(desktop) {
  const statusText = () => desktop.executeScript(() => document.querySelector('[data-testid="status"] span')?.textContent ?? null);
  const text = (selector) => desktop.executeScript((query) => document.querySelector(query)?.textContent ?? null, selector);
  const cardNames = () =>
    desktop.executeScript(() => [...document.querySelectorAll('[data-testid="model-card"]')].map((card) => card.querySelector('p').textContent).sort());
  const press = (label, within = 'body') =>
    waitFor(
      () =>
        desktop.executeScript(
          (name, selector) => {
            const button = [...(document.querySelector(selector)?.querySelectorAll('button') ?? [])].find(
              (element) => !element.disabled && (element.textContent.trim() === name || element.getAttribute('aria-label') === name),
            );
            button?.click();
            return button !== undefined;
          },
          label,
          within,
        ),
      { message: `the button "${label}"` },
    );
  const waitStatus = (expected, timeoutMs = 30_000) =>
    waitFor(async () => (typeof expected === 'string' ? (await statusText()) === expected : expected.test((await statusText()) ?? '')), {
      message: `the status ${expected}`,
      timeoutMs,
    }).catch(async (error) => {
      throw new Error(`${error.message}; the status says "${await statusText()}"`);
    });
  const waitCount = (count) => waitFor(async () => (await text('[data-testid="count"]')) === count, { message: `the count ${count}` });
  /** Types into the field the selector finds, replacing its text, as the user would. */
  const fill = async (selector, value) => {
    await desktop.executeScript((query) => {
      const field = document.querySelector(query);
      field.focus();
      field.select?.();
    }, selector);
    const field = await desktop.find(selector);
    await desktop.type(field, '\uE003'.repeat(60) + value);
  };
  const clickCard = (name) =>
    desktop.executeScript((wanted) => {
      const card = [...document.querySelectorAll('[data-testid="model-card"]')].find((element) => element.querySelector('p').textContent === wanted);
      card.querySelector('button').click();
    }, name);
  /** Presses the sidebar's row whose text (label and count) is the given one. */
  const sidebarRow = (text) => press(text, 'nav[aria-label="Library"]');
  return { statusText, text, cardNames, press, waitStatus, waitCount, fill, clickCard, sidebarRow };
}

describe('the library view in the real window', () => {
  let desktop;
  let library;
  let ui;
  let opener;
  let zipPath;
  before(async () => {
    const env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    opener = recordingOpener(env.HOME);
    zipPath = join(env.HOME, 'Exports', 'Everything.zip');
    mkdirSync(dirname(zipPath), { recursive: true });
    const models = makeModelsFolder(env.HOME);
    desktop = await startDesktop({ env, dialogs: [models, zipPath], extraEnv: { PATH: opener.PATH } });
    await windowSize(desktop, 1280, 820);
    ui = onWindow(desktop);
    await desktop.waitForPage(() => document.querySelector('[data-testid="library"]'), { message: 'the library view' });
  });
  after(() => desktop?.close());

  it('shows an empty library what to do', async () => {
    assert.match((await ui.text('[data-testid="library"]')) ?? '', /Your library is empty/);
    mkdirSync(screenshots, { recursive: true });
    await desktop.screenshot(join(screenshots, 'library-empty-1280x820-dark.png'));
  });

  it('adds a folder with an STL, a 3MF, an OBJ and ZIP, 7z and RAR packs', async () => {
    await ui.press('Add Folder');
    await ui.waitStatus('Added 6 models.');
    await ui.waitCount('6 models');
    assert.deepEqual(await ui.cardNames(), ['bracket', 'benchy', 'clip', 'dragon', 'orc', 'Vase'].sort());
  });

  it("shows another computer's model once its record and file arrive in the folder", async () => {
    writeOtherComputersModel(library, 'Gear', 'solid gear\nendsolid gear\n');
    await ui.waitCount('7 models');
    assert.ok((await ui.cardNames()).includes('Gear'));
  });

  it('tags two selected models and sets their material, then finds them by material', async () => {
    await ui.press('Select');
    await ui.clickCard('bracket');
    await ui.clickCard('Gear');
    await waitFor(async () => (await ui.text('[data-testid="selected-count"]')) === '2 selected', { message: '2 selected' });
    await ui.fill('[aria-label="Tag to add to the selected models"]', 'desk');
    await ui.press('+ Tag');
    await ui.waitStatus('Added the tag to 2 models.');
    await ui.fill('[aria-label="Material for the selected models"]', 'PLA');
    await ui.press('Set material');
    await ui.waitStatus('Set the material of 2 models.');
    await desktop.screenshot(join(screenshots, 'library-selection-1280x820-dark.png'));
    await ui.press('Done');
    await ui.fill('#library-search', 'material:PLA');
    await ui.waitCount('2 models');
    assert.match((await ui.text('[data-testid="filters"]')) ?? '', /material PLA/);
  });

  it('saves the search and applies it again', async () => {
    await ui.press('Save search');
    await ui.fill('[aria-label="Name for this search"]', 'PLA things\uE007');
    await waitFor(async () => /PLA things/.test((await ui.text('[data-testid="saved-searches"]')) ?? ''), { message: 'the saved search' });
    await ui.press('Clear all');
    await ui.waitCount('7 models');
    await ui.press('PLA things', '[data-testid="saved-searches"]');
    await ui.waitCount('2 models');
  });

  it('looks for a word it does not hold on a model site in the browser', async () => {
    await ui.fill('#library-search', 'zebra quartz');
    await desktop.waitForPage(() => document.querySelector('[data-testid="search-sites"]'), { message: 'the site line' });
    await desktop.screenshot(join(screenshots, 'library-no-results-1280x820-dark.png'));
    await ui.press('Thingiverse');
    await waitFor(() => existsSync(opener.log), { message: 'the opener to be called' });
    assert.equal(readFileSync(opener.log, 'utf8').trim(), 'https://www.thingiverse.com/search?q=zebra%20quartz&type=things&sort=relevant');
    await ui.press('Clear all');
  });

  it('saves all models as one ZIP', async () => {
    await ui.waitCount('7 models');
    await ui.press('Select');
    await ui.press('Select all 7');
    await ui.press('Save as ZIP…');
    await ui.waitStatus('Saved 7 models as Everything.zip.');
    const listed = execFileSync('unzip', ['-Z1', zipPath], { encoding: 'utf8' }).trim().split('\n');
    assert.equal(listed.length, 7);
    await ui.press('Done');
  });

  it('empties Recently Deleted for good, and the file of a model only this computer used leaves the folder', async () => {
    const blobsBefore = readdirSync(join(library, 'blobs')).length;
    await ui.press('Select');
    await ui.clickCard('orc');
    await ui.press('Delete', '[data-testid="selection-bar"]');
    await ui.waitStatus('Moved 1 model to Recently Deleted.');
    await ui.press('Done');
    await ui.sidebarRow('Recently Deleted1');
    await ui.press('Empty Recently Deleted…');
    await desktop.waitForPage(() => document.activeElement?.textContent === 'Keep Them', { message: '"Keep Them" focused' });
    await desktop.screenshot(join(screenshots, 'library-empty-deleted-1280x820-dark.png'));
    await ui.press('Delete Forever');
    await ui.waitStatus('Deleted 1 model for good.');
    // No other computer keeps a change log here, so the file goes at once.
    await waitFor(() => readdirSync(join(library, 'blobs')).length === blobsBefore - 1, { message: 'the purged file to leave blobs/' });
    await ui.sidebarRow('All Files6');
  });

  it('looks right in each mode, in both themes, at both sizes', async () => {
    for (const theme of ['dark', 'light']) {
      await desktop.executeScript((mode) => localStorage.setItem('cn_theme_mode', mode), theme);
      await desktop.navigate(await desktop.url());
      await ui.waitCount('6 models');
      for (const [width, height] of [
        [1280, 820],
        [900, 600],
      ]) {
        await windowSize(desktop, width, height);
        for (const [mode, card] of [
          ['Grid', 'model-card'],
          ['List', 'model-row'],
          ['Showcase', 'showcase-card'],
        ]) {
          await ui.press(mode);
          await waitFor(() => desktop.executeScript((testId) => document.querySelector(`[data-testid="${testId}"]`) !== null, card), { message: mode });
          await desktop.screenshot(join(screenshots, `library-${mode.toLowerCase()}-${width}x${height}-${theme}.png`));
        }
        await ui.press('Grid');
      }
    }
    await windowSize(desktop, 1280, 820);
  });
});

describe('a library opened for viewing only, in the real window', () => {
  let desktop;
  let ui;
  before(async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    put(library, { 'corvantile.json': JSON.stringify({ libraryID: 'e2e-view', minReaderVersion: 2 }) });
    writeOtherComputersModel(library, 'Gear', 'solid gear\n');
    writeSettings(env, { libraryFolder: library, deviceId: DEVICE });
    desktop = await startDesktop({ env });
    ui = onWindow(desktop);
  });
  after(() => desktop?.close());

  it('shows its reason, offers no adding, and a drop shows the reason', async () => {
    await ui.waitCount('1 model');
    const reason = await desktop.executeScript(() => document.querySelector('[data-testid="read-only"]')?.textContent);
    assert.match(reason ?? '', /newer/i);
    assert.equal(await desktop.executeScript(() => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Add to Library')).disabled), true);
    const drop = join(desktop.env.HOME, 'drop');
    put(drop, { 'a.stl': 'solid a\n' });
    await desktop.executeAsyncScript(async () => {
      await window.__CORVANTILE_INTERNALS__.listen('models-dropped', () => {});
      return true;
    });
    await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), pathToFileURL(drop).href);
    await ui.waitStatus(reason);
  });
});
