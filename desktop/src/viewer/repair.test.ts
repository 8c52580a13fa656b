import { describe, expect, it } from 'vitest';

import { repairStl } from './repair';
import { readStlTriangles, writeBinaryStl } from './stl';
import { bracketAsciiStl, bracketTriangles } from './testing/bracket';

const triangle = (a: number[], b: number[], c: number[]) => [...a, ...b, ...c];

describe('repairing a mesh', () => {
  it('keeps a clean closed mesh as it is', () => {
    const result = repairStl(writeBinaryStl(bracketTriangles));
    expect(result).toMatchObject({ originalTriangles: 20, repairedTriangles: 20, issuesFixed: 0 });
    expect(readStlTriangles(result.bytes)).toEqual(bracketTriangles);
  });

  it.each([
    ['joins corners in one cell (x = 0.0001 and 0.0004)', [triangle([0.0001, 0, 0], [1, 0, 0], [0, 1, 0]), triangle([0.0004, 0, 0], [0, 1, 0], [0, 0, 1])], 0, 0.0001],
    ['keeps corners of two cells apart (x = 0.0004 and 0.0006)', [triangle([0.0004, 0, 0], [1, 0, 0], [0, 1, 0]), triangle([0.0006, 0, 0], [0, 1, 0], [0, 0, 1])], 0, 0.0006],
    ['drops a triangle with two corners in one cell', [triangle([0, 0, 0], [1, 0, 0], [0, 1, 0]), triangle([5, 5, 5], [5.0002, 5, 5], [5, 6, 5])], 1, null],
    ['drops a triangle with a corner that is not finite', [triangle([0, 0, 0], [1, 0, 0], [0, 1, 0]), triangle([NaN, 0, 0], [1, 0, 0], [0, 1, 0])], 1, null],
    ['drops a triangle without area', [triangle([0, 0, 0], [1, 0, 0], [0, 1, 0]), triangle([0, 0, 0], [1, 1, 1], [2, 2, 2])], 1, null],
  ])('%s', (_, triangles, fixed, secondX) => {
    const result = repairStl(writeBinaryStl(triangles.flat()));
    expect(result.issuesFixed).toBe(fixed);
    expect(result.repairedTriangles).toBe(2 - fixed);
    const written = readStlTriangles(result.bytes);
    if (secondX !== null) expect(written[9]).toBe(Math.fround(secondX));
  });

  it('writes a text file as binary with an 80-byte zero header', () => {
    const { bytes, repairedTriangles } = repairStl(bracketAsciiStl());
    expect(repairedTriangles).toBe(20);
    expect(bytes.length).toBe(84 + 50 * 20);
    expect(bytes.subarray(0, 80)).toEqual(new Uint8Array(80));
  });
});
