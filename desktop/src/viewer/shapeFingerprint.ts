// A shape's fingerprint: counts, area, volume, size and surface moments about the shape's own
// centre, so that the same mesh in another file format, another triangle order or another place
// compares equal, while a turned, resized or mirrored copy does not. Pure: the model worker runs it
// beside the file's reader, and node tests call it directly.

import { triangleSums } from './shapeSums';

export interface ShapeFingerprint {
  /** Finite triangles with an area. */
  triangles: number;
  area: number;
  /** Absolute enclosed volume, taken about the area centre. */
  volume: number;
  /** Extent along X, Y and Z, not rounded. */
  size: [number, number, number];
  /** Second moments of the surface about its area centre: xx, yy, zz, xy, xz, yz. */
  second: [number, number, number, number, number, number];
  /** Third moments about the area centre: xxx, yyy, zzz. */
  third: [number, number, number];
}

/** A sum of numbers is NaN or infinite when one of them is not finite. */
const notFinite = (sum: number) => sum - sum !== 0;

/**
 * The fingerprint of a triangle list (nine numbers per triangle); none without a usable triangle.
 * One pass sums the moments about the first corner R (`triangleSums`); the centre G is known only at
 * the end, so the sums are then moved to G by the parallel-axis rules.
 */
export function shapeFingerprint(list: ArrayLike<number>): ShapeFingerprint | null {
  const end = list.length - (list.length % 9);
  if (end === 0) return null;
  const rx = list[0]!;
  const ry = list[1]!;
  const rz = list[2]!;
  if (notFinite(rx + ry + rz)) return null;

  const { count, area, mx, my, mz, nx, ny, nz, min, max, volume, xx, yy, zz, xy, xz, yz, xxx, yyy, zzz } = triangleSums(list, end, rx, ry, rz);
  if (count === 0 || !(area > 0)) return null;

  // G − R, and the second moments about R.
  const gx = mx / (3 * area), gy = my / (3 * area), gz = mz / (3 * area);
  const sxx = xx / 6, syy = yy / 6, szz = zz / 6;
  return {
    triangles: count,
    area,
    volume: Math.abs((volume - (gx * nx + gy * ny + gz * nz)) / 6),
    size: [max[0] - min[0], max[1] - min[1], max[2] - min[2]],
    second: [
      sxx - gx * gx * area,
      syy - gy * gy * area,
      szz - gz * gz * area,
      xy / 12 - gx * gy * area,
      xz / 12 - gx * gz * area,
      yz / 12 - gy * gz * area,
    ],
    third: [
      xxx / 10 - 3 * gx * sxx + 2 * gx ** 3 * area,
      yyy / 10 - 3 * gy * syy + 2 * gy ** 3 * area,
      zzz / 10 - 3 * gz * szz + 2 * gz ** 3 * area,
    ],
  };
}

/** |x − y| ≤ max(absolute, relative × max(|x|, |y|)). */
const near = (x: number, y: number, relative: number, absolute = 0) =>
  Math.abs(x - y) <= Math.max(absolute, relative * Math.max(Math.abs(x), Math.abs(y)));

const trace = (second: ShapeFingerprint['second']) => second[0] + second[1] + second[2];

/** Whether each pair of the lists differs by at most `slack`. */
function within(a: readonly number[], b: readonly number[], slack: number): boolean {
  for (let at = 0; at < a.length; at += 1) if (Math.abs(a[at]! - b[at]!) > slack) return false;
  return true;
}

/** Whether the two agree within the fixed tolerances: counts, area, volume, size, then the moments. */
export function sameShape(a: ShapeFingerprint, b: ShapeFingerprint): boolean {
  const larger = Math.max(a.triangles, b.triangles);
  if (Math.abs(a.triangles - b.triangles) > Math.max(2, Math.ceil(0.002 * larger))) return false;
  if (!near(a.area, b.area, 0.002)) return false;
  if (!near(a.volume, b.volume, 0.002, 0.001 * a.area * Math.sqrt(a.area))) return false;
  const largest = Math.max(a.size[0], a.size[1], a.size[2], b.size[0], b.size[1], b.size[2]);
  if (!within(a.size, b.size, Math.max(0.02, 0.002 * largest))) return false;
  const t = Math.max(trace(a.second), trace(b.second));
  if (!(t > 0) || !within(a.second, b.second, 0.002 * t)) return false;
  const u = t * Math.sqrt(t / Math.max(a.area, b.area));
  return within(a.third, b.third, 0.005 * u);
}

function isNumberList(value: unknown, length: number): boolean {
  if (!Array.isArray(value) || value.length !== length) return false;
  for (const entry of value as unknown[]) if (!Number.isFinite(entry)) return false;
  return true;
}

/** Whether a value read back from storage has a fingerprint's members. */
export function isShapeFingerprint(value: unknown): value is ShapeFingerprint {
  if (typeof value !== 'object' || value === null) return false;
  const { triangles, area, volume, size, second, third } = value as Record<string, unknown>;
  return (
    typeof triangles === 'number' &&
    typeof area === 'number' &&
    typeof volume === 'number' &&
    isNumberList(size, 3) &&
    isNumberList(second, 6) &&
    isNumberList(third, 3)
  );
}
