import { describe, expect, it } from 'vitest';

import { triangleStats } from './measurements';
import { readStlTriangles, StlError, writeBinaryStl } from './stl';
import { bracketAsciiStl, bracketTriangles } from './testing/bracket';
import { box } from './testing/shapes';
import {
  applyTransform,
  defaultTransformOptions,
  hasTransformChange,
  STL_NOTHING_TO_CHANGE,
  transformedSize,
  transformMatrix,
  transformStl,
  type TransformOptions,
} from './transform';

const options = (change: Partial<TransformOptions>): TransformOptions => ({ ...defaultTransformOptions, ...change });

describe('transform options', () => {
  it.each([
    [{ rotateZ: -360 }, false],
    [{ rotateZ: 720 }, false],
    [{ rotateZ: 0 }, false],
    [{ centerOnBed: false }, false],
    [{ rotateZ: 15 }, true],
    [{ rotateX: 360.5 }, true],
    [{ scaleY: 1.5 }, true],
    [{ mirrorZ: true }, true],
  ])('%o is a change: %s', (change, changed) => {
    expect(hasTransformChange(options(change))).toBe(changed);
  });

  it.each([
    [{}, [1, 0, 0, 0, 1, 0, 0, 0, 1]],
    [{ rotateZ: 90 }, [0, -1, 0, 1, 0, 0, 0, 0, 1]],
    [{ rotateX: 90 }, [1, 0, 0, 0, 0, -1, 0, 1, 0]],
    [{ rotateY: -90 }, [0, 0, -1, 0, 1, 0, 1, 0, 0]],
    [{ scaleX: 2, mirrorX: true, scaleZ: 3 }, [-2, 0, 0, 0, 1, 0, 0, 0, 3]],
    // Scaled first, then turned: the X scale ends up along Y.
    [{ scaleX: 2, rotateZ: 90 }, [0, -1, 0, 2, 0, 0, 0, 0, 1]],
    // About X first, then Z.
    [{ rotateX: 90, rotateZ: 90 }, [0, 0, 1, 1, 0, 0, 0, 1, 0]],
  ])('turns %o into the matrix %o', (change, matrix) => {
    expect(transformMatrix(options(change)).map((value) => value + 0)).toEqual(matrix);
  });
});

describe('applying a transform', () => {
  it('scales a cube from (10, 10, 10)–(20, 20, 20) by 2 and centres it on the bed', () => {
    const stats = triangleStats(applyTransform(box([10, 10, 10], [20, 20, 20]), options({ scaleX: 2, scaleY: 2, scaleZ: 2 })));
    expect([stats.min, stats.max]).toEqual([[-10, -10, 0], [10, 10, 20]]);
  });

  it('keeps non-finite coordinates and leaves them out of the centring', () => {
    const out = applyTransform([...box([10, 10, 10], [20, 20, 20]), NaN, 0, 0, Infinity, 2, 3, 4, 5], options({}));
    expect(out.length).toBe(12 * 9 + 6);
    expect(out[108]).toBeNaN();
    expect(triangleStats(out.subarray(0, 108)).min).toEqual([-5, -5, 0]);
  });

  it('measures the bracket turned a quarter about Z as 30 × 40 × 5', () => {
    expect(transformedSize(bracketTriangles, options({ rotateZ: 90 }))).toEqual([30, 40, 5]);
    expect(transformedSize([NaN, 1, 2, 0, 5, 9, 1, 1, 1], options({}))).toEqual([1, 4, 8]);
  });

  it.each([
    ['mirrored in X', { mirrorX: true }, true],
    ['mirrored in X and Y (a half turn)', { mirrorX: true, mirrorY: true }, false],
    ['mirrored in all three axes', { mirrorX: true, mirrorY: true, mirrorZ: true }, true],
  ])('writes the bracket %s with every face still outward', (_, change, swapped) => {
    const written = readStlTriangles(transformStl(writeBinaryStl(bracketTriangles), options({ ...change, centerOnBed: false })));
    expect(triangleStats(written).signedVolume6 / 6).toBeCloseTo(3000, 6);
    const plain = applyTransform(bracketTriangles.subarray(0, 9), options({ ...change, centerOnBed: false }));
    const order = swapped ? [0, 2, 1] : [0, 1, 2];
    expect([...written.subarray(0, 9)]).toEqual(order.flatMap((corner) => [...plain.subarray(corner * 3, corner * 3 + 3)].map((v) => v + 0)));
  });

  it('refuses a file without triangles', () => {
    expect(() => transformStl(new TextEncoder().encode('solid empty\nendsolid\n'), options({ scaleX: 2 }))).toThrow(new StlError(STL_NOTHING_TO_CHANGE));
  });

  it('gives a text source the header "Corvantile transformed"', () => {
    const header = transformStl(bracketAsciiStl(), options({ rotateZ: 90 })).subarray(0, 22);
    expect(new TextDecoder().decode(header)).toBe('Corvantile transformed');
  });
});
