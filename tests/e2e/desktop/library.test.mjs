// The page opens a library in the real window: the welcome screen, the folder dialog, the offer
// for a folder that holds models, and the same library again after a restart.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { freshHome, pageOrigin, startDesktop, waitFor } from './driver.mjs';

const STL = 'solid cube\nendsolid cube\n';

function folders() {
  const scratch = mkdtempSync(join(tmpdir(), 'corvantile-folders-'));
  const empty = join(scratch, 'Empty');
  const models = join(scratch, 'Models');
  mkdirSync(empty);
  mkdirSync(models);
  for (const name of ['a.stl', 'b.stl', 'c.stl']) writeFileSync(join(models, name), STL);
  return { empty, models };
}

/** The text of the element the selector finds, once it is there. */
const waitText = (desktop, selector) =>
  waitFor(() => desktop.executeScript((found) => document.querySelector(found)?.textContent, selector), {
    message: selector,
  });

const buttonState = (desktop, label) =>
  desktop.executeScript((text) => {
    const button = [...document.querySelectorAll('button')].find((element) => element.textContent === text);
    return button ? { disabled: button.disabled } : null;
  }, label);

async function press(desktop, label) {
  await waitFor(async () => (await buttonState(desktop, label))?.disabled === false, { message: `"${label}"` });
  await desktop.executeScript(
    (text) => [...document.querySelectorAll('button')].find((element) => element.textContent === text).click(),
    label,
  );
}

/** The settings sheet, opened from the toolbar's Settings button. */
async function openSettings(desktop) {
  await waitFor(() => desktop.executeScript(() => document.querySelector('button[aria-label=Settings]') !== null), { message: 'the Settings button' });
  await desktop.executeScript(() => document.querySelector('button[aria-label=Settings]').click());
}

/** The open library's folder as the settings sheet shows it; the sheet is closed again. */
async function shownFolder(desktop) {
  await openSettings(desktop);
  const folder = await waitText(desktop, '[data-testid=settings-folder]');
  await desktop.type(await desktop.find('[data-testid=settings]'), '\uE00C');
  await waitFor(() => desktop.executeScript(() => document.querySelector('[data-testid=settings]') === null), { message: 'the settings sheet to close' });
  return folder;
}

/** "Change folder…" of the settings sheet, opened from the toolbar's Settings button. */
async function changeFolder(desktop) {
  await openSettings(desktop);
  await press(desktop, 'Change folder…');
}

/** Sets the window to the smallest size it allows and waits for the page to follow. */
async function smallestWindow(desktop) {
  execFileSync('xdotool', ['windowsize', '--sync', desktop.windows()[0], '900', '600']);
  await waitFor(() => desktop.executeScript(() => innerWidth === 900 && innerHeight === 600), { message: 'a 900×600 page' });
}

/** What of the card stands outside the window, or outside the box that holds it. */
const outsideTheWindow = (desktop, selector) =>
  desktop.executeScript((found) => {
    const card = document.querySelector(found);
    const below = [...card.querySelectorAll('button, p, h1, h2')]
      .filter((element) => element.getBoundingClientRect().bottom > innerHeight)
      .map((element) => element.textContent);
    const overflowing = [...card.querySelectorAll('div, p')]
      .filter((element) => element.scrollWidth > element.clientWidth)
      .map((element) => element.textContent);
    return { below, overflowing };
  }, selector);

/** The built page's main script, as the page names it ("assets/index-….js"). */
function mainScript() {
  const page = readFileSync(new URL('../../../desktop/dist/index.html', import.meta.url), 'utf8');
  return page.match(/<script type="module" crossorigin src="\.\/([^"]+)"/)[1];
}

describe('opening a library in the real window', () => {
  let desktop;
  afterEach(async () => {
    await desktop?.close();
    desktop = undefined;
  });

  it('shows "Opening your library…" from document start, then the welcome screen on a first start', async () => {
    desktop = await startDesktop({ env: freshHome() });
    await desktop.navigate(`${pageOrigin}/test/record-root.html?main=${encodeURIComponent(mainScript())}`);
    const texts = await desktop.waitForPage(() => window.rootTexts?.at(-1)?.includes('Choose folder…') && window.rootTexts);
    assert.equal(texts.length, 2, JSON.stringify(texts));
    assert.equal(texts[0], 'Opening your library…');
    assert.match(texts[1], /^Choose where your library lives/);
    assert.doesNotMatch(texts[1], /not there now/);
    assert.equal(await desktop.executeScript(() => document.querySelector('[role=alert]')), null);
  });

  it('opens a chosen empty folder, offers a folder of models, and opens the same library after a restart', async () => {
    const { empty, models } = folders();
    desktop = await startDesktop({ env: freshHome(), dialogs: [empty, models] });

    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    assert.equal(await shownFolder(desktop), empty);
    assert.ok(existsSync(join(empty, 'corvantile.json')), 'the marker file is written in the folder');

    await changeFolder(desktop);
    const offer = await waitText(desktop, '[data-testid=folder-offer]');
    assert.match(offer, new RegExp(`${models} holds 3 model files\\. What should Corvantile do with it\\?`));
    assert.match(offer, /kept in the library you already have open\./);
    assert.deepEqual(await buttonState(desktop, 'Show These Models'), { disabled: false });

    await press(desktop, 'Go Back');
    assert.equal(await shownFolder(desktop), empty);

    await desktop.restart();
    assert.equal(await shownFolder(desktop), empty);
  });

  it('keeps an offered folder as a linked folder of the open library with "Show These Models"', async () => {
    const { empty, models } = folders();
    desktop = await startDesktop({ env: freshHome(), dialogs: [empty, models] });
    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    await shownFolder(desktop);
    await changeFolder(desktop);
    await waitText(desktop, '[data-testid=folder-offer]');
    await press(desktop, 'Show These Models');

    assert.equal(await shownFolder(desktop), empty);
    const places = await waitFor(async () => (await desktop.invoke('links_places')).ok?.length === 1 && (await desktop.invoke('links_places')).ok, {
      message: 'a place for the linked folder',
    });
    assert.equal(places[0].path, models);
    assert.equal(places[0].exists, true);
    assert.match(places[0].id, /^ln-\d+-[0-9a-f]{4}$/);
    const scanned = await desktop.invoke('link_scan', { id: places[0].id });
    assert.deepEqual(scanned.ok.map((entry) => entry.path), ['a.stl', 'b.stl', 'c.stl']);
    await waitFor(async () => (await waitText(desktop, '[role=status]')) === 'Models: found 3 new models.', { message: 'the pass over the folder' });
    // The models' lists are drawn a frame after the pass's change.
    await waitFor(async () => (await waitText(desktop, '[data-testid=count]')) === '3 models', { message: 'the count 3 models' });
    assert.deepEqual(readdirSync(join(empty, 'items')).length, 3, 'the models point into the folder');
    assert.equal(existsSync(join(empty, 'blobs')), false, 'no file was copied');
    assert.deepEqual(await desktop.invoke('link_adopt_picked', { id: 'ln-again' }), { ok: null }, 'the folder waits no more');
  });

  it('keeps a new library inside an offered folder when none is open', async () => {
    const { models } = folders();
    desktop = await startDesktop({ env: freshHome(), dialogs: [models, models] });

    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    const offer = await waitText(desktop, '[data-testid=folder-offer]');
    assert.match(offer, /holds 3 model files\./);
    const show = await buttonState(desktop, 'Show These Models');
    const hasDefault = !/Corvantile’s own\./.test(offer);
    assert.deepEqual(show, { disabled: !hasDefault });
    await smallestWindow(desktop);
    assert.deepEqual(await outsideTheWindow(desktop, '[data-testid=folder-offer]'), { below: [], overflowing: [] });

    await press(desktop, 'Go Back');
    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    await waitText(desktop, '[data-testid=folder-offer]');
    await press(desktop, 'Keep the Library Here');
    const kept = join(models, 'Corvantile Library');
    assert.equal(await shownFolder(desktop), kept);
    assert.ok(existsSync(join(kept, 'corvantile.json')));
  });
});
