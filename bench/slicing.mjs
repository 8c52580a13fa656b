// Slicing: slice_model of the 20 mm cube with the MK3S presets through the real router
// (build/command-harness), beside prusa-slicer alone on the same three settings files and model
// (median of 20 each, run in turns after 2 warm-up runs). The difference is the run's own work: reading the
// presets, writing the files, copying the model and importing the G-code. Aim: under 20 ms.
// Run with bench/run slicing, or after scripts/build:  node bench/slicing.mjs [runs]
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { startHarness } from '../tests/e2e/harness/harness.mjs';
import { libraryHome } from '../tests/e2e/harness/page.mjs';
import { cubeStl, writeSlicerSettings } from '../tests/e2e/support/slicing.mjs';
import { median, sized, timed } from './timing.mjs';

const RUNS = Number(process.argv[2] ?? sized(20, 1));
const WARM_UP = sized(2, 0);

const { env } = libraryHome('winBench1', 'corvantile-bench-');
const captured = join(env.HOME, 'captured');
const bin = join(env.HOME, 'bin');
mkdirSync(captured);
mkdirSync(bin);
writeSlicerSettings(env);
writeFileSync(join(env.HOME, 'cube.stl'), cubeStl());

// A prusa-slicer that keeps the files it is given, for the run of prusa-slicer alone.
writeFileSync(
  join(bin, 'prusa-slicer'),
  `#!/bin/sh\nfor argument in "$@"; do case $argument in *.ini|*-model.stl) cp "$argument" '${captured}/';; esac; done\nexec /usr/bin/prusa-slicer "$@"\n`,
);
chmodSync(join(bin, 'prusa-slicer'), 0o755);

async function sliceModel(harness, model) {
  const answer = await harness.call('slice_model', { model });
  if (!answer.ok) throw new Error(answer.err);
  return answer.ok;
}

function prusaSlicerAlone(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('/usr/bin/prusa-slicer', args, { stdio: ['ignore', 'ignore', 'ignore'], env: { ...process.env, LC_ALL: 'C' } });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`prusa-slicer exited with ${code}`))));
  });
}

/** The medians of `works`, run in turns so that a slower moment of the machine meets each alike. */
async function timeInTurns(works) {
  const times = works.map(() => []);
  for (let run = 0; run < WARM_UP + RUNS; run += 1)
    for (const [i, work] of works.entries()) {
      const { ms } = await timed(work);
      if (run >= WARM_UP) times[i].push(ms);
    }
  return times.map(median);
}

let model;
const recording = startHarness({ env, dialogs: [[join(env.HOME, 'cube.stl')]], extraEnv: { PATH: `${bin}:${process.env.PATH}` } });
try {
  const [picked] = (await recording.call('models_pick')).ok;
  const blob = (await recording.call('model_import', { source: picked.source, entry: null })).ok;
  model = { sha256: blob.sha256, ext: blob.ext, name: 'cube.stl' };
  await sliceModel(recording, model);
} finally {
  await recording.close();
}
const files = Object.fromEntries(readdirSync(captured).map((name) => [name.replace(/^\d+-/, ''), join(captured, name)]));
const alone = [
  '--export-gcode',
  '--load', files['printer.ini'],
  '--load', files['print.ini'],
  '--load', files['filament.ini'],
  '--center', '125,105',
  '--output', join(env.HOME, 'alone.gcode'),
  files['model.stl'],
];

const harness = startHarness({ env });
try {
  const [sliced, slicerAlone] = await timeInTurns([() => sliceModel(harness, model), () => prusaSlicerAlone(alone)]);
  console.log(`slice_model of a 20 mm cube (MK3S presets), median of ${RUNS}: ${sliced.toFixed(1)} ms`);
  console.log(`prusa-slicer alone on the same three files and model:     ${slicerAlone.toFixed(1)} ms`);
  console.log(`difference (presets, files, copy, import): ${(sliced - slicerAlone).toFixed(1)} ms (aim: under 20 ms)`);
} finally {
  await harness.close();
  rmSync(env.HOME, { recursive: true, force: true });
}
