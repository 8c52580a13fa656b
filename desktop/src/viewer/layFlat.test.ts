import { describe, expect, it } from 'vitest';

import { randomSource } from '../store/testing/randomSource';
import { eulerAnglesOf, largestFlatFaceNormal, layFlatRotation, rotationBetween } from './layFlat';
import { box, wedge } from './testing/shapes';
import { applyTransform, defaultTransformOptions, transformMatrix } from './transform';

const down: [number, number, number] = [0, 0, -1];
const facing = {
  down: [0, 0, 0, 1, 1, 0, 1, 0, 0],
  up: [0, 0, 0, 1, 0, 0, 1, 1, 0],
  plusX: [0, 0, 0, 0, 1, 0, 0, 1, 1],
  plusY: [0, 0, 0, 0, 0, 1, 1, 0, 1],
};
// The cube with its +X face first in the file.
const cube = box([0, 0, 0], [1, 1, 1]);
const cubePlusXFirst = [...cube.slice(90), ...cube.slice(0, 90)];

describe('laying flat', () => {
  it.each([
    ['a face pointing straight down', facing.down, { rotateX: 0, rotateY: 0, rotateZ: 0 }],
    ['a face pointing up', facing.up, { rotateX: 180, rotateY: 0, rotateZ: 0 }],
    ['a face pointing along +X', facing.plusX, { rotateX: 0, rotateY: 90, rotateZ: 0 }],
    ['a face pointing along +Y', facing.plusY, { rotateX: -90, rotateY: 0, rotateZ: 0 }],
    ['a cube whose first triangle faces down', cube, { rotateX: 0, rotateY: 0, rotateZ: 0 }],
    ['a cube whose first triangle faces +X', cubePlusXFirst, { rotateX: 0, rotateY: 90, rotateZ: 0 }],
    ['triangles without area', [0, 0, 0, 1, 1, 1, 2, 2, 2, NaN, 0, 0, 1, 0, 0, 0, 1, 0], { rotateX: 0, rotateY: 0, rotateZ: 0 }],
  ])('turns %s', (_, list, expected) => {
    expect(layFlatRotation(list)).toEqual(expected);
  });

  it('adds up the areas of the triangles that face one way', () => {
    const plusY = [0, 0, 0, 0, 0, 1.6, 1.6, 0, 1.6]; // area 1.28, above each +X triangle's 0.5
    expect(largestFlatFaceNormal([...plusY, ...facing.plusX, ...facing.plusX, ...facing.plusX])).toEqual([1, 0, 0]);
    expect(largestFlatFaceNormal([...plusY, ...facing.plusX, ...facing.plusX])).toEqual([0, 1, 0]);
  });

  it.each([0, 1, 2, 3, 4, 5, 6, 7])('puts the largest face of a wedge turned at random (seed %i) straight down', (seed) => {
    const random = randomSource(seed);
    const turns = { rotateX: random() * 720 - 360, rotateY: random() * 720 - 360, rotateZ: random() * 720 - 360 };
    const turned = applyTransform(wedge(), { ...defaultTransformOptions, ...turns, centerOnBed: false });
    const normal = largestFlatFaceNormal(turned)!;
    const [x, y, z] = eulerAnglesOf(rotationBetween(normal, down)).map((radians) => (radians * 180) / Math.PI);
    const m = transformMatrix({ ...defaultTransformOptions, rotateX: x!, rotateY: y!, rotateZ: z! });
    const after = [0, 1, 2].map((row) => m[row * 3]! * normal[0] + m[row * 3 + 1]! * normal[1] + m[row * 3 + 2]! * normal[2]);
    after.forEach((value, axis) => expect(Math.abs(value - down[axis]!)).toBeLessThan(1e-6));

    // The rounded angles the panel takes still lay it flat to within their rounding.
    const relaid = applyTransform(turned, { ...defaultTransformOptions, ...layFlatRotation(turned), centerOnBed: false });
    largestFlatFaceNormal(relaid)!.forEach((value, axis) => expect(Math.abs(value - down[axis]!)).toBeLessThan(1e-3));
  });
});
