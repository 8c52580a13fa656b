// Readies a triangle list for drawing in one pass after measuring: turned so the file's Z is the
// view's up, centred over the origin on the floor, with per-corner face normals and the box and
// sphere of its finite corners.

import type { Measurements } from '../records/itemView';
import { measurementsOf, triangleStats } from './measurements';
import { MODEL_INVALID_COORDINATES, MODEL_NO_SHAPE, ModelLoadError } from './modelErrors';

export interface PreparedTriangles {
  /** Turned and placed corners, nine numbers a triangle. */
  positions: Float32Array;
  /** Each corner's triangle normal; (0, 0, 0) for a triangle without area or with a broken corner. */
  normals: Float32Array;
  measurements: Measurements;
  /** minX, minY, minZ, maxX, maxY, maxZ over the corners whose coordinates are all finite. */
  box: [number, number, number, number, number, number];
  /** Centre x, y, z and radius, holding every finite corner. */
  sphere: [number, number, number, number];
}

/**
 * Works in place on `positions`; `normals` is written over when given at the same length.
 * Fails with a `ModelLoadError` when there are fewer than 3 corners or no valid triangle.
 */
export function prepareTriangles(positions: Float32Array, spare?: Float32Array): PreparedTriangles {
  if (positions.length < 9) throw new ModelLoadError(MODEL_NO_SHAPE);
  const list = positions.length % 9 === 0 ? positions : positions.subarray(0, positions.length - (positions.length % 9));
  const stats = triangleStats(list);
  const measurements = measurementsOf(stats);
  if (stats.invalid === stats.triangles) throw new ModelLoadError(MODEL_INVALID_COORDINATES);
  const normals = spare && spare.length >= list.length ? spare.subarray(0, list.length) : new Float32Array(list.length);

  // View (x, y, z) = file (x − cx, z − minZ, cy − y): a quarter turn about X, then centred on the floor.
  const [minX, minY, minZ] = stats.finiteMin;
  const [maxX, maxY, maxZ] = stats.finiteMax;
  const cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
  const centreY = (maxZ - minZ) / 2;
  let radiusSquared = 0;
  for (let i = 0; i < list.length; i += 9) {
    const ax = list[i]!, ay = list[i + 1]!, az = list[i + 2]!;
    const bx = list[i + 3]!, by = list[i + 4]!, bz = list[i + 5]!;
    const qx = list[i + 6]!, qy = list[i + 7]!, qz = list[i + 8]!;
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = qx - ax, vy = qy - ay, vz = qz - az;
    let nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0 && length < Infinity) {
      const inverse = 1 / length;
      nx *= inverse;
      ny *= inverse;
      nz *= inverse;
    } else {
      nx = ny = nz = 0;
    }
    list[i] = ax - cx;
    list[i + 1] = az - minZ;
    list[i + 2] = cy - ay;
    list[i + 3] = bx - cx;
    list[i + 4] = bz - minZ;
    list[i + 5] = cy - by;
    list[i + 6] = qx - cx;
    list[i + 7] = qz - minZ;
    list[i + 8] = cy - qy;
    for (let j = i; j < i + 9; j += 3) {
      normals[j] = nx;
      normals[j + 1] = nz;
      normals[j + 2] = 0 - ny;
    }
    const sum = ax + ay + az + bx + by + bz + qx + qy + qz;
    radiusSquared = sum - sum === 0 ? farthestSquared(list, i, centreY, radiusSquared) : farthestFiniteSquared(list, i, centreY, radiusSquared);
  }
  // Moving and rounding to 32 bits keep the order of coordinates, so the stored box is the moved one.
  const box: PreparedTriangles['box'] = [
    Math.fround(minX - cx), 0, Math.fround(cy - maxY),
    Math.fround(maxX - cx), Math.fround(maxZ - minZ), Math.fround(cy - minY),
  ];
  return {
    positions: list,
    normals,
    measurements,
    box,
    sphere: [0, centreY, 0, Math.sqrt(radiusSquared)],
  };
}

/** The largest squared distance from (0, centreY, 0) among the triangle's stored corners and `reach`. */
function farthestSquared(list: Float32Array, start: number, centreY: number, reach: number): number {
  for (let j = start; j < start + 9; j += 3) {
    const x = list[j]!, dy = list[j + 1]! - centreY, z = list[j + 2]!;
    const distance = x * x + dy * dy + z * z;
    reach = distance > reach ? distance : reach;
  }
  return reach;
}

/** As `farthestSquared`, over only the corners whose coordinates are all finite. */
function farthestFiniteSquared(list: Float32Array, start: number, centreY: number, reach: number): number {
  for (let j = start; j < start + 9; j += 3) {
    const x = list[j]!, y = list[j + 1]!, z = list[j + 2]!;
    const sum = x + y + z;
    if (sum - sum !== 0) continue;
    const dy = y - centreY;
    const distance = x * x + dy * dy + z * z;
    reach = distance > reach ? distance : reach;
  }
  return reach;
}
