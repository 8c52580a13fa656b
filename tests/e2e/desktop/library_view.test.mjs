// The library view in the real window, over libraries and folders the test writes: adding a folder
// of models and packs, a model another computer adds, changing selected models, a smart collection
// that follows them, searching and saving the search, reactions and comments, saving a ZIP,
// emptying Recently Deleted, the model sites, a linked folder whose files are copied, moved and
// removed, merging duplicates, a collection saved and shared, backups made and opened, the
// sidebar's place kept over a restart, a read-only library, and how it all looks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { writeSettings } from '../harness/page.mjs';
import { writeRar4 } from '../harness/rar.mjs';
import { readRecord, stampOf, writeAchievementsSeen, writeBlob, writeMarker, writeRecord } from '../support/libraryFolder.mjs';
import { libraryWindow, windowSize } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const DEVICE = 'winE2E01';
const OTHER = 'winE2E02';
const screenshots = join(process.env.CORVANTILE_ROOT ?? join(import.meta.dirname, '../../..'), 'build', 'screenshots');
mkdirSync(screenshots, { recursive: true });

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

/** An item record and its blob as a computer writes them into the library folder. */
function writeModel(library, { id, name, text, device = OTHER }) {
  const file = writeBlob(library, `${name}.stl`, text);
  writeRecord(library, 'item', id, { displayName: name, ...file, importedAt: new Date().toISOString(), category: 'Uncategorized', tags: [] }, stampOf(device, 0));
}

const GEAR_ID = '3F2504E0-4F89-41D3-9A0C-0305E82C3301';
const writeOtherComputersModel = (library, name, text) => writeModel(library, { id: GEAR_ID, name, text });

/** The records of a kind's folder as {id: values}, the deleted ones left out. */
function liveRecords(library, folder) {
  const path = join(library, folder);
  if (!existsSync(path)) return {};
  const records = {};
  for (const file of readdirSync(path).filter((name) => /^[^~].*\.json$/.test(name))) {
    const record = JSON.parse(readFileSync(join(path, file), 'utf8'));
    if (!record.deleted?.v) records[record.id] = Object.fromEntries(Object.entries(record.fields).map(([name, { v }]) => [name, v]));
  }
  return records;
}

/**
 * A fresh home whose settings open "Corvantile Library" in it as the given computer; `write`
 * fills the library folder first. Answers the home's env and the library folder.
 */
function homeWithLibrary(write = () => {}, deviceId = DEVICE) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library, { recursive: true });
  write(library);
  writeSettings(env, { libraryFolder: library, deviceId });
  return { env, library };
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

describe('the library view in the real window', () => {
  let desktop;
  let library;
  let ui;
  let opener;
  let zipPath;
  before(async () => {
    let env;
    ({ env, library } = homeWithLibrary());
    opener = recordingOpener(env.HOME);
    zipPath = join(env.HOME, 'Exports', 'Everything.zip');
    mkdirSync(dirname(zipPath), { recursive: true });
    const models = makeModelsFolder(env.HOME);
    desktop = await startDesktop({ env, dialogs: [models, zipPath], extraEnv: { PATH: opener.PATH } });
    await windowSize(desktop, 1280, 820);
    ui = libraryWindow(desktop);
    await ui.shown();
  });
  after(() => desktop?.close());

  it('shows an empty library what to do', async () => {
    assert.match((await ui.text('[data-testid="library"]')) ?? '', /Your library is empty/);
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

  it('makes a smart collection of PLA models tagged desk, which no model matches yet', async () => {
    await ui.press('+ Smart');
    await desktop.waitForPage(() => document.querySelector('[data-testid="smart-sheet"]'), { message: 'the smart collection editor' });
    await ui.fill('[data-testid="smart-sheet"] label input', 'Desk PLA');
    await ui.choose('[data-testid="smart-rule"] select[aria-label="What to look at"]', 'material');
    await ui.fill('[data-testid="smart-rule"] input[aria-label="Value"]', 'PLA');
    await ui.press('+ Add a rule', '[data-testid="smart-sheet"]');
    await desktop.waitForPage(() => document.querySelectorAll('[data-testid="smart-rule"]').length === 2, { message: 'a second rule' });
    await ui.choose('[data-testid="smart-rule"]:not(:has(~ [data-testid="smart-rule"])) select[aria-label="How to compare"]', 'contains');
    await ui.fill('[data-testid="smart-rule"]:not(:has(~ [data-testid="smart-rule"])) input[aria-label="Value"]', 'desk');
    assert.equal(await ui.text('[data-testid="smart-count"]'), '0 models match now.');
    await ui.press('Save', '[data-testid="smart-sheet"]');
    await waitFor(async () => (await ui.text('[data-testid="no-results"]')) === 'No models match these rules yet. Edit Rules to change them.', {
      message: 'the empty smart collection',
    });
    assert.match((await ui.text('[data-testid="smart-header"]')) ?? '', /Desk PLA/);
    await ui.waitSidebarCount('✦ Desk PLA', '0');
    await ui.sidebarRow('All Files7');
  });

  it('tags two selected models and sets their material, then finds them by material', async () => {
    await ui.withSelected(['bracket', 'Gear'], async () => {
      await waitFor(async () => (await ui.text('[data-testid="selected-count"]')) === '2 selected', { message: '2 selected' });
      await ui.fill('[aria-label="Tag to add to the selected models"]', 'desk');
      await ui.press('+ Tag');
      await ui.waitStatus('Added the tag to 2 models.');
      await ui.fill('[aria-label="Material for the selected models"]', 'PLA');
      await ui.press('Set material');
      await ui.waitStatus('Set the material of 2 models.');
      await desktop.screenshot(join(screenshots, 'library-selection-1280x820-dark.png'));
    });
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

  it('applies the saved search from Starred, which shows all models again', async () => {
    await ui.press('Clear all');
    await ui.openSection('Starred');
    await ui.waitCount('0 models');
    await ui.press('PLA things', '[data-testid="saved-searches"]');
    await ui.waitCount('2 models');
    assert.equal(await desktop.executeScript(() => document.querySelector('nav[aria-label="Library"] [aria-current="page"] span.truncate')?.textContent), 'All Files');
    assert.equal(await desktop.executeScript(() => document.querySelector('#library-search').value), 'material:PLA');
    await ui.waitCards(['bracket', 'Gear']);
    await ui.press('Clear all');
  });

  it('lists both models in the smart collection, and one less once its material is cleared', async () => {
    await ui.openSection('✦ Desk PLA');
    await ui.waitCards(['bracket', 'Gear']);
    assert.equal(await ui.sidebarCount('✦ Desk PLA'), '2');
    assert.equal(await ui.text('[data-testid="smart-header"] + p'), 'Models matching all of: material is PLA and tag contains desk');
    await desktop.screenshot(join(screenshots, 'library-smart-1280x820-dark.png'));
    await ui.withSelected(['Gear'], async () => {
      await ui.fill('[aria-label="Material for the selected models"]', '');
      await ui.press('Set material');
      await ui.waitStatus('Cleared the material of 1 model.');
    });
    await ui.waitCards(['bracket']);
    await ui.waitSidebarCount('✦ Desk PLA', '1');
    await ui.sidebarRow('All Files7');
  });

  it('keeps a reaction and a comment on a model', async () => {
    await ui.clickCard('Gear');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail-discover"]'), { message: 'the Discover part of the page' });
    await desktop.executeScript(() =>
      [...document.querySelectorAll('[data-testid="detail-discover"] button')].find((button) => button.textContent.endsWith('Great print')).click(),
    );
    await waitFor(() => readRecord(library, 'items', GEAR_ID)['reaction.fire'] === true, { message: 'the reaction on disk' });
    await desktop.waitForPage(
      () => [...document.querySelectorAll('[data-testid="detail-discover"] button')].find((button) => button.textContent.endsWith('Great print')).getAttribute('aria-pressed') === 'true',
      { message: 'the reaction shown as set' },
    );
    await ui.fill('[aria-label="Your name for the comment"]', 'Ada');
    await ui.fill('[aria-label="New comment"]', 'Print the teeth with 4 walls');
    await ui.press('Add Comment');
    await desktop.waitForPage(() => document.querySelector('[data-testid="detail-discover"] li')?.textContent.includes('Print the teeth with 4 walls'), {
      message: 'the comment on the page',
    });
    assert.match((await ui.text('[data-testid="detail-discover"]')) ?? '', /Comments \(1\)/);
    const comments = await waitFor(() => {
      const found = Object.values(liveRecords(library, 'printing/comment'));
      return found.length === 1 && found;
    }, { message: 'the comment on disk' });
    assert.deepEqual([comments[0].fileID, comments[0].by, comments[0].text], [GEAR_ID, 'Ada', 'Print the teeth with 4 walls']);
    await ui.closeWith('[data-testid="detail"]');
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
    await ui.withSelected(['orc'], async () => {
      await ui.press('Delete', '[data-testid="selection-bar"]');
      await ui.waitStatus('Moved 1 model to Recently Deleted.');
    });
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
        const wrapped = await desktop.executeScript(() =>
          [...document.querySelectorAll('nav[aria-label="Library"] button')]
            .filter((button) => button.textContent.startsWith('+ ') && button.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(button).lineHeight))
            .map((button) => button.textContent),
        );
        assert.deepEqual(wrapped, [], "the sidebar's links keep to one line");
        await ui.press('Grid');
      }
    }
    await windowSize(desktop, 1280, 820);
  });
});

/** A folder "Prints" with two models of different sizes, one of them in a subfolder. */
function printsFolder() {
  const prints = join(mkdtempSync(join(tmpdir(), 'corvantile-prints-')), 'Prints');
  put(prints, { 'a.stl': 'solid a\nendsolid a\n', 'sub/b.stl': 'solid b\nfacet normal 0 0 1\nendfacet\nendsolid b\n' });
  return prints;
}

/** The files of a folder and its subfolders, as paths inside it. */
const filesIn = (folder) =>
  readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name).slice(folder.length + 1))
    .sort();

describe('a linked folder in the library view, in the real window', () => {
  let desktop;
  let library;
  let prints;
  let ui;
  /** The library's live models of the linked folder as {linkPath: {id, isStarred}}. */
  const linked = () =>
    Object.fromEntries(Object.entries(liveRecords(library, 'items')).map(([id, values]) => [values.linkPath, { id, isStarred: values.isStarred }]));
  before(async () => {
    prints = printsFolder();
    let env;
    ({ env, library } = homeWithLibrary());
    desktop = await startDesktop({ env, dialogs: [prints] });
    await windowSize(desktop, 1280, 820);
    ui = libraryWindow(desktop);
  });
  after(() => desktop?.close());

  it('links "Prints" from the settings sheet and shows its models under "Prints"', async () => {
    await ui.press('Settings');
    await ui.press('Link a Folder…');
    await waitFor(async () => /2 models/.test((await ui.text('[data-testid="linked-folder"]')) ?? ''), { message: 'two models in "Prints"', timeoutMs: 30_000 });
    await ui.closeWith('[data-testid="settings"]');
    await ui.waitSidebarCount('Prints', '2');
    await ui.openSection('Prints');
    await ui.waitCards(['a']);
    assert.deepEqual(await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="folder-card"]')].map((tile) => tile.title)), ['sub']);
    await ui.openSection('Prints');
    await ui.waitCards(['a']);
  });

  it('shows a model copied into the folder', async (t) => {
    const copied = join(dirname(prints), 'c.stl');
    writeFileSync(copied, 'solid c\nfacet normal 1 0 0\nendfacet\nfacet normal 0 1 0\nendfacet\nendsolid c\n');
    const start = Date.now();
    copyFileSync(copied, join(prints, 'c.stl'));
    await ui.waitCards(['a', 'c']);
    t.diagnostic(`the copied model's card came ${Date.now() - start} ms after the copy`);
    await ui.waitSidebarCount('Prints', '3');
  });

  it('keeps a starred model, still starred, when its file moves to a subfolder', async () => {
    await desktop.executeScript(() => document.querySelector('[data-testid="model-card"] button[aria-label="Star a"]').click());
    await waitFor(() => linked()['a.stl']?.isStarred === true, { message: 'the star on disk' });
    const { id } = linked()['a.stl'];
    renameSync(join(prints, 'a.stl'), join(prints, 'sub', 'd.stl'));
    await ui.waitCards(['c']);
    await waitFor(() => linked()['sub/d.stl']?.id === id, { message: 'the model following its file' });
    assert.deepEqual(Object.keys(linked()).sort(), ['c.stl', 'sub/b.stl', 'sub/d.stl']);
    assert.equal(linked()['sub/d.stl'].isStarred, true);
    assert.deepEqual(readRecord(library, 'items', id).folderPaths, ['Prints/sub']);
    await desktop.executeScript(() => [...document.querySelectorAll('[data-testid="folder-card"]')].find((tile) => tile.title === 'sub').click());
    await ui.waitCards(['b', 'd']);
    assert.equal(await desktop.executeScript(() => document.querySelector('button[aria-label="Star d"]').getAttribute('aria-pressed')), 'true');
    await desktop.screenshot(join(screenshots, 'library-linked-folder-1280x820-dark.png'));
    await ui.waitSidebarCount('Starred', '1');
  });

  it('moves the model of a removed file to Recently Deleted, and deletes it for good, leaving the folder as it is', async () => {
    rmSync(join(prints, 'c.stl'));
    await ui.waitSidebarCount('Recently Deleted', '1');
    await ui.openSection('Recently Deleted');
    await ui.waitCards(['c']);
    const files = filesIn(prints);
    await ui.press('Empty Recently Deleted…');
    await ui.press('Delete Forever');
    await ui.waitStatus('Deleted 1 model for good.');
    await ui.waitSidebarCount('Recently Deleted', '0');
    assert.deepEqual(filesIn(prints), files);
    assert.deepEqual(files, ['sub/b.stl', 'sub/d.stl']);
    assert.equal(existsSync(join(library, 'blobs')), false, 'a linked folder copies no file into the library');
    assert.deepEqual(Object.keys(linked()).sort(), ['sub/b.stl', 'sub/d.stl']);
  });
});

describe('merging duplicates, a collection saved and shared, and backups, in the real window', () => {
  const ROCKET = '0F8FAD5B-D9CB-469F-A165-70867728950E';
  const LAPTOP_ROCKET = '6A2F41A3-C54C-4D3B-9D1F-2B3C4D5E6F70';
  const GEAR = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';
  const VASE = '9B2E5A11-3C4D-4E5F-8A6B-7C8D9E0F1A2B';
  let desktop;
  let library;
  let ui;
  let exports;
  before(async () => {
    let env;
    ({ env, library } = homeWithLibrary((folder) => {
      writeMarker(folder, 'e2e-gifts');
      writeAchievementsSeen(folder, stampOf(DEVICE));
      writeModel(folder, { id: ROCKET, name: 'Rocket', text: 'solid rocket\nendsolid rocket\n', device: DEVICE });
      writeModel(folder, { id: GEAR, name: 'Gear', text: 'solid gear\nendsolid gear\n', device: DEVICE });
      writeModel(folder, { id: VASE, name: 'Vase', text: 'solid vase\nendsolid vase\n', device: DEVICE });
      // The same file as another computer added it.
      writeModel(folder, { id: LAPTOP_ROCKET, name: 'Rocket from the laptop', text: 'solid rocket\nendsolid rocket\n' });
    }));
    exports = join(env.HOME, 'Exports');
    mkdirSync(exports);
    const answers = ['Gifts.zip', 'Gifts.cvcollection', 'Library.cvbackup'].map((name) => join(exports, name));
    desktop = await startDesktop({ env, dialogs: answers });
    await windowSize(desktop, 1280, 820);
    ui = libraryWindow(desktop);
    await ui.waitCount('4 models');
  });
  after(() => desktop?.close());

  it("merges a model with the same file from another computer", async () => {
    await ui.press('Duplicates to merge1', 'nav[aria-label="Library"]');
    await desktop.waitForPage(() => document.querySelectorAll('[data-testid="duplicates"] [data-testid="duplicate-group"]').length === 1, { message: 'one group to merge' });
    await ui.press('Merge 1 Group (1 copy to Recently Deleted)', '[data-testid="duplicates"]');
    await ui.waitStatus('Merged 1 group of duplicates. 1 copy is in Recently Deleted.');
    await ui.waitCount('3 models');
    await ui.waitSidebarCount('Recently Deleted', '1');
    assert.equal(await desktop.executeScript(() => document.querySelector('[data-testid="open-duplicates"]')), null);
  });

  it('makes the collection "Gifts" of the three, saves it as a ZIP and shares it', async () => {
    await ui.press('Select');
    await ui.press('Select all 3');
    await ui.choose('[aria-label="Collection to add the selected models to"]', 'new');
    await ui.fill('[data-testid="selection-bar"] [aria-label="Name for the new collection"]', 'Gifts');
    await ui.press('+ Collection');
    await ui.waitStatus('Made the collection Gifts with 3 models.');
    await ui.press('Done');
    await ui.sidebarRow('Gifts3');
    await ui.waitCount('3 models');
    await ui.press('Select');
    await ui.press('Select all 3');
    await ui.press('Save as ZIP…');
    await ui.waitStatus('Saved 3 models as Gifts.zip.');
    const members = execFileSync('unzip', ['-Z1', join(exports, 'Gifts.zip')], { encoding: 'utf8' }).trim().split('\n').sort();
    assert.deepEqual(members, ['Gear.stl', 'Rocket.stl', 'Vase.stl']);
    await ui.press('Done');
    await ui.press('Share…');
    await ui.waitStatus('Saved Gifts.cvcollection with 3 models. Anyone with Corvantile on Linux, Windows, a Mac, iPhone or iPad can open it.');
    const shared = JSON.parse(readFileSync(join(exports, 'Gifts.cvcollection'), 'utf8'));
    assert.equal(shared.cvcollection, 1);
    assert.equal(shared.collection.name, 'Gifts');
    assert.deepEqual([...shared.collection.fileIDs].sort(), [ROCKET, GEAR, VASE].sort());
    assert.deepEqual(shared.files.map((file) => Buffer.from(file.stl, 'base64').toString().split('\n')[0]).sort(), ['solid gear', 'solid rocket', 'solid vase']);
  });

  it('makes a backup for the Mac with the three models, and another library opens it', async () => {
    await ui.press('Settings');
    await ui.press('Make a Backup for the Mac…');
    await ui.waitStatus(
      'Saved Library.cvbackup with 3 models, their prints, spools, presets and collections. On the Mac, open it with Corvantile, or choose Import Models (⌘O) and pick it.',
    );
    const backup = join(exports, 'Library.cvbackup');
    const members = execFileSync('unzip', ['-Z1', backup], { encoding: 'utf8' }).trim().split('\n');
    assert.ok(members.includes('manifest.json'), members.join(', '));

    const { env } = homeWithLibrary(undefined, 'winE2E03');
    const other = await startDesktop({ env, dialogs: [backup] });
    try {
      const otherUi = libraryWindow(other);
      await otherUi.waitCount('0 models');
      await otherUi.press('Settings');
      await otherUi.press('Open a Backup…');
      // A library's first models also unlock an achievement, whose notice may follow at once.
      await otherUi.waitStatus(/^Brought over 3 models from the backup, with 1 collection\.( |$)/);
      await otherUi.waitCount('3 models');
      await otherUi.waitSidebarCount('Gifts', '3');
    } finally {
      await other.close();
    }
  });

  it('keeps a hidden sidebar hidden after a restart, and shown again once shown', async () => {
    await desktop.executeScript(() => localStorage.setItem('cn_sidebar_hidden', '1'));
    await desktop.restart();
    ui = libraryWindow(desktop);
    await ui.waitCount('3 models');
    assert.equal(await desktop.executeScript(() => document.querySelector('nav[aria-label="Library"]')), null);
    assert.equal(await desktop.executeScript(() => document.querySelector('button[aria-label="Show the sidebar"]')?.textContent), '☰');
    await desktop.screenshot(join(screenshots, 'library-sidebar-hidden-1280x820-dark.png'));
    await ui.press('Show the sidebar');
    await desktop.waitForPage(() => document.querySelector('nav[aria-label="Library"]'), { message: 'the sidebar' });
    await desktop.restart();
    ui = libraryWindow(desktop);
    await desktop.waitForPage(() => document.querySelector('nav[aria-label="Library"]'), { message: 'the sidebar after a restart' });
    assert.equal(await desktop.executeScript(() => document.querySelector('button[aria-label="Show the sidebar"]')), null);
  });
});

describe('a library opened for viewing only, in the real window', () => {
  let desktop;
  let ui;
  before(async () => {
    const { env } = homeWithLibrary((library) => {
      put(library, { 'corvantile.json': JSON.stringify({ libraryID: 'e2e-view', minReaderVersion: 2 }) });
      writeOtherComputersModel(library, 'Gear', 'solid gear\n');
    });
    desktop = await startDesktop({ env });
    ui = libraryWindow(desktop);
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
