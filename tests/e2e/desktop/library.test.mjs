// The page opens a library in the real window: the welcome screen, the folder dialog, the offer
// for a folder that holds models, and the same library again after a restart.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';

import { freshHome, startDesktop, waitFor } from './driver.mjs';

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

describe('opening a library in the real window', () => {
  let desktop;
  afterEach(async () => {
    await desktop?.close();
    desktop = undefined;
  });

  it('opens a chosen empty folder, offers a folder of models, and opens the same library after a restart', async () => {
    const { empty, models } = folders();
    desktop = await startDesktop({ env: freshHome(), dialogs: [empty, models] });

    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    assert.equal(await waitText(desktop, '[data-testid=library-folder]'), empty);
    assert.ok(existsSync(join(empty, 'corvantile.json')), 'the marker file is written in the folder');

    await press(desktop, 'Change folder…');
    const offer = await waitText(desktop, '[data-testid=folder-offer]');
    assert.match(offer, new RegExp(`${models} holds 3 model files\\. What should Corvantile do with it\\?`));
    assert.match(offer, /kept in the library you already have open\./);
    assert.deepEqual(await buttonState(desktop, 'Show These Models'), { disabled: false });

    await press(desktop, 'Go Back');
    assert.equal(await waitText(desktop, '[data-testid=library-folder]'), empty);

    await desktop.restart();
    assert.equal(await waitText(desktop, '[data-testid=library-folder]'), empty);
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

    await press(desktop, 'Go Back');
    await waitText(desktop, '[data-testid=welcome]');
    await press(desktop, 'Choose folder…');
    await waitText(desktop, '[data-testid=folder-offer]');
    await press(desktop, 'Keep the Library Here');
    const kept = join(models, 'Corvantile Library');
    assert.equal(await waitText(desktop, '[data-testid=library-folder]'), kept);
    assert.ok(existsSync(join(kept, 'corvantile.json')));
  });
});
