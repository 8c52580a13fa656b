import { Box3, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';

import { geometryOf } from './modelGeometry';
import { prepareTriangles } from './prepareTriangles';
import { previewPlacement } from './previewPlacement';
import { bracketTriangles } from './testing/bracket';
import { defaultTransformOptions, transformedSize, transformMatrix, type TransformOptions } from './transform';

const bracketGeometry = () => geometryOf(prepareTriangles(bracketTriangles.slice()));
const matrixOf = (change: Partial<TransformOptions>) => transformMatrix({ ...defaultTransformOptions, ...change });

/** The drawn corners' box after the placement. */
function placedBox(change: Partial<TransformOptions>): Box3 {
  const geometry = bracketGeometry();
  const { matrix } = previewPlacement(geometry, matrixOf(change));
  const placed = geometry.clone().applyMatrix4(matrix);
  placed.computeBoundingBox();
  return placed.boundingBox!;
}

describe('preview placement', () => {
  it.each<[string, Partial<TransformOptions>, [number, number, number]]>([
    ['no change', {}, [40, 30, 5]],
    ['200 %', { scaleX: 2, scaleY: 2, scaleZ: 2 }, [80, 60, 10]],
    ['a quarter turn about Z', { rotateZ: 90 }, [30, 40, 5]],
    ['a quarter turn about X', { rotateX: 90 }, [40, 5, 30]],
    ['a quarter turn about Y', { rotateY: 90 }, [5, 30, 40]],
    ['mirrored and stretched in Y', { mirrorY: true, scaleY: 1.5 }, [40, 45, 5]],
    ['15 degrees about Z', { rotateZ: 15 }, [46.402, 31.566, 5]],
  ])('gives %s its size in the file axes and stands it centred on the bed', (_, change, size) => {
    expect(previewPlacement(bracketGeometry(), matrixOf(change)).size).toEqual(size);
    expect(transformedSize(bracketTriangles, { ...defaultTransformOptions, ...change })).toEqual(size);
    const box = placedBox(change);
    expect(box.min.y).toBeCloseTo(0, 9);
    expect(box.min.x + box.max.x).toBeCloseTo(0, 9);
    expect(box.min.z + box.max.z).toBeCloseTo(0, 9);
  });

  it('takes the box over finite corners, where a box of every corner is not a number', () => {
    const list = Float32Array.from([...bracketTriangles, Number.NaN, 0, 0, 1, 1, 1, 2, 0, 0]);
    const geometry = geometryOf(prepareTriangles(list));
    const everyCorner = new Box3().setFromBufferAttribute(geometry.getAttribute('position') as never);
    expect(everyCorner.getSize(new Vector3()).x).toBeNaN();
    expect(previewPlacement(geometry, matrixOf({ scaleX: 2, scaleY: 2, scaleZ: 2 })).size).toEqual([80, 60, 10]);
  });

  it('gives no size when no corner is finite, and leaves the geometry as it was', () => {
    const geometry = bracketGeometry();
    const before = Float32Array.from(geometry.getAttribute('position').array);
    previewPlacement(geometry, matrixOf({ rotateZ: 30 }));
    expect(Float32Array.from(geometry.getAttribute('position').array)).toEqual(before);
    geometry.getAttribute('position').array.fill(Number.NaN);
    expect(previewPlacement(geometry, matrixOf({ rotateZ: 30 })).size).toBeNull();
  });
});
