// A shape's fingerprint: counts, area, volume, size and surface moments about the shape's own
// centre, so that the same mesh in another file format, another triangle order or another place
// compares equal, while a turned, resized or mirrored copy does not. Pure: the model worker runs it
// beside the file's reader, and node tests call it directly.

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

/** Doubled areas at or below this count as no area. */
const NO_AREA = 1e-12;

/** A sum of numbers is NaN or infinite when one of them is not finite. */
const notFinite = (sum: number) => sum - sum !== 0;

/** The fingerprint of a triangle list (nine numbers per triangle); none without a usable triangle. */
export function shapeFingerprint(list: ArrayLike<number>): ShapeFingerprint | null {
  const end = list.length - (list.length % 9);
  if (end === 0) return null;
  const rx = list[0]!;
  const ry = list[1]!;
  const rz = list[2]!;
  if (notFinite(rx + ry + rz)) return null;

  let count = 0;
  let area = 0;
  let wx = 0;
  let wy = 0;
  let wz = 0;
  for (let i = 0; i < end; i += 9) {
    const ax = list[i]! - rx, ay = list[i + 1]! - ry, az = list[i + 2]! - rz;
    const bx = list[i + 3]! - rx, by = list[i + 4]! - ry, bz = list[i + 5]! - rz;
    const cx = list[i + 6]! - rx, cy = list[i + 7]! - ry, cz = list[i + 8]! - rz;
    if (notFinite(ax + ay + az + bx + by + bz + cx + cy + cz)) continue;
    const doubled = doubledArea(ax, ay, az, bx, by, bz, cx, cy, cz);
    if (doubled <= NO_AREA) continue;
    // The triangle's area times its centre: (doubled / 2) × (A + B + C) / 3.
    const weight = doubled / 6;
    area += doubled / 2;
    wx += weight * (ax + bx + cx);
    wy += weight * (ay + by + cy);
    wz += weight * (az + bz + cz);
    count += 1;
  }
  if (count === 0 || !(area > 0)) return null;
  return momentsAbout(list, end, rx + wx / area, ry + wy / area, rz + wz / area, count, area);
}

function doubledArea(ax: number, ay: number, az: number, bx: number, by: number, bz: number, cx: number, cy: number, cz: number): number {
  const ux = bx - ax, uy = by - ay, uz = bz - az;
  const vx = cx - ax, vy = cy - ay, vz = cz - az;
  const nx = uy * vz - uz * vy;
  const ny = uz * vx - ux * vz;
  const nz = ux * vy - uy * vx;
  return Math.sqrt(nx * nx + ny * ny + nz * nz);
}

/** ∫ t² over a triangle of area a whose corners have the coordinates p, q, r. */
const square = (a: number, p: number, q: number, r: number) => (a / 6) * (p * p + q * q + r * r + p * q + p * r + q * r);
/** ∫ t³ over that triangle. */
const cube = (a: number, p: number, q: number, r: number) =>
  (a / 10) * (p * p * p + q * q * q + r * r * r + p * p * (q + r) + q * q * (p + r) + r * r * (p + q) + p * q * r);

/** The second pass, with every corner taken relative to the area centre G. */
function momentsAbout(list: ArrayLike<number>, end: number, gx: number, gy: number, gz: number, count: number, area: number): ShapeFingerprint {
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  let volume = 0;
  let xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
  let xxx = 0, yyy = 0, zzz = 0;
  for (let i = 0; i < end; i += 9) {
    const ax = list[i]! - gx, ay = list[i + 1]! - gy, az = list[i + 2]! - gz;
    const bx = list[i + 3]! - gx, by = list[i + 4]! - gy, bz = list[i + 5]! - gz;
    const cx = list[i + 6]! - gx, cy = list[i + 7]! - gy, cz = list[i + 8]! - gz;
    if (notFinite(ax + ay + az + bx + by + bz + cx + cy + cz)) continue;
    // A finite triangle without area still widens the box.
    if (ax < minX) minX = ax;
    if (bx < minX) minX = bx;
    if (cx < minX) minX = cx;
    if (ay < minY) minY = ay;
    if (by < minY) minY = by;
    if (cy < minY) minY = cy;
    if (az < minZ) minZ = az;
    if (bz < minZ) minZ = bz;
    if (cz < minZ) minZ = cz;
    if (ax > maxX) maxX = ax;
    if (bx > maxX) maxX = bx;
    if (cx > maxX) maxX = cx;
    if (ay > maxY) maxY = ay;
    if (by > maxY) maxY = by;
    if (cy > maxY) maxY = cy;
    if (az > maxZ) maxZ = az;
    if (bz > maxZ) maxZ = bz;
    if (cz > maxZ) maxZ = cz;
    const doubled = doubledArea(ax, ay, az, bx, by, bz, cx, cy, cz);
    if (doubled <= NO_AREA) continue;
    const a = doubled / 2;
    volume += (ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx)) / 6;
    xx += square(a, ax, bx, cx);
    yy += square(a, ay, by, cy);
    zz += square(a, az, bz, cz);
    xxx += cube(a, ax, bx, cx);
    yyy += cube(a, ay, by, cy);
    zzz += cube(a, az, bz, cz);
    const sx = ax + bx + cx, sy = ay + by + cy, sz = az + bz + cz;
    const pair = a / 12;
    xy += pair * (ax * ay + bx * by + cx * cy + sx * sy);
    xz += pair * (ax * az + bx * bz + cx * cz + sx * sz);
    yz += pair * (ay * az + by * bz + cy * cz + sy * sz);
  }
  return {
    triangles: count,
    area,
    volume: Math.abs(volume),
    size: [maxX - minX, maxY - minY, maxZ - minZ],
    second: [xx, yy, zz, xy, xz, yz],
    third: [xxx, yyy, zzz],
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
  if (!near(a.volume, b.volume, 0.002, 0.001 * Math.sqrt(a.area ** 3))) return false;
  const largest = Math.max(a.size[0], a.size[1], a.size[2], b.size[0], b.size[1], b.size[2]);
  if (!within(a.size, b.size, Math.max(0.02, 0.002 * largest))) return false;
  const t = Math.max(trace(a.second), trace(b.second));
  if (!(t > 0) || !within(a.second, b.second, 0.002 * t)) return false;
  const u = t * Math.sqrt(t / Math.max(a.area, b.area));
  return within(a.third, b.third, 0.005 * u);
}

const isNumberList = (value: unknown, length: number): boolean =>
  Array.isArray(value) && value.length === length && value.every((entry) => typeof entry === 'number' && Number.isFinite(entry));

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
