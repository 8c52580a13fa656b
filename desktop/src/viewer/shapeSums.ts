// The sums over a triangle list that a shape's fingerprint is made of, taken by shapeSums.wat two
// coordinates at a time. The list is copied into the module's memory a block at a time, as doubles.

import shapeSumsBytes from './shapeSums.wat';

/** Sums over the finite triangles, about the first corner R; the box counts those without area too. */
export interface TriangleSums {
  /** Triangles with an area. */
  count: number;
  area: number;
  /** Area times centre, times 3. */
  mx: number;
  my: number;
  mz: number;
  /** Doubled-area normals. */
  nx: number;
  ny: number;
  nz: number;
  min: [number, number, number];
  max: [number, number, number];
  /** Six times the signed volume about R. */
  volume: number;
  /** Six times the squares' integrals, twelve times the products', ten times the cubes'. */
  xx: number;
  yy: number;
  zz: number;
  xy: number;
  xz: number;
  yz: number;
  xxx: number;
  yyy: number;
  zzz: number;
}

interface SumsExports {
  memory: WebAssembly.Memory;
  widen(from: number, to: number, count: number): void;
  addTriangles(at: number, end: number, rx: number, ry: number, rz: number): void;
}

// The module's memory: the running sums, then a block of triangles as doubles, then the same block
// as floats before they are widened.
const SUMS_BYTES = 256;
const BLOCK_TRIANGLES = 4096;
const BLOCK_FLOATS = BLOCK_TRIANGLES * 9;
const STAGED_BYTES = SUMS_BYTES + BLOCK_FLOATS * 8;

let module: { exports: SumsExports; doubles: Float64Array; floats: Float32Array } | undefined;

/** The one instance, made on first use; its memory never grows, so the views stay valid. */
function sumsModule() {
  if (!module) {
    const exports = new WebAssembly.Instance(new WebAssembly.Module(shapeSumsBytes)).exports as unknown as SumsExports;
    module = { exports, doubles: new Float64Array(exports.memory.buffer), floats: new Float32Array(exports.memory.buffer) };
  }
  return module;
}

/** The sums over the first `end` numbers of the list (a multiple of nine), taken about R. */
export function triangleSums(list: ArrayLike<number>, end: number, rx: number, ry: number, rz: number): TriangleSums {
  const { exports, doubles, floats } = sumsModule();
  // minP, maxP, minQ, maxQ, then every other sum from zero.
  doubles.fill(0, 0, SUMS_BYTES / 8);
  doubles.fill(Infinity, 0, 2);
  doubles.fill(-Infinity, 2, 4);
  doubles.fill(Infinity, 4, 6);
  doubles.fill(-Infinity, 6, 8);
  for (let at = 0; at < end; at += BLOCK_FLOATS) {
    const count = Math.min(BLOCK_FLOATS, end - at);
    if (list instanceof Float32Array) {
      floats.set(list.subarray(at, at + count), STAGED_BYTES / 4);
      exports.widen(STAGED_BYTES, SUMS_BYTES, count);
    } else {
      for (let i = 0; i < count; i += 1) doubles[SUMS_BYTES / 8 + i] = list[at + i]!;
    }
    exports.addTriangles(SUMS_BYTES, SUMS_BYTES + count * 8, rx, ry, rz);
  }
  const s = doubles;
  return {
    min: [s[0]!, s[1]!, s[5]!],
    max: [s[2]!, s[3]!, s[7]!],
    mx: s[8]!,
    my: s[9]!,
    nx: s[10]!,
    ny: s[11]!,
    xx: s[12]!,
    yy: s[13]!,
    xxx: s[14]!,
    yyy: s[15]!,
    xy: s[16]!,
    yz: s[17]!,
    mz: s[18]!,
    zz: s[19]!,
    zzz: s[20]!,
    xz: s[21]!,
    nz: s[22]!,
    volume: s[23]!,
    count: s[24]!,
    area: s[25]!,
  };
}
