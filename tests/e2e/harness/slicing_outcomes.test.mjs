// slice_model and slicing_available over a stand-in prusa-slicer (support/fake_prusa_slicer.py)
// first on PATH: what PrusaSlicer is handed, each way it can end and the sentence it gives, that
// runs never overlap, and which models and kinds are refused before anything runs.
import assert from 'node:assert/strict';
import { copyFileSync, chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { writeSlicerSettings, writeUserPreset } from '../support/slicing.mjs';
import { freshHome, startHarness } from './harness.mjs';
import { writeSettings } from './page.mjs';

const fakeSlicer = new URL('../support/fake_prusa_slicer.py', import.meta.url).pathname;

const printer = {
  bed_shape: '0x0,250x0,250x210,0x210',
  binary_gcode: '1',
  alias: 'Fake',
  inherits: '*common*',
  print_host: 'printer.local',
  printhost_apikey: 'secret',
  printer_model: 'FAKE',
  Zeta: 'upper case first',
  nozzle_diameter: '0.4',
};

/** A PATH whose first folder holds the fake as prusa-slicer (or no slicer at all), and the fake's variable. */
function slicerOnPath(env, withSlicer = true) {
  const fake = join(env.HOME, 'fake');
  const bin = join(env.HOME, 'bin');
  mkdirSync(fake);
  mkdirSync(bin);
  if (withSlicer) {
    copyFileSync(fakeSlicer, join(bin, 'prusa-slicer'));
    chmodSync(join(bin, 'prusa-slicer'), 0o755);
  }
  return { fake, variables: { PATH: withSlicer ? `${bin}:/usr/bin:/bin` : bin, FAKE_SLICER_DIR: fake } };
}

/** One computer with the fake first on PATH (or none with `withSlicer` false), presets in its settings folder and a library. */
function setUp({ withSlicer = true } = {}) {
  const env = freshHome();
  const library = join(env.HOME, 'Corvantile Library');
  const work = join(env.HOME, 'work');
  mkdirSync(library);
  mkdirSync(work);
  writeSettings(env, { libraryFolder: library, deviceId: 'winE2E01' });
  const { fake, variables } = slicerOnPath(env, withSlicer);
  const settings = writeSlicerSettings(env, { presets: { printer: 'Fake Printer', print: 'Fake Print', filament: 'Fake PLA' }, vendors: [] });
  writeUserPreset(settings, 'printer', 'Fake Printer', printer);
  writeUserPreset(settings, 'print', 'Fake Print', { layer_height: '0.2' });
  writeUserPreset(settings, 'filament', 'Fake PLA', { filament_type: 'PLA' });
  const files = { 'Bracket.stl': 'solid bracket\n', 'Bracket.ply': 'ply\n', 'Bracket.amf': '<amf/>', 'Bracket.step': 'ISO-10303-21;', 'Bracket.gcode': 'G28\n' };
  for (const [name, data] of Object.entries(files)) writeFileSync(join(work, name), data);
  const harness = startHarness({
    env,
    dialogs: [Object.keys(files).map((name) => join(work, name))],
    extraEnv: { ...variables, CORVANTILE_TEST_SLICE_LIMIT_MS: '1500' },
  });
  const runFolder = () => {
    const slicing = join(env.XDG_CACHE_HOME, 'app.corvantile.desktop', 'Slicing');
    const runs = existsSync(slicing) ? readdirSync(slicing) : [];
    assert.equal(runs.length, 1, 'one folder of this copy in Slicing');
    return join(slicing, runs[0]);
  };
  return {
    env,
    library,
    settings,
    harness,
    models: {},
    async importModels() {
      for (const { source, name } of (await harness.call('models_pick')).ok) {
        const blob = (await harness.call('model_import', { source, entry: null })).ok;
        this.models[name] = { sha256: blob.sha256, ext: blob.ext, name: 'Bracket' };
      }
    },
    blobPath: (model) => join(library, 'blobs', `${model.sha256}.${model.ext}`),
    runFolder,
    /** What the run left in its folder besides the lock. */
    leftovers: () => readdirSync(runFolder()).filter((name) => name !== '.lock'),
    setCase: (entry) => writeFileSync(join(fake, 'case.json'), JSON.stringify(entry)),
    calls: () =>
      existsSync(join(fake, 'calls.jsonl')) ? readFileSync(join(fake, 'calls.jsonl'), 'utf8').trim().split('\n').map((line) => JSON.parse(line)) : [],
    slice: (model) => harness.call('slice_model', { model }),
  };
}

/** Whether the process runs (a zombie waiting for its parent does not). */
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

describe('slicing over a stand-in PrusaSlicer', () => {
  let computer;
  before(async () => {
    computer = setUp();
    await computer.importModels();
  });
  after(() => computer.harness.close());

  it('hands PrusaSlicer the settings files, the centre and the model copy, and nothing of ours', async () => {
    computer.setCase({ case: 'slice' });
    const stl = computer.models['Bracket.stl'];
    const answer = await computer.slice(stl);
    assert.deepEqual(Object.keys(answer.ok ?? {}), ['sha256', 'ext', 'size', 'added', 'originalName', 'summary'], JSON.stringify(answer));
    assert.equal(answer.ok.originalName, 'Bracket_0.2mm_PLA_FAKE.gcode');
    assert.equal(answer.ok.summary, 'Fake Print · Fake PLA · Fake Printer');
    assert.equal(readFileSync(join(computer.library, 'blobs', `${answer.ok.sha256}.gcode`), 'utf8'), '; generated by the fake slicer\nG28\n');

    const [started] = computer.calls().filter((call) => call.event === 'started');
    const folder = computer.runFolder();
    const args = started.arguments;
    const stamp = /^(\d{13})-printer\.ini$/.exec(args[2].slice(folder.length + 1))?.[1];
    assert.ok(stamp, args[2]);
    assert.deepEqual(args, [
      '--export-gcode',
      '--load', join(folder, `${stamp}-printer.ini`),
      '--load', join(folder, `${stamp}-print.ini`),
      '--load', join(folder, `${stamp}-filament.ini`),
      '--center', '125,105',
      '--output', join(folder, `${stamp}-out.gcode`),
      join(folder, `${stamp}-model.stl`),
    ]);
    assert.equal(started.environment.LC_ALL, 'C');
    assert.equal(started.environment.FAKE_SLICER_DIR, computer.env.HOME + '/fake', 'the rest of the environment is inherited');
    assert.equal(started.stdin, '/dev/null');
    assert.deepEqual(started.descriptors, [0, 1, 2]);
    assert.deepEqual(started.loads, {
      [args[2]]: 'Zeta = upper case first\nbed_shape = 0x0,250x0,250x210,0x210\nbinary_gcode = 0\nnozzle_diameter = 0.4\nprinter_model = FAKE\n',
      [args[4]]: 'layer_height = 0.2\npost_process = \n',
      [args[6]]: 'filament_type = PLA\n',
    });
    assert.deepEqual(computer.leftovers(), []);
  });

  it('answers each way PrusaSlicer can end with one sentence, leaving none of the run\'s files', async () => {
    const stl = computer.models['Bracket.stl'];
    const twoCorners = { ...printer, bed_shape: '0x0,250x210' };
    const outside = 'PrusaSlicer finished without writing G-code: Objects are outside of the print volume.';
    const cases = [
      { case: 'message', answer: 'PrusaSlicer stopped: Slicing failed' },
      { case: 'silent', answer: 'PrusaSlicer stopped (exit code: 1).' },
      { case: 'segv', answer: 'PrusaSlicer stopped (signal: 11).' },
      { case: 'outside', answer: `${outside} The bed is 250 × 210 mm; scale the model down or split it.` },
      { case: 'outside', printer: twoCorners, answer: outside, noCentre: true },
      { case: 'empty', answer: 'PrusaSlicer wrote an empty file.' },
      { case: 'talkative', answer: 'PrusaSlicer stopped: Slicing failed', endsItself: true },
    ];
    for (const row of cases) {
      writeUserPreset(computer.settings, 'printer', 'Fake Printer', row.printer ?? printer);
      computer.setCase({ case: row.case });
      const before = computer.calls().length;
      const blobs = readdirSync(join(computer.library, 'blobs')).length;
      assert.deepEqual(await computer.slice(stl), { err: row.answer }, row.case);
      const calls = computer.calls().slice(before);
      assert.equal(calls[0].arguments.includes('--center'), !row.noCentre, row.case);
      if (row.endsItself) assert.equal(calls.at(-1).event, 'ended', 'the talkative slicer was read to its end');
      assert.equal(readdirSync(join(computer.library, 'blobs')).length, blobs, `${row.case}: no blob`);
      assert.deepEqual(computer.leftovers(), [], row.case);
    }
    writeUserPreset(computer.settings, 'printer', 'Fake Printer', printer);
  });

  it('shows a work file by its name and the model\'s own path as an ellipsis', async () => {
    const stl = computer.models['Bracket.stl'];
    computer.setCase({ case: 'paths', model: computer.blobPath(stl) });
    const answer = await computer.slice(stl);
    assert.match(answer.err ?? '', /^PrusaSlicer stopped: Cannot read \d{13}-model\.stl Loaded from …$/, JSON.stringify(answer));
    assert.deepEqual(computer.leftovers(), []);
  });

  it('stops a slicer that runs past its time with everything it started', async () => {
    computer.setCase({ case: 'sleep' });
    const before = computer.calls().length;
    assert.deepEqual(await computer.slice(computer.models['Bracket.stl']), {
      err: 'PrusaSlicer took longer than 15 minutes and was stopped.',
    });
    const calls = computer.calls().slice(before);
    const child = calls.find((call) => call.event === 'child');
    assert.ok(child, 'the slicer started its child');
    assert.equal(running(calls[0].pid), false, 'the slicer is gone');
    assert.equal(running(child.pid), false, 'its child is gone');
    assert.deepEqual(computer.leftovers(), [], 'the half-written G-code went too');
  });

  it('runs two slices one after the other, both answered', async () => {
    computer.setCase({ case: 'slice' });
    const before = computer.calls().length;
    const stl = computer.models['Bracket.stl'];
    const answers = await Promise.all([computer.slice(stl), computer.slice(stl)]);
    for (const answer of answers) assert.equal(answer.ok?.originalName, 'Bracket_0.2mm_PLA_FAKE.gcode', JSON.stringify(answer));
    const events = computer.calls().slice(before);
    assert.deepEqual(events.map((call) => call.event), ['started', 'ended', 'started', 'ended']);
    assert.equal(events[0].pid, events[1].pid, 'the first run ended before the second started');
  });

  it('refuses the kinds PrusaSlicer cannot slice and what is not a model of the library', async () => {
    const before = computer.calls().length;
    for (const name of ['Bracket.ply', 'Bracket.amf', 'Bracket.step', 'Bracket.gcode'])
      assert.deepEqual(await computer.slice(computer.models[name]), {
        err: 'PrusaSlicer can slice STL, 3MF and OBJ files; “Bracket” is something else.',
      }, name);
    assert.deepEqual(await computer.slice({ ...computer.models['Bracket.stl'], ext: 'STL' }), {
      err: 'That is not a model file in the library.',
    });
    assert.equal(computer.calls().length, before, 'PrusaSlicer was not started');
  });
});

it('without PrusaSlicer on PATH slicing is not available and a slice says so, as it does without a settings folder', async () => {
  const computer = setUp({ withSlicer: false });
  try {
    await computer.importModels();
    assert.deepEqual(await computer.harness.call('slicing_available'), { ok: false });
    assert.deepEqual(await computer.slice(computer.models['Bracket.stl']), { err: 'PrusaSlicer is not installed on this PC.' });
    assert.deepEqual(await computer.slice({ ...computer.models['Bracket.stl'], ext: 'STL' }), { err: 'PrusaSlicer is not installed on this PC.' });
  } finally {
    await computer.harness.close();
  }
  const env = freshHome();
  const harness = startHarness({ env, extraEnv: { ...slicerOnPath(env).variables, HOME: undefined, XDG_CONFIG_HOME: undefined } });
  try {
    assert.deepEqual(await harness.call('slicing_available'), { ok: true });
    assert.deepEqual(await harness.call('slice_model', { model: { sha256: 'a'.repeat(64), ext: 'stl', name: 'Bracket' } }), {
      err: "PrusaSlicer's settings folder could not be found.",
    });
  } finally {
    await harness.close();
  }
});
