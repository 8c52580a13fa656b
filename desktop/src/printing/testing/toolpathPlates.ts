// Tool-path readings of a project of two sliced plates and an unsliced third, and the parts of a
// result that tell cases apart, for the tests of loading and of reading in a worker.

import type { ToolpathResult } from '../toolpathLoad';
import { cube3mf } from './slicedCube';
import { binaryGcodeFile, slicedProject, type PlateFixture } from './slicedFixtures';

export const encoder = new TextEncoder();
export const PLATE_1 = 'G1 Z.2\nG1 X1 Y1 E1\n';
export const PLATE_2 = 'G1 Z.4\nG1 X2 Y2 E1\n';
export const undecodable = binaryGcodeFile([{ type: 1, compression: 9, data: new Uint8Array(4) }]);

export const project = (plates: PlateFixture[]) => slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates });
export const twoPlates = () =>
  project([
    { index: 1, objects: ['1'], gcode: encoder.encode(PLATE_1) },
    { index: 2, objects: ['1'], gcode: encoder.encode(PLATE_2) },
    { index: 3, objects: ['1'] },
  ]);

/** The result's parts that tell cases apart: the toolpath, the sliced plates' numbers, the plate shown, the problem. */
export const summary = ({ toolpath, plates, plate, problem }: ToolpathResult) => ({ toolpath, plates: plates.map((each) => each.index), plate, problem });
