// Readies a triangle list for drawing in one pass after measuring: turned so the file's Z is the
// view's up, centred over the origin on the floor, with per-corner face normals and the box and
// sphere of its finite corners.

import type { Measurements } from '../library/itemView';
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
  let loX = Infinity, loY = Infinity, loZ = Infinity, hiX = -Infinity, hiY = -Infinity, hiZ = -Infinity;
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
      nx /= length;
      ny /= length;
      nz /= length;
    } else {
      nx = ny = nz = 0;
    }
    for (let k = 0; k < 9; k += 3) {
      const j = i + k;
      const x = list[j]!, y = list[j + 1]!, z = list[j + 2]!;
      list[j] = x - cx;
      list[j + 1] = z - minZ;
      list[j + 2] = cy - y;
      normals[j] = nx;
      normals[j + 1] = nz;
      normals[j + 2] = 0 - ny;
      if (x * 0 + y * 0 + z * 0 !== 0) continue;
      // The box and sphere are of the stored (rounded) corners.
      const sx = list[j]!, sy = list[j + 1]!, sz = list[j + 2]!;
      if (sx < loX) loX = sx;
      if (sx > hiX) hiX = sx;
      if (sy < loY) loY = sy;
      if (sy > hiY) hiY = sy;
      if (sz < loZ) loZ = sz;
      if (sz > hiZ) hiZ = sz;
      const dy = sy - centreY;
      const distance = sx * sx + dy * dy + sz * sz;
      if (distance > radiusSquared) radiusSquared = distance;
    }
  }
  return {
    positions: list,
    normals,
    measurements,
    box: [loX, loY, loZ, hiX, hiY, hiZ],
    sphere: [0, centreY, 0, Math.sqrt(radiusSquared)],
  };
}
