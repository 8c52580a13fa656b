import { deflateSync } from 'node:zlib';

import { describe, expect, it } from 'vitest';

import { BLOCK, COMPRESSION, isBinaryGcode, unpackBinaryGcode } from './binaryGcode';
import { cubeGcode } from './testing/slicedCube';
import { binaryGcodeFile, gcodeBlocks, twinMetadata, type FixtureBlock } from './testing/slicedFixtures';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const cubeText = () => decoder.decode(cubeGcode());
const unpackedText = async (file: Uint8Array) => {
  const unpacked = await unpackBinaryGcode(file);
  return unpacked === null ? null : decoder.decode(unpacked);
};

describe('unpackBinaryGcode of the cube’s binary twin', () => {
  it.each([
    ['stored', COMPRESSION.none],
    ['deflated', COMPRESSION.deflate],
    ['heatshrink 11/4', COMPRESSION.heatshrink11],
    ['heatshrink 12/4', COMPRESSION.heatshrink12],
  ])('gives back the text of %s G-code blocks', async (_, compression) => {
    const text = cubeText();
    const blocks = gcodeBlocks(text, compression);
    expect(blocks.length).toBeGreaterThan(5);
    expect(await unpackedText(binaryGcodeFile([...twinMetadata(text), ...blocks]))).toBe(text);
  });
});

describe('unpackBinaryGcode of damaged and hostile files', () => {
  const gcode = (line: string, compression: number = COMPRESSION.none): FixtureBlock => ({ type: BLOCK.gcode, compression, data: encoder.encode(line), encoding: 0 });

  it.each<[string, FixtureBlock[], string | null]>([
    ['a heatshrink block stating 2 GiB in 100 bytes', [gcode('G1 X1\n'), { ...gcode('G1 X2\n', COMPRESSION.heatshrink11), statedSize: 2 ** 31, compressed: new Uint8Array(100).fill(0xaa) }, gcode('G1 X3\n')], 'G1 X1\nG1 X3\n'],
    ['a heatshrink block that decodes short of its stated size', [gcode('G1 X1\n'), { ...gcode('G1 X2\n', COMPRESSION.heatshrink12), statedSize: 7 }], 'G1 X1\n'],
    ['a deflated block that inflates past its stated size', [{ ...gcode('G1 X1 ; a long comment\n', COMPRESSION.deflate), statedSize: 10 }, gcode('G1 X3\n', COMPRESSION.deflate)], 'G1 X3\n'],
    ['a block of an unknown compression', [{ ...gcode('G1 X1\n'), compression: 7, compressed: encoder.encode('G1 X1\n') }, gcode('G1 X2\n')], 'G1 X2\n'],
    ['a block of an unknown encoding', [{ ...gcode('G1 X1\n'), encoding: 3 }, gcode('G1 X2\n')], 'G1 X2\n'],
    ['metadata and thumbnails passed over', [...twinMetadata('; layer_height = 0.2\n'), { type: BLOCK.thumbnail, compression: 0, data: new Uint8Array(9) }, gcode('G1 X2\n')], 'G1 X2\n'],
    ['no block that decodes', [{ ...gcode('G1 X1\n'), encoding: 9 }], null],
    ['no G-code block', twinMetadata('; layer_height = 0.2\n'), null],
  ])('%s', async (_, blocks, text) => {
    expect(await unpackedText(binaryGcodeFile(blocks))).toBe(text);
  });

  it.each([
    ['in its checksum, which is never read', -3, 'G1 X1\nG1 X2\nG1 X3 Y3 Z3 E3\n'],
    ['in the middle of its data', -6, 'G1 X1\nG1 X2\n'],
    ['before its parameters end', -20, 'G1 X1\nG1 X2\n'],
    ['in its header', -25, 'G1 X1\nG1 X2\n'],
  ])('keeps what came before a file cut in the last block %s', async (_, cut, text) => {
    const file = binaryGcodeFile([gcode('G1 X1\n'), gcode('G1 X2\n'), gcode('G1 X3 Y3 Z3 E3\n')], { checksum: true });
    expect(await unpackedText(file.subarray(0, file.length + cut))).toBe(text);
  });

  it('walks the blocks of a file without checksums', async () => {
    const file = binaryGcodeFile([gcode('G1 X1\n', COMPRESSION.deflate), gcode('G1 X2\n', COMPRESSION.heatshrink11)], { checksum: false });
    expect(await unpackedText(file)).toBe('G1 X1\nG1 X2\n');
  });

  it('answers nothing for text G-code', async () => {
    expect(await unpackBinaryGcode(encoder.encode('G1 X1\n'))).toBeNull();
  });
});

describe('isBinaryGcode', () => {
  it.each([
    ['a header', binaryGcodeFile([]), true],
    ['the magic in 9 bytes', encoder.encode('GCDE12345'), false],
    ['text', encoder.encode('; GCDE file\n'), false],
    ['zlib data', new Uint8Array(deflateSync(encoder.encode('GCDE'))), false],
  ])('%s: %s', (_, bytes, binary) => {
    expect(isBinaryGcode(bytes)).toBe(binary);
  });
});
