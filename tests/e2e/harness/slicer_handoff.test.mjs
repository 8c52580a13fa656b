// Finding the installed slicers, opening a model in one (or in the desktop's opener), and the
// export the slicer writes coming back as "slicer-export", with stand-ins on PATH, in flatpak's
// exports and as AppImages.
import assert from 'node:assert/strict';
import { appendFileSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, statSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, it } from 'node:test';

import { waitFor } from '../desktop/driver.mjs';
import { writeBlob } from '../support/libraryFolder.mjs';
import { cubeStl } from '../support/slicing.mjs';
import { startHarness } from './harness.mjs';
import { libraryHome, writeSettings } from './page.mjs';

const fakeSlicer = new URL('../support/fake_slicer.sh', import.meta.url).pathname;
const DAY_MS = 86_400_000;

/** Installs the stand-in as `path` (its folders made). */
function install(path) {
  mkdirSync(dirname(path), { recursive: true });
  copyFileSync(fakeSlicer, path);
}

/**
 * A computer with a library holding `models` ({file name: bytes}) as blobs, stand-ins installed at
 * `programs` (paths below HOME) and a bin folder alone on PATH (`systemPath` adds the system's).
 * `links`: linked folders by id; `exportText`: what the stand-ins export; `cacheByte`: byte 0xFF at
 * the end of XDG_CACHE_HOME's name.
 */
function computer({ programs = [], models = { 'Benchy.stl': cubeStl() }, systemPath = false, links = {}, exportText = null, cacheByte = false } = {}) {
  const { env, library } = libraryHome();
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01', links });
  const bin = join(env.HOME, 'bin');
  mkdirSync(bin);
  for (const program of programs) install(join(env.HOME, program));
  const log = join(env.HOME, 'programs.log');
  writeFileSync(log, '');
  const refs = {};
  for (const [name, bytes] of Object.entries(models)) {
    const { sha256, ext } = writeBlob(library, name, bytes);
    refs[name] = { sha256, ext, name: name.slice(0, -(ext.length + 1)) };
  }
  const extraEnv = { PATH: systemPath ? `${bin}:/usr/bin:/bin` : bin, FAKE_PROGRAM_LOG: log };
  if (exportText !== null) {
    writeFileSync(join(env.HOME, 'sliced.gcode'), exportText);
    Object.assign(extraEnv, { FAKE_EXPORT_FROM: join(env.HOME, 'sliced.gcode'), FAKE_EXPORT_DELAY: '1' });
  }
  const harness = startHarness({
    env,
    extraEnv,
    // node hands the environment on as UTF-8 text: the byte is added by a shell in between.
    wrapper: cacheByte ? ['/bin/sh', '-c', 'export XDG_CACHE_HOME="$XDG_CACHE_HOME$(printf "\\377")"; exec "$@"', 'sh'] : [],
  });
  const cache = Buffer.concat([Buffer.from(env.XDG_CACHE_HOME), Buffer.from(cacheByte ? [0xff] : [])]);
  return {
    env,
    library,
    harness,
    refs,
    opened: Buffer.concat([cache, Buffer.from('/app.corvantile.desktop/Opened')]),
    handoffs: join(env.XDG_DATA_HOME, 'app.corvantile.desktop', 'Handoffs'),
    /** Each start of a stand-in: {name, count, argument (bytes), read (bytes or null)}. */
    starts: () =>
      readFileSync(log, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [name, count, argument, read] = line.split(' ');
          return { name, count: Number(count), argument: Buffer.from(argument, 'base64'), read: read === '-' ? null : Buffer.from(read, 'base64') };
        }),
    records: () => (existsSync(join(env.XDG_DATA_HOME, 'app.corvantile.desktop', 'Handoffs')) ? readdirSync(join(env.XDG_DATA_HOME, 'app.corvantile.desktop', 'Handoffs')) : []),
    open: (model, slicer, itemId = 'item-1') => harness.call('model_open', { model, slicer, itemId }),
  };
}

/** Waits until the stand-ins have been started `count` times, and answers their starts. */
async function startsOf(machine, count) {
  await waitFor(() => machine.starts().length >= count, { timeoutMs: 10000, message: `${count} starts` });
  return machine.starts();
}

const orca = 'bin/orca-slicer';
const curaApp = (version) => `Applications/UltiMaker-Cura-${version}-linux-X64.AppImage`;

describe('finding the installed slicers', () => {
  it('finds only OrcaSlicer when only orca-slicer is on PATH', async () => {
    const machine = computer({ programs: [orca] });
    try {
      assert.deepEqual(await machine.harness.call('slicers_installed'), { ok: [{ id: 'orca', name: 'OrcaSlicer' }] });
    } finally {
      await machine.harness.close();
    }
  });

  it('finds Debian\'s PrusaSlicer, a Bambu flatpak, an OrcaSlicer AppImage and the newest Cura AppImage', async () => {
    const machine = computer({
      systemPath: true,
      programs: ['.local/share/flatpak/exports/bin/com.bambulab.BambuStudio', 'AppImages/OrcaSlicer_Linux_V2.1.1.AppImage', curaApp('5.7.0'), curaApp('5.8.1')],
    });
    try {
      assert.deepEqual((await machine.harness.call('slicers_installed')).ok, [
        { id: 'prusaslicer', name: 'PrusaSlicer' },
        { id: 'bambu', name: 'Bambu Studio' },
        { id: 'orca', name: 'OrcaSlicer' },
        { id: 'cura', name: 'UltiMaker Cura' },
      ]);
      assert.deepEqual(await machine.open(machine.refs['Benchy.stl'], 'cura'), { ok: null });
      assert.equal((await startsOf(machine, 1))[0].name, 'UltiMaker-Cura-5.8.1-linux-X64.AppImage');
      install(join(machine.env.HOME, curaApp('5.9.0')));
      install(join(machine.env.HOME, curaApp('5.10.0')));
      assert.deepEqual(await machine.open(machine.refs['Benchy.stl'], 'cura'), { ok: null });
      assert.equal((await startsOf(machine, 2))[1].name, 'UltiMaker-Cura-5.10.0-linux-X64.AppImage');
    } finally {
      await machine.harness.close();
    }
  });

  it('finds nothing in a folder, a file that cannot be run or a dangling link of a slicer\'s name', async () => {
    const machine = computer();
    const { HOME } = machine.env;
    mkdirSync(join(HOME, 'bin', 'orca-slicer'));
    writeFileSync(join(HOME, 'bin', 'bambu-studio'), '#!/bin/sh\n');
    mkdirSync(join(HOME, '.local/share/flatpak/exports/bin'), { recursive: true });
    symlinkSync(join(HOME, 'gone'), join(HOME, '.local/share/flatpak/exports/bin/com.ultimaker.cura'));
    mkdirSync(join(HOME, 'Applications', 'PrusaSlicer-2.8.1+linux-x64-GTK3.AppImage'), { recursive: true });
    try {
      assert.deepEqual(await machine.harness.call('slicers_installed'), { ok: [] });
    } finally {
      await machine.harness.close();
    }
  });
});

describe('opening a model', () => {
  it('hands the slicer a copy named after the model, made now, and registers the hand-off', async () => {
    const machine = computer({ programs: [orca] });
    const ref = machine.refs['Benchy.stl'];
    const blob = join(machine.library, 'blobs', `${ref.sha256}.stl`);
    const monthAgo = new Date(Date.now() - 30 * DAY_MS);
    utimesSync(blob, monthAgo, monthAgo);
    try {
      const before = Date.now();
      assert.deepEqual(await machine.open(ref, 'orca'), { ok: null });
      const copy = join(machine.opened.toString(), ref.sha256.slice(0, 12), 'Benchy.stl');
      const [start] = await startsOf(machine, 1);
      assert.deepEqual([start.name, start.count, start.argument.toString()], ['orca-slicer', 1, copy]);
      assert.deepEqual(readFileSync(copy), readFileSync(blob));
      const first = statSync(copy);
      assert.ok(first.mtimeMs >= before - 1000, `the copy's time ${new Date(first.mtimeMs).toISOString()}`);
      const record = JSON.parse(readFileSync(join(machine.handoffs, 'item-1.json'), 'utf8'));
      assert.deepEqual(Object.keys(record), ['itemId', 'modelFileName', 'slicer', 'startedMs', 'folder', 'attached']);
      assert.deepEqual([record.modelFileName, record.slicer, record.folder, record.attached], ['Benchy.stl', 'OrcaSlicer', dirname(copy), {}]);

      // Used again, the copy lives on from this open: its time moves, its file stays.
      const twentyDaysAgo = new Date(Date.now() - 20 * DAY_MS);
      utimesSync(copy, twentyDaysAgo, twentyDaysAgo);
      const reopened = Date.now();
      assert.deepEqual(await machine.open(ref, 'orca'), { ok: null });
      const second = statSync(copy);
      assert.equal(second.ino, first.ino);
      assert.ok(second.mtimeMs >= reopened - 1000, `the reused copy's time ${new Date(second.mtimeMs).toISOString()}`);

      appendFileSync(copy, 'saved over by another program');
      assert.deepEqual(await machine.open(ref, 'orca'), { ok: null });
      assert.notEqual(statSync(copy).ino, first.ino);
      assert.deepEqual(readFileSync(copy), readFileSync(blob));
    } finally {
      await machine.harness.close();
    }
  });

  it('opens a linked model where it lies, and registers nothing without a slicer or an item', async () => {
    const linked = join(libraryHome().work, 'linked');
    mkdirSync(join(linked, 'parts'), { recursive: true });
    writeFileSync(join(linked, 'parts', 'Gear.stl'), cubeStl(10));
    const machine = computer({ programs: [orca, 'bin/xdg-open'], links: { 'ln-1': linked } });
    const ref = machine.refs['Benchy.stl'];
    try {
      const gear = { sha256: '0'.repeat(64), ext: 'stl', name: 'Gear', link: 'ln-1', path: 'parts/Gear.stl' };
      assert.deepEqual(await machine.open(gear, 'orca', 'item-2'), { ok: null });
      assert.deepEqual(await machine.open(ref, null, 'item-3'), { ok: null });
      assert.deepEqual(await machine.open(ref, 'orca', null), { ok: null });
      const starts = await startsOf(machine, 3);
      const copy = join(machine.opened.toString(), ref.sha256.slice(0, 12), 'Benchy.stl');
      assert.deepEqual(
        starts.map((start) => [start.name, start.argument.toString()]).sort(),
        [['orca-slicer', join(linked, 'parts', 'Gear.stl')], ['orca-slicer', copy], ['xdg-open', copy]].sort(),
      );
      assert.deepEqual(readdirSync(machine.opened.toString()), [ref.sha256.slice(0, 12)]);
      assert.deepEqual(machine.records(), ['item-2.json']);
      assert.equal(JSON.parse(readFileSync(join(machine.handoffs, 'item-2.json'), 'utf8')).folder, join(linked, 'parts'));
    } finally {
      await machine.harness.close();
    }
  });

  it('refuses a slicer that is not installed before it copies or starts anything', async () => {
    const machine = computer({ programs: [orca] });
    try {
      assert.deepEqual(await machine.open(machine.refs['Benchy.stl'], 'cura'), { err: 'That slicer was not found on this computer.' });
      assert.deepEqual(await machine.open(machine.refs['Benchy.stl'], 'simplify'), { err: 'That slicer was not found on this computer.' });
      assert.equal(existsSync(machine.opened), false);
      assert.deepEqual([machine.starts(), machine.records()], [[], []]);
    } finally {
      await machine.harness.close();
    }
  });

  it('opens sliced files and PLY models, registering nothing for them', async () => {
    const models = { 'Benchy.gcode': 'G1 X1\n', 'Benchy.bgcode': 'GCDE', 'part.gcode.3mf': 'PK', 'Scan.ply': 'ply\n' };
    const machine = computer({ programs: [orca], models });
    try {
      for (const name of Object.keys(models)) {
        assert.deepEqual(await machine.open(machine.refs[name], 'orca'), { ok: null }, name);
      }
      const starts = await startsOf(machine, 4);
      assert.deepEqual(starts.map((start) => start.argument.toString().split('/').pop()).sort(), Object.keys(models).sort());
      assert.deepEqual(machine.records(), []);
    } finally {
      await machine.harness.close();
    }
  });

  it('hands over the bytes of a cache folder whose name is not text, and registers nothing there', async () => {
    const machine = computer({ programs: [orca], cacheByte: true });
    const ref = machine.refs['Benchy.stl'];
    try {
      assert.deepEqual(await machine.open(ref, 'orca'), { ok: null });
      const [start] = await startsOf(machine, 1);
      assert.deepEqual(start.argument, Buffer.concat([machine.opened, Buffer.from(`/${ref.sha256.slice(0, 12)}/Benchy.stl`)]));
      assert.deepEqual(start.read, readFileSync(join(machine.library, 'blobs', `${ref.sha256}.stl`)));
      assert.deepEqual(machine.records(), []);
    } finally {
      await machine.harness.close();
    }
  });

  it('announces the slicer\'s export once, and leaves no ended slicer unreaped', async () => {
    const exportText = '; generated by a slicer\nG1 X1 Y1\n';
    const machine = computer({ programs: [orca], models: { 'Benchy.stl': cubeStl(), 'Gear.stl': cubeStl(10) }, exportText });
    try {
      assert.deepEqual(await machine.open(machine.refs['Benchy.stl'], 'orca'), { ok: null });
      const event = await machine.harness.nextEvent('slicer-export', 10000);
      assert.deepEqual(event.payload, { token: 'ho-1', itemId: 'item-1', fileName: 'Benchy.gcode', slicer: 'OrcaSlicer' });
      assert.deepEqual((await machine.harness.call('handoff_pending')).ok, [event.payload]);
      const taken = (await machine.harness.call('handoff_take', { token: 'ho-1' })).ok;
      assert.deepEqual(Object.keys(taken), ['sha256', 'ext', 'size', 'added', 'originalName']);
      assert.equal(readFileSync(join(machine.library, 'blobs', `${taken.sha256}.gcode`), 'utf8'), exportText);

      for (let open = 0; open < 20; open += 1) assert.deepEqual(await machine.open(machine.refs['Gear.stl'], 'orca', 'item-2'), { ok: null });
      await startsOf(machine, 21);
      const children = () =>
        readdirSync('/proc')
          .filter((name) => /^\d+$/.test(name))
          .map((pid) => {
            try {
              return readFileSync(`/proc/${pid}/stat`, 'utf8');
            } catch {
              return '';
            }
          })
          .filter((stat) => stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1] === String(machine.harness.pid));
      await waitFor(() => children().length === 0, { timeoutMs: 15000, message: 'the slicers to end and be reaped' });
      // Gear's export comes from a later pass than the take, which offered Benchy's no more.
      await machine.harness.nextEvent('slicer-export', 10000);
      const offered = machine.harness.events.filter((line) => line.event === 'slicer-export').map((line) => line.payload.fileName);
      assert.equal(offered.filter((name) => name === 'Benchy.gcode').length, 1, offered.join(', '));
    } finally {
      await machine.harness.close();
    }
  });
});
