// Small triangle lists for tests.

type Point = [number, number, number];

/** An axis-aligned box of 12 triangles, wound outward (or inward). */
export function box(min: Point, max: Point, inward = false): number[] {
  const corner = (i: number): Point => [i & 1 ? max[0] : min[0], i & 2 ? max[1] : min[1], i & 4 ? max[2] : min[2]];
  // Each face's corners counter-clockwise seen from outside: -Z, +Z, -Y, +Y, -X, +X.
  const faces = [[0, 2, 3, 1], [4, 5, 7, 6], [0, 1, 5, 4], [2, 6, 7, 3], [0, 4, 6, 2], [1, 3, 7, 5]];
  return faces.flatMap(([a, b, c, d]) => {
    const triangles = [[a!, b!, c!], [a!, c!, d!]];
    return triangles.flatMap((t) => (inward ? [t[0]!, t[2]!, t[1]!] : t).flatMap((i) => corner(i)));
  });
}

/** A wedge whose faces all differ in area: base 40 × 20 on z = 0, rising to 10 mm along y = 0. */
export function wedge(): number[] {
  const p: Point[] = [[0, 0, 0], [40, 0, 0], [40, 20, 0], [0, 20, 0], [0, 0, 10], [40, 0, 10]];
  const faces = [[0, 3, 2], [0, 2, 1], [0, 1, 5], [0, 5, 4], [3, 4, 5], [3, 5, 2], [0, 4, 3], [1, 2, 5]];
  return faces.flatMap((face) => face.flatMap((i) => p[i]!));
}

/** `count` small triangles in rows of 1000, none sharing a corner. */
export function triangleRows(count: number): Float32Array {
  const list = new Float32Array(count * 9);
  for (let t = 0, i = 0; t < count; t += 1, i += 9) {
    const x = t % 1000, y = Math.floor(t / 1000);
    list[i] = x;
    list[i + 1] = y;
    list[i + 3] = x + 1;
    list[i + 4] = y;
    list[i + 6] = x;
    list[i + 7] = y + 1;
    list[i + 8] = 1;
  }
  return list;
}
