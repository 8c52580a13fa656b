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
    const x0 = Math.fround(ax - cx), y0 = Math.fround(az - minZ), z0 = Math.fround(cy - ay);
    const x1 = Math.fround(bx - cx), y1 = Math.fround(bz - minZ), z1 = Math.fround(cy - by);
    const x2 = Math.fround(qx - cx), y2 = Math.fround(qz - minZ), z2 = Math.fround(cy - qy);
    list[i] = x0;
    list[i + 1] = y0;
    list[i + 2] = z0;
    list[i + 3] = x1;
    list[i + 4] = y1;
    list[i + 5] = z1;
    list[i + 6] = x2;
    list[i + 7] = y2;
    list[i + 8] = z2;
    normals[i] = normals[i + 3] = normals[i + 6] = nx;
    normals[i + 1] = normals[i + 4] = normals[i + 7] = nz;
    normals[i + 2] = normals[i + 5] = normals[i + 8] = 0 - ny;
    const sum = ax + ay + az + bx + by + bz + qx + qy + qz;
    if (sum - sum === 0) {
      // Measured over the corners as stored, in 32 bits.
      const e0 = y0 - centreY, e1 = y1 - centreY, e2 = y2 - centreY;
      const d0 = x0 * x0 + e0 * e0 + z0 * z0, d1 = x1 * x1 + e1 * e1 + z1 * z1, d2 = x2 * x2 + e2 * e2 + z2 * z2;
      const farthest = d0 > d1 ? (d0 > d2 ? d0 : d2) : d1 > d2 ? d1 : d2;
      radiusSquared = farthest > radiusSquared ? farthest : radiusSquared;
    } else {
      radiusSquared = farthestFiniteSquared(list, i, centreY, radiusSquared);
    }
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

/** The largest squared distance from (0, centreY, 0) among the triangle's stored corners that are all finite, and `reach`. */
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
