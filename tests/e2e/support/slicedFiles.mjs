// The sliced files that the tests of figures, plates and tool paths read: the 20 mm cube sliced by
// prusa-slicer with the MK3S presets of Debian's vendor bundle, and the cube as prusa-slicer exports
// it as a 3MF model.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { cubeStl, prusaSlicer, sliceCube } from './slicing.mjs';

/** Slices the cube into `folder`: answers the G-code's and the 3MF model's bytes. */
export function slicedCube(folder) {
  const gcode = sliceCube(folder);
  const stl = join(folder, 'model.stl');
  writeFileSync(stl, cubeStl());
  prusaSlicer(['--export-3mf', '--output', join(folder, 'cube.3mf'), stl]);
  return { gcode, model3mf: readFileSync(join(folder, 'cube.3mf')) };
}
