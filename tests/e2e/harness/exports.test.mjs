// Copies, ZIPs of models, revealing and site searches through the real commands: model_export and
// models_export_zip read back (Python's zipfile), model_reveal against a file manager on a private
// session bus (python3-dbusmock) with a recording xdg-open, and site_search with that recorder.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, describe, it } from 'node:test';

import { waitFor } from '../desktop/driver.mjs';
import { nameHasOwner, python, startSessionBus } from '../support/session_bus.mjs';
import { freshHome, startHarness } from './harness.mjs';
import { importPage, writeSettings } from './page.mjs';

const callsScript = new URL('../support/file_manager_calls.py', import.meta.url).pathname;

/** A folder with an xdg-open that records its arguments (NUL after each) and ends at once. */
function recordingOpener(home) {
  const bin = join(home, 'bin');
  mkdirSync(bin, { recursive: true });
  const log = join(home, 'opened.log');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\0' "$@" >> '${log}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  return { path: `${bin}:/usr/bin:/bin`, opened: () => (existsSync(log) ? readFileSync(log, 'latin1').split('\0').slice(0, -1) : []) };
}

/** A harness on a library folder of that name, holding blobs of the given files; `dialogs(work)` answers its dialogs. */
async function libraryHarness({ folderName = 'Corvantile Library', files = {}, dialogs = () => [], extraEnv = {} } = {}) {
  const env = freshHome();
  const library = join(env.HOME, folderName);
  const work = join(env.HOME, 'work');
  mkdirSync(library);
  mkdirSync(work);
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  const names = Object.keys(files);
  for (const [name, data] of Object.entries(files)) writeFileSync(join(work, name), data);
  const harness = startHarness({ env, dialogs: [names.map((name) => join(work, name)), ...dialogs(work)], extraEnv });
  const refs = {};
  if (names.length > 0) {
    for (const { source, name } of (await harness.call('models_pick')).ok) {
      const blob = (await harness.call('model_import', { source, entry: null })).ok;
      refs[name] = { sha256: blob.sha256, ext: blob.ext, name: name.replace(/\.[^.]*$/, '') };
    }
  }
  const blobOf = (ref) => join(library, 'blobs', `${ref.sha256}.${ref.ext}`);
  return { harness, library, work, env, refs, blobOf };
}

function zipfileEntries(path) {
  const script = [
    'import json, sys, zipfile',
    'with zipfile.ZipFile(sys.argv[1]) as z:',
    '    print(json.dumps([[i.filename, i.compress_type, list(i.date_time), bool(i.flag_bits & 0x800)] for i in z.infolist()]))',
  ].join('\n');
  return JSON.parse(execFileSync('python3', ['-c', script, path], { encoding: 'utf8' }));
}

const missing = { sha256: 'f'.repeat(64), ext: 'stl', name: 'Gone' };
const notSynced = "This model's file is not in the library folder. It may still be syncing from another computer.";

describe('saving a copy of a model', () => {
  it('proposes the safe name with one filter of its kind, copies the blob, and refuses the blob itself', async () => {
    const files = { 'Bracket.STL': 'solid bracket\n', 'Plate.step': 'ISO-10303-21;' };
    const { harness, work, refs, blobOf } = await libraryHarness({
      files,
      dialogs: (work) => [join(work, 'copy.stl'), join(work, 'copy.stl'), join(work, 'Plate.step')],
    });
    try {
      const bracket = { ...refs['Bracket.STL'], name: 'Bracket.STL' };
      writeFileSync(join(work, 'copy.stl'), 'an older, longer copy that must go whole');
      assert.deepEqual(await harness.call('model_export', { model: bracket }), { ok: 'copy.stl' });
      assert.deepEqual(harness.dialogs.at(-1), {
        kind: 'save',
        title: 'Save a copy of this model',
        suggested: 'Bracket.stl',
        filters: [{ name: 'STL', extensions: ['stl'] }],
      });
      assert.equal(readFileSync(join(work, 'copy.stl'), 'utf8'), files['Bracket.STL']);
      assert.deepEqual(await harness.call('model_export', { model: bracket }), { ok: 'copy.stl' });
      assert.deepEqual(await harness.call('model_export', { model: refs['Plate.step'] }), { ok: 'Plate.step' });
      assert.deepEqual(harness.dialogs.at(-1).filters, [{ name: 'STEP', extensions: ['step'] }]);
      assert.deepEqual(readdirSync(work).sort(), ['Bracket.STL', 'Plate.step', 'copy.stl'], 'no temporary file');
      assert.equal(harness.dialogs.length, 4, 'the models picker and three save dialogs');
    } finally {
      await harness.close();
    }
  });

  it('refuses the blob as the target, also through a link, cancels quietly, and names a blob not there before any dialog', async () => {
    const files = { 'Bracket.stl': 'solid bracket\n' };
    const setup = await libraryHarness({ files });
    await setup.harness.close();
    const blob = setup.blobOf(setup.refs['Bracket.stl']);
    symlinkSync(blob, join(setup.work, 'link.stl'));
    const harness = startHarness({ env: setup.env, dialogs: [blob, join(setup.work, 'link.stl'), null] });
    try {
      const model = setup.refs['Bracket.stl'];
      for (let n = 0; n < 2; n += 1) {
        assert.deepEqual(await harness.call('model_export', { model }), {
          err: "That is the library's own copy of this file. Choose another place.",
        });
      }
      assert.equal(readFileSync(blob, 'utf8'), files['Bracket.stl']);
      assert.deepEqual(await harness.call('model_export', { model }), { ok: null });
      assert.deepEqual(await harness.call('model_export', { model: missing }), { err: notSynced });
      assert.equal(harness.dialogs.length, 3);
      assert.deepEqual(readdirSync(dirname(blob)), [`${model.sha256}.stl`]);
    } finally {
      await harness.close();
    }
  });
});

describe('saving models as a ZIP', () => {
  const cases = [
    [['Benchy', 'stl'], ['Benchy', 'stl']],
    [['benchy', 'stl'], ['Benchy', 'stl']],
    [['Bracket.stl', 'stl'], ['bracket.STL', 'stl'], ['Bracket.stl', 'stl']],
    [['CON', 'stl'], ['', 'stl'], ['Part.STL', 'stl']],
  ];
  const expected = [
    ['Benchy.stl', 'Benchy (2).stl'],
    ['benchy.stl', 'Benchy (2).stl'],
    // The safe name gives each its kind's extension in lower case before the names are made unique.
    ['Bracket.stl', 'bracket (2).stl', 'Bracket (3).stl'],
    ['CON model.stl', 'model.stl', 'Part.stl'],
  ];

  it('names each entry safely and once, stores 3MF and binary G-code, deflates the rest and dates every entry 1980', async () => {
    const files = { 'a.stl': 'solid a\n'.repeat(50), 'b.3mf': 'PK b', 'c.bgcode': 'GCDE', 'd.gcode': 'G1\n'.repeat(50) };
    const { harness, work, refs } = await libraryHarness({
      files,
      dialogs: (work) => [...cases.map((_, n) => join(work, `set${n}.zip`)), join(work, 'kinds.zip'), null],
    });
    try {
      for (const [n, names] of cases.entries()) {
        const entries = names.map(([name, ext]) => ({ ...refs['a.stl'], ext, name }));
        assert.deepEqual(await harness.call('models_export_zip', { entries, suggested: 'Models' }), { ok: { fileName: `set${n}.zip`, count: names.length, missing: 0 } });
        assert.deepEqual(zipfileEntries(join(work, `set${n}.zip`)).map(([name]) => name), expected[n]);
      }
      assert.deepEqual(harness.dialogs.at(-1), {
        kind: 'save',
        title: 'Save the selected models as a ZIP',
        suggested: 'Models.zip',
        filters: [{ name: 'ZIP', extensions: ['zip'] }],
      });
      const kinds = [
        { ...refs['a.stl'], name: 'Würfel' },
        refs['b.3mf'],
        missing,
        refs['c.bgcode'],
        { ...missing, sha256: 'e'.repeat(64) },
        refs['d.gcode'],
      ];
      assert.deepEqual(await harness.call('models_export_zip', { entries: kinds, suggested: 'My: "models"' }), {
        ok: { fileName: 'kinds.zip', count: 4, missing: 2 },
      });
      assert.equal(harness.dialogs.at(-1).suggested, 'My models.zip');
      assert.deepEqual(zipfileEntries(join(work, 'kinds.zip')), [
        ['Würfel.stl', 8, [1980, 1, 1, 0, 0, 0], true],
        ['b.3mf', 0, [1980, 1, 1, 0, 0, 0], false],
        ['c.bgcode', 0, [1980, 1, 1, 0, 0, 0], false],
        ['d.gcode', 8, [1980, 1, 1, 0, 0, 0], false],
      ]);
      const dialogsBefore = harness.dialogs.length;
      const none = 'None of these models has its file in the library folder yet. They may still be syncing.';
      assert.deepEqual(await harness.call('models_export_zip', { entries: [missing], suggested: 'x' }), { err: none });
      assert.deepEqual(await harness.call('models_export_zip', { entries: [], suggested: 'x' }), { err: none });
      assert.equal(harness.dialogs.length, dialogsBefore, 'no dialog without a file to save');
      assert.deepEqual(await harness.call('models_export_zip', { entries: [refs['a.stl']], suggested: 'x' }), { ok: null });
      assert.equal(existsSync(join(work, 'x.zip')), false);
    } finally {
      await harness.close();
    }
  });
});

describe('a save dialog answered with a folder', () => {
  it('answers the system words inside the sentence and writes nothing, whatever saves', async () => {
    const { harness, work, refs } = await libraryHarness({
      files: { 'Bracket.stl': 'solid bracket\n' },
      dialogs: (work) => Array(4).fill(join(work, 'Folder.cvpack')),
    });
    try {
      mkdirSync(join(work, 'Folder.cvpack'));
      const model = refs['Bracket.stl'];
      const calls = [
        ['model_export', { model }],
        ['models_export_zip', { entries: [model], suggested: 'x' }],
        ['backup_export', { manifest: '{}', models: [{ entry: 'stls/Bracket.stl', model }], sliced: [], suggested: 'x' }],
        ['share_export', { text: '{}', suggested: 'x', kind: 'cvpack' }],
      ];
      for (const [name, args] of calls) {
        assert.deepEqual(await harness.call(name, args), { err: 'The file could not be saved: Is a directory (os error 21)' }, name);
      }
      assert.deepEqual(readdirSync(join(work, 'Folder.cvpack')), []);
      assert.deepEqual(readdirSync(work).sort(), ['Bracket.stl', 'Folder.cvpack'], 'no temporary file');
    } finally {
      await harness.close();
    }
  });
});

describe('revealing a model and searching the model sites', () => {
  const cleanups = [];
  after(() => cleanups.forEach((cleanup) => cleanup()));

  async function fileManager(bus, failing) {
    const service = spawn(python, ['-m', 'dbusmock', 'org.freedesktop.FileManager1', '/org/freedesktop/FileManager1', 'org.freedesktop.FileManager1'], {
      env: { ...process.env, ...bus.env },
      stdio: 'ignore',
    });
    cleanups.push(() => service.kill());
    await waitFor(() => nameHasOwner(bus.address, 'org.freedesktop.FileManager1'), { message: 'the file manager on the bus' });
    const code = failing ? 'raise dbus.exceptions.DBusException("no window", name="org.freedesktop.DBus.Error.Failed")' : '';
    execFileSync('gdbus', [
      'call', '--address', bus.address, '--dest', 'org.freedesktop.FileManager1', '--object-path', '/org/freedesktop/FileManager1',
      '--method', 'org.freedesktop.DBus.Mock.AddMethod', 'org.freedesktop.FileManager1', 'ShowItems', 'ass', '', code,
    ]);
  }
  const shownItems = (bus) => JSON.parse(execFileSync(python, [callsScript, bus.address]).toString());

  for (const mode of ['shown', 'no owner', 'an error']) {
    it(`reveals a blob in a folder named with quotes and a newline (file manager: ${mode})`, async () => {
      const bus = await startSessionBus();
      cleanups.push(() => bus.close());
      if (mode !== 'no owner') await fileManager(bus, mode === 'an error');
      const home = freshHome();
      const opener = recordingOpener(home.HOME);
      const { harness, refs, blobOf } = await libraryHarness({
        folderName: `My "3D" 'prints'\nfolder`,
        files: { 'Bracket.stl': 'solid bracket\n' },
        extraEnv: { ...bus.env, PATH: opener.path },
      });
      try {
        const blob = blobOf(refs['Bracket.stl']);
        assert.deepEqual(await harness.call('model_reveal', { model: refs['Bracket.stl'] }), { ok: null });
        assert.deepEqual(await harness.call('model_reveal', { model: missing }), { err: notSynced });
        if (mode === 'shown') {
          const [call, ...more] = shownItems(bus);
          assert.equal(more.length, 0);
          assert.equal(call.startup, '');
          assert.equal(call.uris.length, 1);
          assert.equal(decodeURIComponent(new URL(call.uris[0]).pathname), blob);
          assert.deepEqual(opener.opened(), []);
        } else {
          await waitFor(() => opener.opened().length > 0, { message: 'the opener' });
          assert.deepEqual(opener.opened(), [dirname(blob)]);
        }
      } finally {
        await harness.close();
      }
    });
  }

  it('opens each site with the address the page links to, refuses other sites, and leaves no zombie', async () => {
    const { siteSearchLink } = await importPage('platform/siteSearch.ts');
    const home = freshHome();
    const opener = recordingOpener(home.HOME);
    const harness = startHarness({ extraEnv: { PATH: opener.path } });
    try {
      const words = ['a b&c', 'x'.repeat(150), 'é Ü', 'tab\there', '  (100%) #1?  '];
      const expected = [];
      for (const site of ['printables', 'makerworld', 'thingiverse', 'myminifactory']) {
        for (const typed of words) {
          assert.deepEqual(await harness.call('site_search', { site, words: typed }), { ok: null });
          expected.push(siteSearchLink(site, typed));
        }
      }
      for (const site of ['unknown', 'Printables']) {
        assert.deepEqual(await harness.call('site_search', { site, words: 'x' }), { err: 'That site is not one Corvantile searches.' });
      }
      await waitFor(() => opener.opened().length === expected.length, { message: 'every search opened' });
      assert.equal(expected[0], 'https://www.printables.com/search/models?q=a%20b%26c');
      assert.deepEqual(opener.opened().sort(), [...expected].sort());
      await waitFor(() => zombiesOf(harness.pid) === 0, { message: 'no zombie child' });
    } finally {
      await harness.close();
    }
    const lost = startHarness({ extraEnv: { PATH: join(home.HOME, 'nothing') } });
    try {
      assert.deepEqual(await lost.call('site_search', { site: 'printables', words: 'x' }), { err: 'The browser could not be opened.' });
    } finally {
      await lost.close();
    }
  });
});

/** How many children of the process are zombies. */
function zombiesOf(pid) {
  let children = '';
  try {
    children = execFileSync('ps', ['-o', 'stat=', '--ppid', String(pid)], { encoding: 'utf8' });
  } catch {
    // ps ends with 1 when the process has no children.
  }
  return children.split('\n').filter((state) => state.startsWith('Z')).length;
}

describe('csv_export and image_export', () => {
  const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 73, 72, 68, 82]);

  /** A harness whose save dialogs answer `answers(work)` in order. */
  function saving(answers) {
    const env = freshHome();
    const work = join(env.HOME, 'work');
    mkdirSync(work);
    return { harness: startHarness({ env, dialogs: answers(work) }), work };
  }

  it('saves the CSV text byte for byte, adds ".csv" to a bare name, and answers null for a cancel', async () => {
    const { harness, work } = saving((work) => [join(work, 'table.csv'), join(work, 'bare'), null]);
    try {
      const text = '"Name","Size (bytes)"\r\n"Würfel ✓","12"\r\n';
      assert.deepEqual(await harness.call('csv_export', { text, suggested: 'corvantile-2025-01-05.csv' }), { ok: 'table.csv' });
      assert.deepEqual(readFileSync(join(work, 'table.csv')), Buffer.from(text, 'utf8'));
      assert.deepEqual(harness.dialogs.at(-1), {
        kind: 'save',
        title: 'Save the CSV file',
        suggested: 'corvantile-2025-01-05.csv',
        filters: [{ name: 'CSV', extensions: ['csv'] }],
      });
      assert.deepEqual(await harness.call('csv_export', { text, suggested: 'x' }), { ok: 'bare.csv' });
      assert.deepEqual(readFileSync(join(work, 'bare.csv'), 'utf8'), text);
      assert.deepEqual(await harness.call('csv_export', { text, suggested: 'x' }), { ok: null });
      assert.deepEqual(readdirSync(work).sort(), ['bare.csv', 'table.csv']);
    } finally {
      await harness.close();
    }
  });

  it('refuses what is not a PNG picture before any dialog', async () => {
    const { harness } = saving(() => []);
    try {
      assert.deepEqual(await harness.call('image_export', {}), { err: "expected the picture's bytes" });
      for (const bytes of [Buffer.from('GIF89a not a png'), PNG.subarray(0, 7), Buffer.alloc(0)]) {
        assert.deepEqual(await harness.callBytes('image_export', bytes), { err: 'That is not a PNG picture.' });
      }
      assert.deepEqual(harness.dialogs, []);
    } finally {
      await harness.close();
    }
  });

  it('suggests the decoded name, "picture" without one or for raw non-ASCII, and writes the bytes', async () => {
    const { harness, work } = saving((work) => [join(work, 'poster'), null, null]);
    try {
      const named = await harness.callBytes('image_export', PNG, { 'x-suggested-name': '%E2%9C%93%20poster' });
      assert.deepEqual(named, { ok: 'poster.png' });
      assert.deepEqual(readFileSync(join(work, 'poster.png')), PNG);
      assert.deepEqual(harness.dialogs.at(-1), { kind: 'save', title: 'Save the picture', suggested: '✓ poster.png', filters: [{ name: 'PNG', extensions: ['png'] }] });
      assert.deepEqual(await harness.callBytes('image_export', PNG, { 'x-suggested-name': '✓ poster' }), { ok: null });
      assert.equal(harness.dialogs.at(-1).suggested, 'picture.png');
      assert.deepEqual(await harness.callBytes('image_export', PNG), { ok: null });
      assert.equal(harness.dialogs.at(-1).suggested, 'picture.png');
      assert.deepEqual(readdirSync(work), ['poster.png']);
    } finally {
      await harness.close();
    }
  });
});
