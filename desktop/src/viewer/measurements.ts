// Measures a triangle list (nine numbers per triangle): count, size, enclosed volume, and the
// triangles that are broken (a coordinate that is not a finite number) or have no area.

import type { Measurements } from '../records/itemView';

type Triple = [number, number, number];

/** STL bytes the model worker wrote, with the measurements of the triangles they hold. */
export interface MeasuredStl {
  bytes: Uint8Array;
  measurements: Measurements;
}

export interface TriangleStats {
  triangles: number;
  invalid: number;
  degenerate: number;
  /** Six times the signed volume of the valid triangles. */
  signedVolume6: number;
  /** The box of the valid triangles' corners; inverted (min above max) when there is none. */
  min: Triple;
  max: Triple;
  /** The box of every corner whose three coordinates are finite, invalid triangles included. */
  finiteMin: Triple;
  finiteMax: Triple;
}

/** One pass over the list; the finite-corner box costs extra only on invalid triangles. */
export function triangleStats(list: ArrayLike<number>): TriangleStats {
  const triangles = Math.floor(list.length / 9);
  let invalid = 0;
  let degenerate = 0;
  let volume6 = 0;
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  const partialMin: Triple = [Infinity, Infinity, Infinity];
  const partialMax: Triple = [-Infinity, -Infinity, -Infinity];
  for (let i = 0, end = triangles * 9; i < end; i += 9) {
    const ax = list[i]!, ay = list[i + 1]!, az = list[i + 2]!;
    const bx = list[i + 3]!, by = list[i + 4]!, bz = list[i + 5]!;
    const cx = list[i + 6]!, cy = list[i + 7]!, cz = list[i + 8]!;
    // The sum is not finite exactly when a coordinate is not (nine finite numbers cannot overflow it).
    const sum = ax + ay + az + bx + by + bz + cx + cy + cz;
    if (sum - sum !== 0) {
      invalid += 1;
      widenByFiniteCorners(list, i, partialMin, partialMax);
      continue;
    }
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = cx - ax, vy = cy - ay, vz = cz - az;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (nx * nx + ny * ny + nz * nz < 1e-20) degenerate += 1;
    // A · (B × C), written as A · ((B − A) × (C − A)), which is the same.
    volume6 += ax * nx + ay * ny + az * nz;
    // Conditional moves, not branches: this loop is the whole cost of measuring.
    const loX = ax < bx ? ax : bx, hiX = ax < bx ? bx : ax;
    const loY = ay < by ? ay : by, hiY = ay < by ? by : ay;
    const loZ = az < bz ? az : bz, hiZ = az < bz ? bz : az;
    const lowX = cx < loX ? cx : loX, highX = cx > hiX ? cx : hiX;
    const lowY = cy < loY ? cy : loY, highY = cy > hiY ? cy : hiY;
    const lowZ = cz < loZ ? cz : loZ, highZ = cz > hiZ ? cz : hiZ;
    minX = lowX < minX ? lowX : minX;
    maxX = highX > maxX ? highX : maxX;
    minY = lowY < minY ? lowY : minY;
    maxY = highY > maxY ? highY : maxY;
    minZ = lowZ < minZ ? lowZ : minZ;
    maxZ = highZ > maxZ ? highZ : maxZ;
  }
  const min: Triple = [minX, minY, minZ];
  const max: Triple = [maxX, maxY, maxZ];
  return {
    triangles,
    invalid,
    degenerate,
    signedVolume6: volume6,
    min,
    max,
    finiteMin: [0, 1, 2].map((axis) => Math.min(min[axis]!, partialMin[axis]!)) as Triple,
    finiteMax: [0, 1, 2].map((axis) => Math.max(max[axis]!, partialMax[axis]!)) as Triple,
  };
}

function widenByFiniteCorners(list: ArrayLike<number>, start: number, min: Triple, max: Triple): void {
  for (let corner = start; corner < start + 9; corner += 3) {
    const x = list[corner]!, y = list[corner + 1]!, z = list[corner + 2]!;
    if (x * 0 + y * 0 + z * 0 !== 0) continue;
    min[0] = Math.min(min[0], x);
    min[1] = Math.min(min[1], y);
    min[2] = Math.min(min[2], z);
    max[0] = Math.max(max[0], x);
    max[1] = Math.max(max[1], y);
    max[2] = Math.max(max[2], z);
  }
}

/** To the nearest 0.001, halves upward. */
export function roundMillis(value: number): number {
  return Math.round(value * 1000) / 1000;
}

export function measurementsOf(stats: TriangleStats): Measurements {
  const { triangles, invalid, degenerate } = stats;
  if (triangles === invalid) return { triangles, size: [0, 0, 0], volume: 0, invalid, degenerate: 0 };
  const size = [0, 1, 2].map((axis) => roundMillis(stats.max[axis]! - stats.min[axis]!)) as Triple;
  return { triangles, size, volume: roundMillis(Math.abs(stats.signedVolume6) / 6), invalid, degenerate };
}

export function measureTriangles(list: ArrayLike<number>): Measurements {
  return measurementsOf(triangleStats(list));
}
