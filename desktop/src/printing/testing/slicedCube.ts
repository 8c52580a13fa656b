// The cube sliced once per test run by the global set-up, as bytes.

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { inject } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    slicedCubeFolder: string;
  }
}

/** The G-code prusa-slicer wrote for the 20 mm cube with the MK3S presets. */
export function cubeGcode(): Uint8Array {
  return new Uint8Array(readFileSync(join(inject('slicedCubeFolder'), 'cube.gcode')));
}

/** The cube as prusa-slicer exports it as a 3MF model. */
export function cube3mf(): Uint8Array {
  return new Uint8Array(readFileSync(join(inject('slicedCubeFolder'), 'cube.3mf')));
}
