import { describe, expect, it } from 'vitest';

import { COMPRESSION } from '../printing/binaryGcode';
import { cubeGcode } from '../printing/testing/slicedCube';
import { binaryGcodeFile, gcodeBlocks, twinMetadata, type GcodeCodec } from '../printing/testing/slicedFixtures';
import { FULL_SEGMENTS, parseToolpath, readToolpath, type Toolpath } from './toolpath';

const encoder = new TextEncoder();
const parse = (text: string) => parseToolpath(encoder.encode(text));
/** Each layer's height and its segments as plain numbers. */
const drawn = (toolpath: Toolpath) => toolpath.layers.map(({ z, segments }) => [z, [...segments]]);
const segmentCount = (toolpath: Toolpath) => toolpath.layers.reduce((sum, layer) => sum + layer.segments.length / 4, 0);

describe('parseToolpath', () => {
  it.each<[string, string, (number | number[])[][]]>([
    ['an extruding move from the start', 'G1 X10 Y5 E1', [[0, [0, 0, 10, 5]]]],
    ['moves in the layer of their end height', 'G1 Z0.2\nG1 X1 E1\nG1 Z.4 X2 E2', [[0.2, [0, 0, 1, 0]], [0.4, [1, 0, 2, 0]]]],
    ['numbers that begin with their point', 'G1 X.5 Y-.5 Z.2 E.04612\nG1 X-.25 E.8', [[0.2, [0, 0, 0.5, -0.5, 0.5, -0.5, -0.25, -0.5]]]],
    ['an axis letter without digits gives no value', 'G1 X5 E1\nG1 X E. Y2\nG1 X- E3 Y3', [[0, [0, 0, 5, 0, 5, 2, 5, 3]]]],
    ['lower-case codes and axes, blanks and tabs before them', '  \tg1 x3 y4 e1', [[0, [0, 0, 3, 4]]]],
    ['words after a ";" are a comment', 'G1 X3 ; E5\nG1 X4 E1 ;Y9', [[0, [3, 0, 4, 0]]]],
    ['other words skipped, their digits too', 'G1 F1800 X2 S3 E1 A9', [[0, [0, 0, 2, 0]]]],
    ['arcs as straight lines', 'G2 X4 Y4 I2 J0 E1\nG3 X0 Y0 I-2 J0 E2\nG0 X1 E3', [[0, [0, 0, 4, 4, 4, 4, 0, 0, 0, 0, 1, 0]]]],
    ['relative extrusion whose E values add up', 'M83\nG1 X1 E.5\nG1 X2 E.5\nG1 X3 E0', [[0, [0, 0, 1, 0, 1, 0, 2, 0]]]],
    ['absolute extrusion after M82', 'M83\nG1 X1 E2\nM82\nG1 X2 E2\nG1 X3 E2.5', [[0, [0, 0, 1, 0, 2, 0, 3, 0]]]],
    ['G92 E0 resets the extruder without drawing', 'G1 X1 E5\nG92 E0\nG1 X2 E1', [[0, [0, 0, 1, 0, 1, 0, 2, 0]]]],
    ['G92 without E leaves the extruder', 'G1 X1 E5\nG92 X0\nG1 X2 E5.5', [[0, [0, 0, 1, 0, 1, 0, 2, 0]]]],
    ['a rise of E of 0.000001 is travel', 'G1 X1 E1\nG1 X2 E1.000001\nG1 X3 E1.000003', [[0, [0, 0, 1, 0, 2, 0, 3, 0]]]],
    ['a retraction is travel, the move after it extrudes', 'G1 X1 E1\nG1 X2 E0.2\nG1 X3 E1', [[0, [0, 0, 1, 0, 2, 0, 3, 0]]]],
    ['a move that changes only Z or only E is not drawn', 'G1 Z0.2 E1\nG1 E2\nG1 X1 E3', [[0.2, [0, 0, 1, 0]]]],
    ['relative positioning after G91, absolute again after G90', 'G91\nG1 X1 Y1 E1\nG1 X1 E2\nG90\nG1 X0 E3', [[0, [0, 0, 1, 1, 1, 1, 2, 1, 2, 1, 0, 1]]]],
    ['0.2 and 0.2000001 in one layer', 'G1 Z0.2 X1 E1\nG1 Z0.2000001 X2 E2\nG1 Z0.2004 X3 E3', [[0.2, [0, 0, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0]]]],
    ['layers sorted by height', 'G1 Z2 X1 E1\nG1 Z1 X2 E2', [[1, [1, 0, 2, 0]], [2, [0, 0, 1, 0]]]],
    ['codes above 3 and other M codes ignored', 'G28 X50 E9\nM104 S200\nG10 X5\nG1 X1 E1', [[0, [0, 0, 1, 0]]]],
    ['a code with no number is no move', 'G X5 E1\nGX5 E1\nM E4\nT0\nG1 X1 E1', [[0, [0, 0, 1, 0]]]],
    ['carriage returns at line ends', 'G1 X1 E1\r\nG1 X2 E2\r\n', [[0, [0, 0, 1, 0, 1, 0, 2, 0]]]],
  ])('%s', (_, text, layers) => {
    expect(drawn(parse(text))).toEqual(layers);
  });

  it('bounds every kept segment end, and gives zeros without layers', () => {
    expect(parse('G1 X-3 Y4\nG1 X5 Y-2 E1\nG1 X1 Y9 E2')).toMatchObject({ minX: -3, minY: -2, maxX: 5, maxY: 9, isSampled: false });
    expect(parse('G1 X-30 Y40 Z5\nM84\n; nothing drawn')).toEqual({ layers: [], minX: 0, minY: 0, maxX: 0, maxY: 0, isSampled: false });
  });

  it('reads the sliced cube layer by layer', () => {
    const gcode = cubeGcode();
    const layerChanges = new TextDecoder().decode(gcode).match(/^;LAYER_CHANGE$/gm)!.length;
    const toolpath = parseToolpath(gcode);
    expect(layerChanges).toBe(100);
    expect(toolpath.layers).toHaveLength(layerChanges);
    expect(segmentCount(toolpath)).toBe(19_595);
    expect([toolpath.layers[0]!.z, toolpath.layers.at(-1)!.z]).toEqual([0.2, 20]);
    expect(toolpath.minX).toBeGreaterThanOrEqual(0);
    expect(toolpath.maxX).toBeLessThanOrEqual(250);
    expect(toolpath.minY).toBeGreaterThanOrEqual(-3);
    expect(toolpath.maxY).toBeLessThanOrEqual(210);
    expect(toolpath.isSampled).toBe(false);
  });

  it.each([
    ['every move up to the full count', FULL_SEGMENTS, FULL_SEGMENTS, false],
    ['every second move past it', FULL_SEGMENTS + 10, FULL_SEGMENTS + 5, true],
  ])('keeps %s', (_, moves, kept, sampled) => {
    const lines = new Array<string>(moves);
    for (let i = 0; i < moves; i += 1) lines[i] = `G1 X${(i + 1) % 2} Y${i % 200} E${i + 1}`;
    const toolpath = parse(lines.join('\n'));
    expect(segmentCount(toolpath)).toBe(kept);
    expect(toolpath.isSampled).toBe(sampled);
  }, 30_000);
});

/** A toolpath's layers with their segments as bytes, compared at once rather than float by float. */
const layersOf = (toolpath: Toolpath | null) => toolpath?.layers.map(({ z, segments }) => [z, Buffer.from(segments.buffer).toString('base64')]);

describe('readToolpath', () => {
  it.each<[string, GcodeCodec, number]>([
    ['MeatPack without comments', 'meatpack', COMPRESSION.heatshrink12],
    ['MeatPack without comments or blanks', 'meatpackNoSpaces', COMPRESSION.none],
    ['MeatPack with comments', 'meatpackComments', COMPRESSION.deflate],
  ])('gives the cube’s layers from its binary twin in %s', async (_, codec, compression) => {
    const text = new TextDecoder().decode(cubeGcode());
    const twin = binaryGcodeFile([...twinMetadata(text), ...gcodeBlocks(text, compression, codec)]);
    expect(layersOf(await readToolpath(twin))).toEqual(layersOf(parseToolpath(cubeGcode())));
  });

  it('unpacks binary G-code first', async () => {
    const text = 'G1 Z.2\nG1 X1 Y1 E.5\n';
    const file = binaryGcodeFile(gcodeBlocks(text, COMPRESSION.heatshrink11, 'meatpack'));
    expect(await readToolpath(file)).toEqual(parse(text));
  });

  it('answers nothing for binary G-code that does not unpack', async () => {
    expect(await readToolpath(binaryGcodeFile([]))).toBeNull();
  });
});
