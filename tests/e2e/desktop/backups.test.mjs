// Backups and shared files dropped on the real window: each step shown in the status line, a
// second opening that adds nothing, and a library opened for viewing only that adds nothing at all.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { writeSettings } from '../harness/page.mjs';
import { freshHome, startDesktop, waitFor } from './driver.mjs';

const A = '0F8FAD5B-D9CB-469F-A165-70867728950E';
const B = '7C9E6679-7425-40DE-944B-E07FC1F90AE7';

/** A backup as another edition writes it: two models with their files and one print. */
function writeBackup(path) {
  const manifest = JSON.stringify({
    version: 2,
    exportedAt: 1_740_823_200_000,
    app: 'Corvantile for Mac',
    files: [
      { id: A, displayName: 'Rocket', originalFilename: 'Rocket.stl', category: 'Decor' },
      { id: B, displayName: 'Gear', originalFilename: 'Gear.stl' },
    ],
    printing: { journal: [{ id: 'P1', fileID: A, timestamp: 1_740_823_100_000 }] },
  });
  const script = [
    'import sys, zipfile',
    'with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:',
    '    z.writestr("manifest.json", sys.argv[2])',
    `    z.writestr("stls/${A}.stl", "solid rocket\\nendsolid rocket\\n")`,
    `    z.writestr("stls/${B}.stl", "solid gear\\nendsolid gear\\n")`,
  ].join('\n');
  execFileSync('python3', ['-c', script, path, manifest]);
}

function itemNames(library) {
  return readdirSync(join(library, 'items')).map((file) => JSON.parse(readFileSync(join(library, 'items', file), 'utf8')).fields.displayName.v);
}

async function openLibraryWindow(marker) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  mkdirSync(library);
  if (marker) writeFileSync(join(library, 'corvantile.json'), JSON.stringify(marker));
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  const desktop = await startDesktop({ env });
  await desktop.waitForPage(() => document.querySelector('[data-testid="count"]'), { message: 'the library view' });
  // Every text the status line shows, in order: each change's old text, then the text it shows now.
  await desktop.executeScript(() => {
    const status = document.querySelector('[role="status"]');
    window.__statusLines = [];
    window.__statusChanges = new MutationObserver((changes) => {
      for (const change of changes) if (change.type === 'characterData') window.__statusLines.push(change.oldValue);
      window.__statusLines.push(status.textContent);
    });
    window.__statusChanges.observe(status, { childList: true, characterData: true, characterDataOldValue: true, subtree: true });
  });
  await desktop.executeAsyncScript(async () => {
    await window.__CORVANTILE_INTERNALS__.listen('models-dropped', () => {});
    return true;
  });
  return { desktop, library };
}

/** Drops the files and waits until the status line shows `last`; answers every line shown on the way. */
async function drop(desktop, paths, last) {
  const before = await desktop.executeScript(() => {
    window.__statusLines = [];
    return document.querySelector('[role="status"]').textContent;
  });
  const uris = paths.map((path) => pathToFileURL(path).href).join('\r\n');
  await desktop.executeScript((list) => window.webkit.messageHandlers.corvantileTestDrop.postMessage(list), uris);
  const lines = () => desktop.executeScript(() => window.__statusLines);
  await waitFor(async () => (await lines()).at(-1) === last, { message: `the status "${last}"`, timeoutMs: 30000 }).catch(async (error) => {
    throw new Error(`${error.message}; the status showed ${JSON.stringify(await lines())}`);
  });
  // Consecutive repeats and the text shown before the drop are not steps of it.
  return (await lines()).filter((line, at, all) => line !== all[at - 1] && !(at === 0 && line === before));
}

/**
 * The lines shown are the expected steps in their order, ending with the last one. The page draws
 * the status line between its awaits, so a step that a fast answer replaces at once may go unseen.
 */
function assertSteps(lines, steps) {
  let at = -1;
  for (const line of lines) {
    const found = steps.indexOf(line, at + 1);
    assert.ok(found > at, `${JSON.stringify(line)} is not a step after ${JSON.stringify(steps[at])}: ${JSON.stringify(lines)}`);
    at = found;
  }
  assert.equal(lines.at(-1), steps.at(-1));
}

describe('backups and shared files dropped on the real window', () => {
  let desktop;
  let library;
  before(async () => {
    ({ desktop, library } = await openLibraryWindow());
  });
  after(() => desktop?.close());

  const count = () => desktop.executeScript(() => document.querySelector('[data-testid="count"]').textContent);

  it('opens a backup with its progress and summary, and adds nothing when it is dropped again', async () => {
    const backup = join(desktop.env.HOME, 'mac.cvbackup');
    writeBackup(backup);
    const summary = 'Brought over 2 models from the backup, with 1 print.';
    const first = await drop(desktop, [backup], summary);
    assertSteps(first, [
      'Opening mac.cvbackup…',
      'Bringing over 1 of 2 models from the backup…',
      'Bringing over 2 of 2 models from the backup…',
      summary,
    ]);
    assert.ok(first.some((line) => line.startsWith('Bringing over')), `the progress was shown: ${JSON.stringify(first)}`);
    await waitFor(async () => (await count()) === '2 models', { message: `the count '2 models'` });
    await desktop.screenshot(join(desktop.env.HOME, 'backup-summary.png'));
    const again = '2 models were already in your library.';
    assertSteps(await drop(desktop, [backup], again), ['Opening mac.cvbackup…', 'Bringing over 1 of 2 models from the backup…', 'Bringing over 2 of 2 models from the backup…', again]);
    await waitFor(async () => (await count()) === '2 models', { message: `the count '2 models'` });
    assert.equal(readdirSync(join(library, 'items')).length, 2);
  });

  it('opens a shared model before the STL dropped beside it, and adds both', async () => {
    const home = desktop.env.HOME;
    const pack = join(home, 'Bracket.cvpack');
    const stl = join(home, 'bench.stl');
    const file = { id: A, displayName: 'Shared bracket', originalFilename: 'Bracket.stl' };
    writeFileSync(pack, JSON.stringify({ cvpack: 1, file, stl: Buffer.from('solid bracket\n').toString('base64') }));
    writeFileSync(stl, 'solid bench\nendsolid bench\n');
    // The shared file's message gives way to the import of the STL at once, as the library view's does.
    assertSteps(await drop(desktop, [stl, pack], 'Added 1 model.'), [
      'Opening Bracket.cvpack…',
      'Added Bracket from Bracket.cvpack.',
      'Adding 1 of 1…',
      'Added 1 model.',
    ]);
    await waitFor(async () => (await count()) === '4 models', { message: `the count '4 models'` });
    assert.deepEqual(itemNames(library).slice().sort(), ['Gear', 'Rocket', 'Shared bracket', 'bench']);
  });
});

describe('a library opened for viewing only', () => {
  it('shows its reason for a dropped backup and adds nothing', async () => {
    const marker = { libraryID: 'x', formatVersion: 9, minReaderVersion: 9, createdAt: '2025-01-01T00:00:00.000Z' };
    const { desktop, library } = await openLibraryWindow(marker);
    try {
      const backup = join(desktop.env.HOME, 'mac.cvbackup');
      writeBackup(backup);
      const reason =
        'This library was last changed by a newer version of Corvantile. Update this app to make changes; until then it opens for viewing only.';
      assert.deepEqual(await drop(desktop, [backup], reason), [reason]);
      assert.deepEqual(readdirSync(library).sort(), ['corvantile.json']);
    } finally {
      await desktop.close();
    }
  });
});
