import { describe, expect, it } from 'vitest';

import { placement, rasterLayer, type Placement } from './layerDrawing';

/** A picture of `width` × `height` with `segments` drawn as "#"; rows from the top. */
function drawn(width: number, height: number, segments: number[], pen = 1, place: Placement = { scale: 1, offsetX: 0, offsetY: height }): string[] {
  const pixels = { data: new Uint32Array(width * height), width, height };
  rasterLayer(pixels, Float32Array.from(segments), place, pen, 1);
  return Array.from({ length: height }, (_, row) => [...pixels.data.subarray(row * width, (row + 1) * width)].map((pixel) => (pixel ? '#' : '.')).join(''));
}

describe('rasterLayer', () => {
  it.each<[string, number[], number, string[]]>([
    ['a line along X, Y growing upwards', [1, 1, 4, 1], 1, ['......', '......', '......', '......', '......', '.####.']],
    ['a line along Y', [2, 0.5, 2, 3.5], 1, ['......', '......', '..#...', '..#...', '..#...', '..#...']],
    ['a diagonal, its first pixel below the picture', [0, 0, 3, 3], 1, ['......', '......', '......', '...#..', '..#...', '.#....']],
    ['a pen of two pixels', [1, 2, 3, 2], 2, ['......', '......', '......', '####..', '####..', '......']],
    ['a line past the edges, clipped', [-3, 5, 9, 5], 1, ['......', '######', '......', '......', '......', '......']],
    ['a segment of no length, one dot', [2, 2, 2, 2], 1, ['......', '......', '......', '......', '..#...', '......']],
    ['two segments', [0, 0.5, 1, 0.5, 4, 4, 5, 4], 1, ['......', '......', '....##', '......', '......', '##....']],
  ])('%s', (_, segments, pen, rows) => {
    expect(drawn(6, 6, segments, pen)).toEqual(rows);
  });
});

describe('placement', () => {
  it.each([
    ['a wide toolpath fits its width, centred in height', { minX: 0, minY: 0, maxX: 100, maxY: 50 }, 220, 220, 1, { scale: 2, offsetX: 10, offsetY: 160 }],
    ['a tall toolpath fits its height, centred in width', { minX: 10, minY: 20, maxX: 60, maxY: 120 }, 300, 220, 1, { scale: 2, offsetX: 80, offsetY: 250 }],
    ['the margin follows the pixel ratio', { minX: 0, minY: 0, maxX: 100, maxY: 100 }, 240, 240, 2, { scale: 2, offsetX: 20, offsetY: 220 }],
    ['a span under 1 mm counts as 1', { minX: 5, minY: 5, maxX: 5.2, maxY: 5 }, 40, 40, 1, { scale: 20, offsetX: -90, offsetY: 130 }],
  ])('%s', (_, bounds, width, height, ratio, expected) => {
    expect(placement(bounds, width, height, ratio)).toEqual(expected);
  });
});
