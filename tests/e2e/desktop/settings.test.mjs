// The settings sheet in the real window: the focus ring shows on its controls only, About tells the
// program's own version, both notices load from the page the program carries, a linked folder is
// followed as its files come and go until it is no longer shown, and two computers on one library
// see each other and locate its folder.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSettings } from '../harness/page.mjs';
import { plainSpaces, pressButton, textOf, waitText } from './controls.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const root = process.env.CORVANTILE_ROOT ?? new URL('../../..', import.meta.url).pathname;
/** Set CORVANTILE_SCREENSHOTS to a folder to keep the window's pictures. */
const shots = process.env.CORVANTILE_SCREENSHOTS;

/** The count beside a row of the sidebar. */
const sidebarCount = (desktop, label) =>
  desktop.executeScript(
    (wanted) =>
      [...document.querySelectorAll('nav[aria-label=Library] button')].find((button) => button.querySelector('span.truncate')?.textContent === wanted)
        ?.querySelector('span.tabular-nums')?.textContent ?? null,
    label,
  );

/** Records every text the status line takes from now on, painted or not. */
const recordStatus = (desktop) =>
  desktop.executeScript(() => {
    window.statusTexts = [];
    const line = document.querySelector('[role=status]');
    new MutationObserver(() => window.statusTexts.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });

/** The library's models as {linkPath: record} for the live ones. */
function liveItems(library) {
  const folder = join(library, 'items');
  if (!existsSync(folder)) return {};
  const items = {};
  for (const file of readdirSync(folder)) {
    const record = JSON.parse(readFileSync(join(folder, file), 'utf8'));
    if (!record.deleted?.v) items[record.fields.linkPath?.v ?? record.id] = record;
  }
  return items;
}

/** A folder "Prints" with two models of different sizes, one below, and a link to itself. */
function printsFolder() {
  const prints = join(mkdtempSync(join(tmpdir(), 'corvantile-folders-')), 'Prints');
  mkdirSync(join(prints, 'sub'), { recursive: true });
  writeFileSync(join(prints, 'a.stl'), 'solid a\nendsolid a\n');
  writeFileSync(join(prints, 'sub', 'b.stl'), 'solid b\nfacet normal 0 0 1\nendfacet\nendsolid b\n');
  symlinkSync('.', join(prints, 'loop'));
  return prints;
}

/** A computer of its own (HOME and name) whose settings open the library folder. */
function computer(name, library, deviceId) {
  const env = freshHome();
  writeSettings(env, { libraryFolder: library, deviceId });
  return { env, extraEnv: { COMPUTERNAME: name } };
}

/** The lines of "Other devices on this library", once there is one. */
const otherDeviceLines = (desktop) =>
  desktop.waitForPage(
    () => {
      const lines = [...document.querySelectorAll('[data-testid=other-devices] li')].map((item) => item.textContent);
      return lines.length > 0 && lines;
    },
    { message: 'the other devices' },
  );

describe('the settings sheet in the real window', () => {
  let desktop;
  before(async () => {
    const env = freshHome();
    const library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winSETT01' });
    desktop = await startDesktop({ env });
  });
  after(() => desktop?.close());

  it('draws the focus ring on a control reached by Tab, never on the scroll column the sheet focuses', async () => {
    await desktop.waitForPage(() => document.querySelector('button[aria-label=Settings]') !== null, {
      message: 'the library view',
    });
    await desktop.pressKeys('\uE009', ',');
    const focusedOutline = () =>
      desktop.executeScript(() => {
        const style = getComputedStyle(document.activeElement);
        return { initial: document.activeElement.hasAttribute('data-initial-focus'), style: style.outlineStyle, color: style.outlineColor };
      });
    await waitFor(async () => (await focusedOutline()).initial, { message: 'the sheet focused' });
    assert.equal((await focusedOutline()).style, 'none');
    await desktop.pressKeys('\uE004');
    // The button's colours change through a transition, the outline's among them.
    await waitFor(
      async () => {
        assert.deepEqual(await focusedOutline(), { initial: false, style: 'solid', color: 'rgb(249, 115, 22)' });
        return true;
      },
      { message: "the accent's ring on the first control" },
    );
    await desktop.pressKeys('\uE00C');
    await waitFor(async () => (await textOf(desktop, '[data-testid=settings]')) === null, { message: 'the sheet closed' });
  });

  it("tells the program's version in About", async () => {
    await pressButton(desktop, 'Settings');
    const facts = await desktop.invoke('app_facts');
    await waitFor(async () => (await textOf(desktop, '[data-testid=settings]'))?.includes(`Corvantile for Linux, version ${facts.ok.version}`), {
      message: 'the version in About',
    });
    if (shots) await desktop.screenshot(join(shots, 'window-settings.png'));
  });

  it('loads both notices from the page the program carries', async () => {
    const beside = readFileSync(join(root, 'build', 'THIRD-PARTY-NOTICES.txt'), 'utf8');
    const firstPackage = beside.split('\r\n').find((line) => / \(npm package, built into the page\): /.test(line));
    await pressButton(desktop, 'Open-Source Notices…');
    await waitFor(async () => (await textOf(desktop, '[data-testid=notices-list]'))?.includes(firstPackage), { message: 'the notices list' });
    if (shots) await desktop.screenshot(join(shots, 'window-notices.png'));
    await pressButton(desktop, 'Close', '[data-testid=open-source-notices]');
    await waitFor(async () => (await textOf(desktop, '[data-testid=open-source-notices]')) === null, { message: 'the viewer closed' });
    await pressButton(desktop, 'Open CASCADE Notice…');
    await waitFor(async () => (await textOf(desktop, '[data-testid=open-cascade-notice]'))?.includes('SHA-256'), { message: 'the Open CASCADE notice' });
    assert.ok((await textOf(desktop, '[data-testid=settings]')) !== null, 'the sheet stays under the viewer');
  });
});

describe('a linked folder in the real window', () => {
  let desktop;
  let library;
  let prints;
  before(async () => {
    prints = printsFolder();
    const env = freshHome();
    library = join(env.HOME, 'Corvantile Library');
    mkdirSync(library);
    writeSettings(env, { libraryFolder: library, deviceId: 'winLINK01' });
    desktop = await startDesktop({ env, dialogs: [prints] });
  });
  after(() => desktop?.close());

  it('links "Prints" and reads its two models, not the ones its link to itself leads back to', async () => {
    await pressButton(desktop, 'Settings');
    await recordStatus(desktop);
    await pressButton(desktop, 'Link a Folder…');
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('2 models'), 'two models in "Prints"');
    assert.ok((await desktop.executeScript(() => window.statusTexts)).includes('Reading Prints…'));
    assert.equal(await textOf(desktop, '[data-testid=linked-folder] p'), prints);
    assert.equal(await sidebarCount(desktop, 'All Files'), '2');
    assert.deepEqual(Object.keys(liveItems(library)).sort(), ['a.stl', 'sub/b.stl']);
    if (shots) await desktop.screenshot(join(shots, 'window-linked.png'));
  });

  it('follows a model copied in, and one taken away and put back', async () => {
    copyFileSync(join(prints, 'a.stl'), join(prints, 'c.stl'));
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('3 models'), 'three models');
    rmSync(join(prints, 'a.stl'));
    await waitFor(async () => (await sidebarCount(desktop, 'Recently Deleted')) === '1', { message: 'a.stl in Recently Deleted', timeoutMs: 30000 });
    writeFileSync(join(prints, 'a.stl'), 'solid a\nendsolid a\n');
    await waitFor(async () => (await sidebarCount(desktop, 'Recently Deleted')) === '0', { message: 'a.stl back', timeoutMs: 30000 });
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('3 models'));
  });

  it('asks before it stops showing the folder, gives the focus back on "Keep It", and leaves the files', async () => {
    await pressButton(desktop, 'Stop Showing…');
    const question = await waitText(desktop, '[role=alertdialog]', () => true);
    assert.equal(question, 'Stop showing this folder? Its 3 models leave the library, along with the tags and prints noted for them. The files stay in the folder.Stop ShowingKeep It');
    await pressButton(desktop, 'Keep It');
    await waitFor(() => desktop.executeScript(() => document.activeElement?.textContent === 'Stop Showing…'), { message: 'the focus on "Stop Showing…"' });
    await pressButton(desktop, 'Stop Showing…');
    await pressButton(desktop, 'Stop Showing');
    await waitText(desktop, '[role=status]', (text) => text === 'Prints is no longer shown. 3 models left the library. The files are still in the folder.');
    // The list of folders is drawn again a frame after the status.
    await waitFor(async () => (await textOf(desktop, '[data-testid=linked-folder]')) === null, { message: 'the folder to leave the list' });
    assert.deepEqual(readdirSync(prints).sort(), ['a.stl', 'c.stl', 'loop', 'sub']);
    if (shots) await desktop.screenshot(join(shots, 'window-unlinked.png'));
  });
});

describe('two computers on one library in the real window', () => {
  const prints = printsFolder();
  const library = join(mkdtempSync(join(tmpdir(), 'corvantile-shared-')), 'Corvantile Library');
  mkdirSync(library);
  const workshop = computer('Workshop', library, 'winWORK01');
  const bench = computer('Bench', library, 'winBENCH01');
  let desktop;
  after(() => desktop?.close());

  it('shows the other computer, and the folder it linked as not located here until Locate', async () => {
    desktop = await startDesktop({ ...workshop, dialogs: [prints] });
    await pressButton(desktop, 'Settings');
    await pressButton(desktop, 'Link a Folder…');
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('2 models'));
    await desktop.close();

    desktop = await startDesktop({ ...bench, dialogs: [prints] });
    const facts = await desktop.invoke('app_facts');
    await pressButton(desktop, 'Settings');
    const devices = await otherDeviceLines(desktop);
    const version = facts.ok.version.replaceAll('.', '\\.');
    assert.equal(devices.length, 1, devices.join('\n'));
    assert.match(plainSpaces(devices[0]), new RegExp(`^Workshop · Corvantile for Linux ${version} · last opened today at \\d{1,2}:\\d{2} (AM|PM)$`));
    assert.ok((await textOf(desktop, '[data-testid=other-devices]')).startsWith('Other devices on this library'));
    const entry = await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('Prints'));
    assert.match(entry, /Not located on this PC yet\. Choose Locate to say where this folder is here\./);
    await pressButton(desktop, 'Locate…');
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes(prints) && text.includes('Locate Again…'), 'the place of "Prints"');
    await waitText(desktop, '[data-testid=linked-folder]', (text) => text.includes('2 models'));
    assert.deepEqual(Object.keys(liveItems(library)).sort(), ['a.stl', 'sub/b.stl'], 'no model added twice');
    await desktop.close();

    desktop = await startDesktop(workshop);
    await pressButton(desktop, 'Settings');
    const seen = await otherDeviceLines(desktop);
    assert.deepEqual(seen.map((line) => line.split(' · ').slice(0, 2).join(' · ')), [`Bench · Corvantile for Linux ${facts.ok.version}`]);
  });
});
