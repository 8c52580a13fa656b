import { describe, expect, it } from 'vitest';

import { triangleSums, type TriangleSums } from './shapeSums';
import { readStlTriangles } from './stl';
import { bracketTriangles, damagedBracketStl } from './testing/bracket';
import { box, triangleRows, wedge } from './testing/shapes';

/** The same sums one coordinate at a time, as plain script computes them: the bits to match. */
function scalarSums(list: ArrayLike<number>, end: number, rx: number, ry: number, rz: number): TriangleSums {
  let count = 0, area = 0, mx = 0, my = 0, mz = 0, nx = 0, ny = 0, nz = 0, volume = 0;
  let minX = Infinity, minY = Infinity, minZ = Infinity, maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  let xx = 0, yy = 0, zz = 0, xy = 0, xz = 0, yz = 0, xxx = 0, yyy = 0, zzz = 0;
  for (let i = 0; i < end; i += 9) {
    const ax = list[i]! - rx, ay = list[i + 1]! - ry, az = list[i + 2]! - rz;
    const bx = list[i + 3]! - rx, by = list[i + 4]! - ry, bz = list[i + 5]! - rz;
    const cx = list[i + 6]! - rx, cy = list[i + 7]! - ry, cz = list[i + 8]! - rz;
    const sx = ax + bx + cx, sy = ay + by + cy, sz = az + bz + cz;
    const finite = sx + sy + sz;
    if (finite - finite !== 0) continue;
    for (const x of [ax, bx, cx]) if (x < minX) minX = x;
    for (const x of [ax, bx, cx]) if (x > maxX) maxX = x;
    for (const y of [ay, by, cy]) if (y < minY) minY = y;
    for (const y of [ay, by, cy]) if (y > maxY) maxY = y;
    for (const z of [az, bz, cz]) if (z < minZ) minZ = z;
    for (const z of [az, bz, cz]) if (z > maxZ) maxZ = z;
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = cx - ax, vy = cy - ay, vz = cz - az;
    const px = uy * vz - uz * vy, py = uz * vx - ux * vz, pz = ux * vy - uy * vx;
    const doubled = Math.sqrt(px * px + py * py + pz * pz);
    if (doubled <= 1e-12) continue;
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
  return {
    count, area, mx, my, mz, nx, ny, nz, volume, xx, yy, zz, xy, xz, yz, xxx, yyy, zzz,
    min: [minX, minY, minZ],
    max: [maxX, maxY, maxZ],
  };
}

/** Each sum as its exact bits, so that -0 and 0 differ and NaN equals NaN. */
function bits(sums: TriangleSums): Record<string, string> {
  const bitsOf = (value: number) => {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, value);
    return Number.isNaN(value) ? 'NaN' : view.getBigUint64(0).toString(16);
  };
  const entries = Object.entries(sums).flatMap(([name, value]) =>
    Array.isArray(value) ? value.map((v: number, at) => [`${name}[${at}]`, bitsOf(v)]) : [[name, bitsOf(value as number)]],
  );
  return Object.fromEntries(entries);
}

function expectSameBits(list: ArrayLike<number>) {
  const end = list.length - (list.length % 9);
  const [rx, ry, rz] = [list[0] ?? 0, list[1] ?? 0, list[2] ?? 0];
  expect(bits(triangleSums(list, end, rx, ry, rz))).toEqual(bits(scalarSums(list, end, rx, ry, rz)));
}

/** A seeded generator of numbers in [0, 1). */
function generator(seed: number) {
  return () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
}

/** A random mesh of `triangles` whose numbers `pick` draws; every few meshes carry a stray tail. */
function randomMesh(random: () => number, triangles: number, asFloats: boolean, pick: () => number): ArrayLike<number> {
  const numbers = Array.from({ length: triangles * 9 + Math.floor(random() * 3) }, pick);
  return asFloats ? Float32Array.from(numbers) : numbers;
}

describe('triangleSums, against the same sums in plain script', () => {
  it.each([
    ['the bracket', () => bracketTriangles],
    ['the damaged bracket (no area, not a number, collapsing)', () => readStlTriangles(damagedBracketStl())],
    ['a cube as numbers', () => box([0, 0, 0], [20, 20, 20])],
    ['a box wound inward, off the origin', () => box([-3.25, 7, 1e-3], [4, 9.5, 2], true)],
    ['the wedge', () => wedge()],
    ['rows of 9,000 triangles, past two blocks', () => triangleRows(9000)],
    ['a corner at -0 against one at 0', () => [-0, 0, -0, 0, -0, 0, -0, -0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0]],
  ])('%s', (_, list) => expectSameBits(list()));

  const random = generator(37);
  const signed = (scale: number) => () => (random() - 0.5) * scale;
  const kinds: [string, () => number][] = [
    ['millimetres', signed(400)],
    ['with NaN, infinities and -0 scattered', () => {
      const r = random();
      return r < 0.01 ? NaN : r < 0.015 ? Infinity : r < 0.02 ? -Infinity : r < 0.05 ? -0 : (random() - 0.5) * 100;
    }],
    ['few distinct values, so many triangles have no area', () => [0, 1, 2, -1][Math.floor(random() * 4)]!],
    ['huge numbers, whose sums overflow', () => (random() - 0.5) * 2 * Number.MAX_VALUE],
    ['numbers near the float limit', signed(6.8e38)],
    ['tiny numbers, below the area cut', signed(1e-7)],
    ['numbers near the smallest double', () => (random() - 0.5) * 2 ** -1060],
    ['mixed magnitudes', () => (random() - 0.5) * 10 ** Math.floor(random() * 60 - 30)],
  ];
  it.each(kinds)('random meshes: %s', (_, pick) => {
    for (let mesh = 0; mesh < 24; mesh += 1) {
      const triangles = [1, 2, 4095, 4096, 4097][mesh % 5]! + Math.floor(random() * (mesh % 3 === 0 ? 6000 : 50));
      expectSameBits(randomMesh(random, triangles, mesh % 2 === 0, pick));
    }
  });
});
