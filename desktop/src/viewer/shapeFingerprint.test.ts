import { describe, expect, it } from 'vitest';

import { handleModelRequest } from './modelRequests';
import { sameShape, shapeFingerprint, type ShapeFingerprint } from './shapeFingerprint';
import { bracketBinaryStl, bracketObj, bracketTriangles } from './testing/bracket';
import { box, wedge } from './testing/shapes';

type Corner = [number, number, number];

/** Each corner moved by `move`; a move that mirrors also turns each triangle's winding back. */
function moved(list: ArrayLike<number>, move: (corner: Corner) => Corner, mirrors = false): Float32Array {
  const out = new Float32Array(list.length);
  for (let t = 0; t < list.length; t += 9) {
    const order = mirrors ? [0, 2, 1] : [0, 1, 2];
    order.forEach((from, to) => {
      const corner = move([list[t + from * 3]!, list[t + from * 3 + 1]!, list[t + from * 3 + 2]!]);
      out.set(corner, t + to * 3);
    });
  }
  return out;
}

/** The triangles in another order: reversed, then each one's corners turned. */
function shuffled(list: Float32Array): Float32Array {
  const triangles = Array.from({ length: list.length / 9 }, (_, t) => Array.from(list.subarray(t * 9, t * 9 + 9)));
  return Float32Array.from(triangles.reverse().flatMap((t) => [...t.slice(3), ...t.slice(0, 3)]));
}

async function workerFingerprint(bytes: Uint8Array, ext: string): Promise<ShapeFingerprint | null> {
  const { answer } = await handleModelRequest({ id: 1, kind: 'fingerprint', bytes, ext });
  if (!answer.ok || !('fingerprint' in answer)) throw new Error('no fingerprint answer');
  return answer.fingerprint;
}

const bracket = shapeFingerprint(bracketTriangles)!;

/** The fingerprint taken as defined, in two passes: the area centre first, then every sum about it. */
function twoPassFingerprint(list: ArrayLike<number>): ShapeFingerprint {
  const corners = (t: number, origin: number[]) => [0, 1, 2].map((c) => [0, 1, 2].map((k) => list[t + c * 3 + k]! - origin[k]!));
  const doubledArea = ([a, b, c]: number[][]) => {
    const u = b!.map((v, k) => v - a![k]!), w = c!.map((v, k) => v - a![k]!);
    return Math.hypot(u[1]! * w[2]! - u[2]! * w[1]!, u[2]! * w[0]! - u[0]! * w[2]!, u[0]! * w[1]! - u[1]! * w[0]!);
  };
  const r = [list[0]!, list[1]!, list[2]!];
  let area = 0, count = 0;
  const centre = [0, 0, 0];
  for (let t = 0; t + 9 <= list.length; t += 9) {
    const abc = corners(t, r);
    const a = doubledArea(abc) / 2;
    if (!(a * 2 > 1e-12)) continue;
    area += a;
    count += 1;
    for (let k = 0; k < 3; k += 1) centre[k]! += (a * (abc[0]![k]! + abc[1]![k]! + abc[2]![k]!)) / 3;
  }
  const g = r.map((v, k) => v + centre[k]! / area);
  const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
  const second = [0, 0, 0, 0, 0, 0], third = [0, 0, 0];
  let volume = 0;
  for (let t = 0; t + 9 <= list.length; t += 9) {
    const [a, b, c] = corners(t, g) as [number[], number[], number[]];
    for (const corner of [a, b, c]) corner.forEach((v, k) => ((low[k] = Math.min(low[k]!, v)), (high[k] = Math.max(high[k]!, v))));
    const size = doubledArea([a, b, c]) / 2;
    if (!(size * 2 > 1e-12)) continue;
    volume += (a[0]! * (b[1]! * c[2]! - b[2]! * c[1]!) + a[1]! * (b[2]! * c[0]! - b[0]! * c[2]!) + a[2]! * (b[0]! * c[1]! - b[1]! * c[0]!)) / 6;
    for (let k = 0; k < 3; k += 1) {
      const [p, q, s] = [a[k]!, b[k]!, c[k]!];
      second[k]! += (size / 6) * (p * p + q * q + s * s + p * q + p * s + q * s);
      third[k]! += (size / 10) * (p ** 3 + q ** 3 + s ** 3 + p * p * (q + s) + q * q * (p + s) + s * s * (p + q) + p * q * s);
    }
    [[0, 1], [0, 2], [1, 2]].forEach(([i, j], at) => {
      const sum = (k: number) => a[k]! + b[k]! + c[k]!;
      second[3 + at]! += (size / 12) * (a[i!]! * a[j!]! + b[i!]! * b[j!]! + c[i!]! * c[j!]! + sum(i!) * sum(j!));
    });
  }
  const extent = high.map((v, k) => v - low[k]!) as [number, number, number];
  return { triangles: count, area, volume: Math.abs(volume), size: extent, second: second as ShapeFingerprint['second'], third: third as ShapeFingerprint['third'] };
}

/** Triangles with corners anywhere in a 60 mm cube 10 m from the origin: an open surface, many overlapping. */
function triangleSoup(count: number): Float32Array {
  let seed = 7;
  const random = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  return Float32Array.from({ length: count * 9 }, (_, at) => [10_000, -10_000, 3_000][at % 3]! + 60 * random());
}

describe('a shape fingerprint', () => {
  it('measures the bracket about its own centre', () => {
    expect(bracket.triangles).toBe(20);
    expect(bracket.area).toBeCloseTo(1900, 9);
    expect(bracket.volume).toBeCloseTo(3000, 6);
    expect(bracket.size).toEqual([40, 30, 5]);
    // About the area centre the first moments vanish, so the xy moment carries the L's lean.
    expect(bracket.second[3]).toBeLessThan(0);
  });

  it.each<[string, () => Promise<ShapeFingerprint | null> | ShapeFingerprint | null]>([
    ['read from an STL by the model worker', () => workerFingerprint(bracketBinaryStl(), 'stl')],
    ['read from an OBJ of quads by the model worker', () => workerFingerprint(bracketObj(), 'obj')],
    ['with its triangles shuffled', () => shapeFingerprint(shuffled(bracketTriangles))],
    ['moved by 50 mm', () => shapeFingerprint(moved(bracketTriangles, ([x, y, z]) => [x + 50, y - 50, z + 50]))],
  ])('is the same shape %s', async (_, fingerprint) => {
    expect(sameShape(bracket, (await fingerprint())!)).toBe(true);
  });

  it('gives the worker the same fingerprint as here for the same triangles', async () => {
    expect(await workerFingerprint(bracketBinaryStl(), 'stl')).toEqual(bracket);
  });

  it.each<[string, ArrayLike<number>]>([
    ['the bracket', bracketTriangles],
    ['the bracket moved 10 m away', moved(bracketTriangles, ([x, y, z]) => [x + 10_000, y - 7_000, z + 2_500])],
    ['a wedge', wedge()],
    ['an open soup of 2,000 triangles far from the origin', triangleSoup(2000)],
  ])('agrees with the two-pass definition for %s', (_, list) => {
    const found = shapeFingerprint(list)!;
    const wanted = twoPassFingerprint(list);
    const t = wanted.second[0] + wanted.second[1] + wanted.second[2];
    const u = t * Math.sqrt(t / wanted.area);
    expect(found.triangles).toBe(wanted.triangles);
    expect(found.area).toBeCloseTo(wanted.area, 6);
    expect(Math.abs(found.volume - wanted.volume)).toBeLessThan(1e-9 * wanted.area ** 1.5);
    found.size.forEach((size, k) => expect(size).toBeCloseTo(wanted.size[k]!, 6));
    found.second.forEach((moment, k) => expect(Math.abs(moment - wanted.second[k]!)).toBeLessThan(1e-9 * t));
    found.third.forEach((moment, k) => expect(Math.abs(moment - wanted.third[k]!)).toBeLessThan(1e-9 * u));
  });

  it('finds a cube turned a quarter turn about Z the same shape', () => {
    const cube = box([0, 0, 0], [20, 20, 20]);
    const turned = moved(cube, ([x, y, z]) => [-y, x, z]);
    expect(sameShape(shapeFingerprint(cube)!, shapeFingerprint(turned)!)).toBe(true);
  });

  it.each<[string, Float32Array]>([
    ['turned 90° about Z', moved(bracketTriangles, ([x, y, z]) => [-y, x, z])],
    ['scaled by 1.01', moved(bracketTriangles, ([x, y, z]) => [x * 1.01, y * 1.01, z * 1.01])],
    ['mirrored across X', moved(bracketTriangles, ([x, y, z]) => [-x, y, z], true)],
  ])('is another shape %s', (_, list) => {
    const other = shapeFingerprint(list)!;
    expect(other.triangles).toBe(20);
    expect(sameShape(bracket, other)).toBe(false);
    expect(sameShape(other, bracket)).toBe(false);
  });

  it.each([
    [500, 502, true],
    [500, 503, false],
    [10_000, 10_021, true],
    [10_000, 10_022, false],
  ])('matches %i triangles with %i: %s', (a, b, same) => {
    expect(sameShape({ ...bracket, triangles: a }, { ...bracket, triangles: b })).toBe(same);
  });

  it.each<[string, number[]]>([
    ['no triangle', []],
    ['a first corner that is not a number', [Number.NaN, 0, 0, ...bracketTriangles.slice(3)]],
    ['only triangles without area', [0, 0, 0, 1, 0, 0, 2, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5]],
  ])('is none for %s', (_, list) => {
    expect(shapeFingerprint(list)).toBeNull();
  });

  it('lets a triangle without area widen the box but count for nothing else, and leaves out one not finite', () => {
    const flat = [100, 0, 0, 100, 0, 0, 100, 0, 0];
    const broken = [1, 2, 3, Number.POSITIVE_INFINITY, 5, 6, 7, 8, 9];
    const withBoth = shapeFingerprint([...bracketTriangles, ...flat, ...broken, 7, 7])!;
    expect(withBoth.size[0]).toBeCloseTo(100, 9);
    expect(withBoth.triangles).toBe(20);
    expect(withBoth.area).toBeCloseTo(bracket.area, 9);
    expect(withBoth.second).toEqual(bracket.second.map((moment) => expect.closeTo(moment, 6)));
  });
});
