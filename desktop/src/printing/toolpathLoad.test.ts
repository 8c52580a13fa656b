import { describe, expect, it } from 'vitest';

import { COMPRESSION } from './binaryGcode';
import { cube3mf } from './testing/slicedCube';
import { binaryGcodeFile, gcodeBlocks, slicedProject } from './testing/slicedFixtures';
import { encoder, PLATE_1, PLATE_2, project, summary, twoPlates, undecodable } from './testing/toolpathPlates';
import { parseToolpath } from './toolpath';
import { loadToolpath, type ToolpathRequest } from './toolpathLoad';

describe('loadToolpath', () => {
  it.each<[string, () => ToolpathRequest, ReturnType<typeof summary>]>([
    ['a G-code file', () => ({ bytes: encoder.encode(PLATE_1), project: false, plate: null }), { toolpath: parseToolpath(encoder.encode(PLATE_1)), plates: [], plate: null, problem: null }],
    ['binary G-code that does not unpack', () => ({ bytes: undecodable, project: false, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'binary' }],
    ['a project: its first sliced plate', () => ({ bytes: twoPlates(), project: true, plate: null }), { toolpath: parseToolpath(encoder.encode(PLATE_1)), plates: [1, 2], plate: 1, problem: null }],
    ['a project: the plate asked for', () => ({ bytes: twoPlates(), project: true, plate: 2 }), { toolpath: parseToolpath(encoder.encode(PLATE_2)), plates: [1, 2], plate: 2, problem: null }],
    ['a project with no sliced plate', () => ({ bytes: project([{ index: 1, objects: ['1'] }]), project: true, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'unsliced' }],
    ['bytes that are no project', () => ({ bytes: encoder.encode(PLATE_1), project: true, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'unreadable' }],
    [
      'a plate whose G-code does not extract',
      () => ({ bytes: slicedProject({ model: cube3mf(), objects: {}, plates: [{ index: 4, objects: [], gcode: encoder.encode(PLATE_1) }], members: { 'Metadata/plate_4.gcode': { crc: 1 } } }), project: true, plate: null }),
      { toolpath: null, plates: [4], plate: 4, problem: 'unreadable' },
    ],
    ['a plate of binary G-code that does not unpack', () => ({ bytes: project([{ index: 1, objects: [], gcode: undecodable }]), project: true, plate: null }), { toolpath: null, plates: [1], plate: 1, problem: 'binary' }],
    [
      'a plate of binary G-code',
      () => ({ bytes: project([{ index: 1, objects: [], gcode: binaryGcodeFile(gcodeBlocks(PLATE_2, COMPRESSION.deflate, 'meatpackComments')) }]), project: true, plate: null }),
      { toolpath: parseToolpath(encoder.encode(PLATE_2)), plates: [1], plate: 1, problem: null },
    ],
  ])('%s', async (_, request, expected) => {
    expect(summary(await loadToolpath(request()))).toEqual(expected);
  });
});
