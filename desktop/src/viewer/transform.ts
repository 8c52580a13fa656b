// Scale, mirror and turn a triangle list, and put it on the middle of the bed.

import { roundMillis } from './measurements';
import { readStlTriangles, stlHeaderFor, StlError, writeBinaryStl } from './stl';

export interface TransformOptions {
  scaleX: number;
  scaleY: number;
  scaleZ: number;
  mirrorX: boolean;
  mirrorY: boolean;
  mirrorZ: boolean;
  /** Degrees. */
  rotateX: number;
  rotateY: number;
  rotateZ: number;
  centerOnBed: boolean;
}

export const defaultTransformOptions: Readonly<TransformOptions> = Object.freeze({
  scaleX: 1,
  scaleY: 1,
  scaleZ: 1,
  mirrorX: false,
  mirrorY: false,
  mirrorZ: false,
  rotateX: 0,
  rotateY: 0,
  rotateZ: 0,
  centerOnBed: true,
});

export const STL_NOTHING_TO_CHANGE = 'This STL file has no triangles to change.';

/** A 3 × 3 matrix, row by row. */
export type Matrix3 = [number, number, number, number, number, number, number, number, number];

function isWholeTurn(degrees: number): boolean {
  return degrees % 360 === 0;
}

export function hasTransformChange(options: TransformOptions): boolean {
  const { scaleX, scaleY, scaleZ, mirrorX, mirrorY, mirrorZ, rotateX, rotateY, rotateZ } = options;
  return (
    scaleX !== 1 || scaleY !== 1 || scaleZ !== 1 || mirrorX || mirrorY || mirrorZ ||
    !isWholeTurn(rotateX) || !isWholeTurn(rotateY) || !isWholeTurn(rotateZ)
  );
}

/** Cosine and sine of a turn, exact for quarter turns so that they move no corner by rounding. */
function cosSin(degrees: number): [number, number] {
  const quarter = degrees / 90;
  if (Number.isInteger(quarter)) {
    const quarters: [number, number][] = [[1, 0], [0, 1], [-1, 0], [0, -1]];
    return quarters[((quarter % 4) + 4) % 4]!;
  }
  const radians = (degrees * Math.PI) / 180;
  return [Math.cos(radians), Math.sin(radians)];
}

export function multiply(a: Matrix3, b: Matrix3): Matrix3 {
  const out = new Array(9) as Matrix3;
  for (let row = 0; row < 3; row += 1) {
    for (let column = 0; column < 3; column += 1) {
      out[row * 3 + column] = a[row * 3]! * b[column]! + a[row * 3 + 1]! * b[3 + column]! + a[row * 3 + 2]! * b[6 + column]!;
    }
  }
  return out;
}

/** Z turn × Y turn × X turn × scale: scaled and mirrored first, then turned about X, Y, Z. */
export function transformMatrix(options: TransformOptions): Matrix3 {
  const sx = options.scaleX * (options.mirrorX ? -1 : 1);
  const sy = options.scaleY * (options.mirrorY ? -1 : 1);
  const sz = options.scaleZ * (options.mirrorZ ? -1 : 1);
  const [cx, nx] = cosSin(options.rotateX);
  const [cy, ny] = cosSin(options.rotateY);
  const [cz, nz] = cosSin(options.rotateZ);
  const turnX: Matrix3 = [1, 0, 0, 0, cx, -nx, 0, nx, cx];
  const turnY: Matrix3 = [cy, 0, ny, 0, 1, 0, -ny, 0, cy];
  const turnZ: Matrix3 = [cz, -nz, 0, nz, cz, 0, 0, 0, 1];
  return multiply(multiply(multiply(turnZ, turnY), turnX), [sx, 0, 0, 0, sy, 0, 0, 0, sz]);
}

export function determinant(m: Matrix3): number {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

function turned(list: ArrayLike<number>, m: Matrix3): Float64Array {
  const out = new Float64Array(Math.floor(list.length / 3) * 3);
  for (let i = 0; i < out.length; i += 3) {
    const x = list[i]!, y = list[i + 1]!, z = list[i + 2]!;
    out[i] = m[0] * x + m[1] * y + m[2] * z;
    out[i + 1] = m[3] * x + m[4] * y + m[5] * z;
    out[i + 2] = m[6] * x + m[7] * y + m[8] * z;
  }
  return out;
}

/** Stands the corners on Z = 0 and centres them over X = 0, Y = 0, by their finite corners. */
function centreOnBed(list: Float64Array): void {
  let minX = Infinity, minY = Infinity, minZ = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i < list.length; i += 3) {
    const x = list[i]!, y = list[i + 1]!, z = list[i + 2]!;
    if (x * 0 + y * 0 + z * 0 !== 0) continue;
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
    minZ = Math.min(minZ, z);
  }
  if (minX === Infinity) return;
  const dx = -(minX + maxX) / 2, dy = -(minY + maxY) / 2, dz = -minZ;
  for (let i = 0; i < list.length; i += 3) {
    list[i] = list[i]! + dx;
    list[i + 1] = list[i + 1]! + dy;
    list[i + 2] = list[i + 2]! + dz;
  }
}

/** A new list of 64-bit floats; numbers beyond the last whole corner are dropped. */
export function applyTransform(list: ArrayLike<number>, options: TransformOptions): Float64Array {
  const out = turned(list, transformMatrix(options));
  if (options.centerOnBed) centreOnBed(out);
  return out;
}

/** The transformed file as binary STL; a mirrored model gets its corners swapped to face outward. */
export function transformStl(bytes: Uint8Array, options: TransformOptions): Uint8Array {
  const triangles = readStlTriangles(bytes);
  if (triangles.length < 9) throw new StlError(STL_NOTHING_TO_CHANGE);
  const list = applyTransform(triangles, options);
  if (determinant(transformMatrix(options)) < 0) {
    for (let i = 0; i + 9 <= list.length; i += 9) {
      for (let k = 3; k < 6; k += 1) [list[i + k], list[i + k + 3]] = [list[i + k + 3]!, list[i + k]!];
    }
  }
  return writeBinaryStl(list, stlHeaderFor(bytes, 'Corvantile transformed'));
}

/** Size along X, Y, Z after scale, mirror and turn, over each axis's finite coordinates. */
export function transformedSize(list: ArrayLike<number>, options: TransformOptions): [number, number, number] {
  const out = turned(list, transformMatrix(options));
  return [0, 1, 2].map((axis) => {
    let min = Infinity, max = -Infinity;
    for (let i = axis; i < out.length; i += 3) {
      const value = out[i]!;
      if (value * 0 !== 0) continue;
      if (value < min) min = value;
      if (value > max) max = value;
    }
    return min === Infinity ? 0 : roundMillis(max - min);
  }) as [number, number, number];
}
