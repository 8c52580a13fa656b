import { describe, expect, it } from 'vitest';

import { handleModelRequest } from './modelRequests';
import { sameShape, shapeFingerprint, type ShapeFingerprint } from './shapeFingerprint';
import { bracketBinaryStl, bracketObj, bracketTriangles } from './testing/bracket';
import { box } from './testing/shapes';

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
