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

/**
 * The fingerprint of a triangle list (nine numbers per triangle); none without a usable triangle.
 * One pass sums the moments about the first corner R; the centre G is known only at the end, so the
 * sums are then moved to G by the parallel-axis rules.
 */
export function shapeFingerprint(list: ArrayLike<number>): ShapeFingerprint | null {
  const end = list.length - (list.length % 9);
  if (end === 0) return null;
  const rx = list[0]!;
  const ry = list[1]!;
  const rz = list[2]!;
  if (notFinite(rx + ry + rz)) return null;

  let count = 0;
  let area = 0;
  // Area times centre, times 3.
  let mx = 0, my = 0, mz = 0;
  // Doubled-area normals, which move the volume from R to G.
  let nx = 0, ny = 0, nz = 0;
  let minX = Infinity, minY = Infinity, minZ = Infinity;
  let maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  let volume = 0;
  let xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0;
  let xxx = 0, yyy = 0, zzz = 0;
  for (let i = 0; i < end; i += 9) {
    const ax = list[i]! - rx, ay = list[i + 1]! - ry, az = list[i + 2]! - rz;
    const bx = list[i + 3]! - rx, by = list[i + 4]! - ry, bz = list[i + 5]! - rz;
    const cx = list[i + 6]! - rx, cy = list[i + 7]! - ry, cz = list[i + 8]! - rz;
    const sx = ax + bx + cx, sy = ay + by + cy, sz = az + bz + cz;
    if (notFinite(sx + sy + sz)) continue;
    // A finite triangle without area still widens the box.
    if (ax < minX) minX = ax;
    if (bx < minX) minX = bx;
    if (cx < minX) minX = cx;
    if (ax > maxX) maxX = ax;
    if (bx > maxX) maxX = bx;
    if (cx > maxX) maxX = cx;
    if (ay < minY) minY = ay;
    if (by < minY) minY = by;
    if (cy < minY) minY = cy;
    if (ay > maxY) maxY = ay;
    if (by > maxY) maxY = by;
    if (cy > maxY) maxY = cy;
    if (az < minZ) minZ = az;
    if (bz < minZ) minZ = bz;
    if (cz < minZ) minZ = cz;
    if (az > maxZ) maxZ = az;
    if (bz > maxZ) maxZ = bz;
    if (cz > maxZ) maxZ = cz;
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = cx - ax, vy = cy - ay, vz = cz - az;
    const px = uy * vz - uz * vy, py = uz * vx - ux * vz, pz = ux * vy - uy * vx;
    const doubled = Math.sqrt(px * px + py * py + pz * pz);
    if (doubled <= NO_AREA) continue;
    const a = doubled / 2;
    count += 1;
    area += a;
    mx += a * sx;
    my += a * sy;
    mz += a * sz;
    nx += px;
    ny += py;
    nz += pz;
    volume += ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
    // Per axis with corner coordinates p, q, r and S = p + q + r, Q = pq + pr + qr: the square's
    // integral is a/6 (S² − Q), the cube's a/10 (S (S² − 2Q) + pqr), the divisions left to the end.
    const qx = ax * bx + ax * cx + bx * cx, qy = ay * by + ay * cy + by * cy, qz = az * bz + az * cz + bz * cz;
    const hx = sx * sx - qx, hy = sy * sy - qy, hz = sz * sz - qz;
    xx += a * hx;
    yy += a * hy;
    zz += a * hz;
    xxx += a * (sx * (hx - qx) + ax * bx * cx);
    yyy += a * (sy * (hy - qy) + ay * by * cy);
    zzz += a * (sz * (hz - qz) + az * bz * cz);
    xy += a * (ax * ay + bx * by + cx * cy + sx * sy);
    xz += a * (ax * az + bx * bz + cx * cz + sx * sz);
    yz += a * (ay * az + by * bz + cy * cz + sy * sz);
  }
  if (count === 0 || !(area > 0)) return null;

  // G − R, and the second moments about R.
  const gx = mx / (3 * area), gy = my / (3 * area), gz = mz / (3 * area);
  const sxx = xx / 6, syy = yy / 6, szz = zz / 6;
  return {
    triangles: count,
    area,
    volume: Math.abs((volume - (gx * nx + gy * ny + gz * nz)) / 6),
    size: [maxX - minX, maxY - minY, maxZ - minZ],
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
