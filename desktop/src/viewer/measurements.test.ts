import { describe, expect, it } from 'vitest';

import { measureTriangles } from './measurements';
import { box } from './testing/shapes';

const flat = [0, 0, 0, 1, 0, 0, 0, 1, 0];
const nan = new Array(9).fill(NaN);

describe('measureTriangles', () => {
  it.each([
    ['no triangles', [], { triangles: 0, size: [0, 0, 0], volume: 0, invalid: 0, degenerate: 0 }],
    ['only invalid triangles', [...nan, ...nan], { triangles: 2, size: [0, 0, 0], volume: 0, invalid: 2, degenerate: 0 }],
    ['a unit cube wound outward', box([0, 0, 0], [1, 1, 1]), { triangles: 12, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 }],
    ['a unit cube wound inward', box([0, 0, 0], [1, 1, 1], true), { triangles: 12, size: [1, 1, 1], volume: 1, invalid: 0, degenerate: 0 }],
    ['a single flat triangle', flat, { triangles: 1, size: [1, 1, 0], volume: 0, invalid: 0, degenerate: 0 }],
    ['a triangle on a line, which still widens the size', [...flat, 0, 0, 5, 0, 0, 6, 0, 0, 7], { triangles: 2, size: [1, 1, 7], volume: 0, invalid: 0, degenerate: 1 }],
    ['a valid triangle beside one with an infinite corner', [...flat, Infinity, 0, 0, 9, 9, 9, 9, 9, 9], { triangles: 2, size: [1, 1, 0], volume: 0, invalid: 1, degenerate: 0 }],
    ['numbers past the last whole triangle', [...box([0, 0, 0], [2, 3, 4]), 100, 100], { triangles: 12, size: [2, 3, 4], volume: 24, invalid: 0, degenerate: 0 }],
    ['sizes that round at a half', [0, 0, 0, 0.0005, 0, 0, 0, 1.2344, 0], { triangles: 1, size: [0.001, 1.234, 0], volume: 0, invalid: 0, degenerate: 0 }],
    ['a cube away from the origin', box([-7, 3, 10], [-5, 6, 14]), { triangles: 12, size: [2, 3, 4], volume: 24, invalid: 0, degenerate: 0 }],
  ])('measures %s', (_, list, expected) => {
    expect(measureTriangles(list)).toEqual(expected);
  });

  it('measures 32-bit lists as it measures plain ones', () => {
    const cube = box([10, 10, 10], [20, 20, 20]);
    expect(measureTriangles(Float32Array.from(cube))).toEqual(measureTriangles(cube));
  });
});
