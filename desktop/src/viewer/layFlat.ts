// The turn that lays a model on its largest flat face.

import { type Matrix3 } from './transform';

type Vector = [number, number, number];

export interface LayFlatRotation {
  rotateX: number;
  rotateY: number;
  rotateZ: number;
}

/** A grid cell of unit normals, 1/64 wide; halves round toward plus infinity and -0 is 0. */
function normalKey(nx: number, ny: number, nz: number): string {
  return `${Math.round(nx * 64) + 0},${Math.round(ny * 64) + 0},${Math.round(nz * 64) + 0}`;
}

/** The area-weighted direction of the largest group of faces that point the same way, or null. */
export function largestFlatFaceNormal(list: ArrayLike<number>): Vector | null {
  const groups = new Map<string, { area: number; sum: Vector }>();
  for (let i = 0; i + 9 <= list.length; i += 9) {
    const ax = list[i]!, ay = list[i + 1]!, az = list[i + 2]!;
    const ux = list[i + 3]! - ax, uy = list[i + 4]! - ay, uz = list[i + 5]! - az;
    const vx = list[i + 6]! - ax, vy = list[i + 7]! - ay, vz = list[i + 8]! - az;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const p = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (!(p > 0) || !Number.isFinite(p)) continue;
    const key = normalKey(nx / p, ny / p, nz / p);
    const group = groups.get(key);
    if (group) {
      group.area += p;
      group.sum[0] += nx;
      group.sum[1] += ny;
      group.sum[2] += nz;
    } else {
      groups.set(key, { area: p, sum: [nx, ny, nz] });
    }
  }
  let largest: { area: number; sum: Vector } | null = null;
  for (const group of groups.values()) if (!largest || group.area > largest.area) largest = group;
  if (!largest) return null;
  const length = Math.hypot(...largest.sum);
  return length > 0 ? (largest.sum.map((value) => value / length) as Vector) : null;
}

/** The turn that brings unit vector a onto unit vector b. */
export function rotationBetween(a: Vector, b: Vector): Matrix3 {
  const c: Vector = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const s = Math.hypot(...c);
  const d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  if (s < 1e-8 && d > 0) return [1, 0, 0, 0, 1, 0, 0, 0, 1];
  if (s < 1e-8) {
    const [ax, ay, az] = a.map(Math.abs) as Vector;
    const e: Vector = ax <= ay && ax <= az ? [1, 0, 0] : ay <= az ? [0, 1, 0] : [0, 0, 1];
    const along = a[0] * e[0] + a[1] * e[1] + a[2] * e[2];
    const raw = e.map((value, axis) => value - along * a[axis]!) as Vector;
    const length = Math.hypot(...raw);
    const k = raw.map((value) => value / length) as Vector;
    return [0, 1, 2].flatMap((row) => [0, 1, 2].map((column) => 2 * k[row]! * k[column]! - (row === column ? 1 : 0))) as Matrix3;
  }
  const k = c.map((value) => value / s) as Vector;
  const cross: Matrix3 = [0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0];
  return [0, 1, 2].flatMap((row) =>
    [0, 1, 2].map((column) => (1 - d) * k[row]! * k[column]! + (row === column ? d : 0) + s * cross[row * 3 + column]!),
  ) as Matrix3;
}

/** Angles in radians about X, Y, Z that give the turn in the order of `transformMatrix`. */
export function eulerAnglesOf(r: Matrix3): Vector {
  const r20 = Math.min(1, Math.max(-1, r[6]));
  const y = Math.asin(-r20);
  if (Math.abs(r20) < 0.9999) return [Math.atan2(r[7], r[8]), y, Math.atan2(r[3], r[0])];
  return [Math.atan2(-r[5], r[4]), y, 0];
}

function degrees(radians: number): number {
  return Math.round(((radians * 180) / Math.PI) * 100) / 100 + 0;
}

/** The turns, in degrees to 0.01, that put the largest flat face straight down. */
export function layFlatRotation(list: ArrayLike<number>): LayFlatRotation {
  const normal = largestFlatFaceNormal(list);
  if (!normal) return { rotateX: 0, rotateY: 0, rotateZ: 0 };
  const [x, y, z] = eulerAnglesOf(rotationBetween(normal, [0, 0, -1]));
  return { rotateX: degrees(x), rotateY: degrees(y), rotateZ: degrees(z) };
}
