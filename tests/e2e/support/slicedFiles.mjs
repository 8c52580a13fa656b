// The sliced files that the tests of figures, plates and tool paths read: the 20 mm cube sliced by
// prusa-slicer with the MK3S presets of Debian's vendor bundle, and the cube as prusa-slicer exports
// it as a 3MF model.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const profiles = '/usr/share/PrusaSlicer/profiles/PrusaResearch.ini';
const presets = { printer: 'Original Prusa i3 MK3S & MK3S+', print: '0.20mm QUALITY @MK3', filament: 'Prusament PLA' };

/** The preset `kind`:`name` of the vendor bundle with its "inherits" chain resolved, as ini text. */
function resolvedPreset(sections, kind, name) {
  const resolve = (preset) => {
    const section = sections[`${kind}:${preset}`] ?? {};
    const parents = (section.inherits ?? '').split(';').map((parent) => parent.trim()).filter(Boolean);
    const profile = Object.assign({}, ...parents.map(resolve), section);
    delete profile.inherits;
    return profile;
  };
  return Object.entries(resolve(name)).map(([key, value]) => `${key} = ${value}\n`).join('');
}

function iniSections(text) {
  const sections = {};
  let current = {};
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line.startsWith('[') && line.endsWith(']')) current = sections[line.slice(1, -1)] ??= {};
    else if (line.includes('=') && !line.startsWith('#')) current[line.slice(0, line.indexOf('=')).trim()] = line.slice(line.indexOf('=') + 1).trim();
  }
  return sections;
}

/** A binary STL of a cube of 20 mm edges from the origin. */
function cubeStl() {
  const s = 20;
  const corners = [[0, 0, 0], [s, 0, 0], [s, s, 0], [0, s, 0], [0, 0, s], [s, 0, s], [s, s, s], [0, s, s]];
  const faces = [[0, 2, 1], [0, 3, 2], [4, 5, 6], [4, 6, 7], [0, 1, 5], [0, 5, 4], [1, 2, 6], [1, 6, 5], [2, 3, 7], [2, 7, 6], [3, 0, 4], [3, 4, 7]];
  const stl = Buffer.alloc(84 + faces.length * 50);
  stl.writeUInt32LE(faces.length, 80);
  faces.forEach((face, i) => face.forEach((corner, j) => corners[corner].forEach((value, k) => stl.writeFloatLE(value, 84 + i * 50 + 12 + j * 12 + k * 4))));
  return stl;
}

/** Slices the cube with `args` added to prusa-slicer's (such as --scale 3) into `folder`/`name`; answers its path. */
export function sliceCube(folder, args = [], name = 'cube.gcode') {
  mkdirSync(folder, { recursive: true });
  const sections = iniSections(readFileSync(profiles, 'utf8'));
  const loads = Object.entries(presets).flatMap(([kind, preset]) => {
    const file = join(folder, `${kind}.ini`);
    writeFileSync(file, resolvedPreset(sections, kind, preset));
    return ['--load', file];
  });
  const stl = join(folder, 'cube.stl');
  writeFileSync(stl, cubeStl());
  prusaSlicer(['--export-gcode', ...loads, ...args, '--output', join(folder, name), stl]);
  return join(folder, name);
}

const prusaSlicer = (args) => execFileSync('prusa-slicer', args, { stdio: ['ignore', 'pipe', 'pipe'] });

/** Slices the cube into `folder`: answers the G-code's and the 3MF model's bytes. */
export function slicedCube(folder) {
  const gcode = readFileSync(sliceCube(folder));
  prusaSlicer(['--export-3mf', '--output', join(folder, 'cube.3mf'), join(folder, 'cube.stl')]);
  return { gcode, model3mf: readFileSync(join(folder, 'cube.3mf')) };
}
