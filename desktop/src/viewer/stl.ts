// The STL codec: text or binary STL into a triangle list, a triangle list into binary STL.

export class StlError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'StlError';
  }
}

export const STL_TOO_SHORT = 'This STL file is too short to hold a shape.';
export const STL_ENDS_EARLY = 'This STL file ends early. It may be damaged or incomplete.';

const HEADER = 80;
const RECORD = 50;

function beginsWithSolid(bytes: Uint8Array): boolean {
  return bytes.length >= 5 && bytes[0] === 0x73 && bytes[1] === 0x6f && bytes[2] === 0x6c && bytes[3] === 0x69 && bytes[4] === 0x64;
}

function declaredCount(bytes: Uint8Array): number {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(HEADER, true);
}

/** The size of a binary STL of that many triangles (exact: at most about 2.1e11). */
export function binaryStlSize(count: number): number {
  return HEADER + 4 + RECORD * count;
}

/** A file that begins with "solid" is text, unless its length is exactly what its count declares. */
export function isAsciiStl(bytes: Uint8Array): boolean {
  if (bytes.length < HEADER + 4) return beginsWithSolid(bytes);
  return beginsWithSolid(bytes) && bytes.length !== binaryStlSize(declaredCount(bytes));
}

const NAN_WORD = /^[+-]?nan$/i;

function readTextCorners(bytes: Uint8Array): Float32Array {
  const corners: number[] = [];
  for (const line of new TextDecoder().decode(bytes).split(/[\r\n]+/)) {
    const parts = line.trim().split(/[ \t]+/);
    if (parts.length !== 4 || parts[0] !== 'vertex') continue;
    const x = Number(parts[1]), y = Number(parts[2]), z = Number(parts[3]);
    const readable = (value: number, part: string) => !Number.isNaN(value) || NAN_WORD.test(part);
    if (readable(x, parts[1]!) && readable(y, parts[2]!) && readable(z, parts[3]!)) corners.push(x, y, z);
  }
  return Float32Array.from(corners.slice(0, corners.length - (corners.length % 9)));
}

function readBinaryCorners(bytes: Uint8Array): Float32Array {
  if (bytes.length < HEADER + 4) throw new StlError(STL_TOO_SHORT);
  const count = declaredCount(bytes);
  if (bytes.length < binaryStlSize(count)) throw new StlError(STL_ENDS_EARLY);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const list = new Float32Array(count * 9);
  for (let t = 0, at = HEADER + 4 + 12, i = 0; t < count; t += 1, at += RECORD) {
    for (let k = 0; k < 36; k += 4) list[i++] = view.getFloat32(at + k, true);
  }
  return list;
}

/** The file's triangles as 32-bit floats; fails with an `StlError` on a binary file cut short. */
export function readStlTriangles(bytes: Uint8Array): Float32Array {
  return isAsciiStl(bytes) ? readTextCorners(bytes) : readBinaryCorners(bytes);
}

/** A binary STL of the list's whole triangles, with normals worked out from the corner order. */
export function writeBinaryStl(list: ArrayLike<number>, header?: Uint8Array): Uint8Array {
  const count = Math.floor(list.length / 9);
  const bytes = new Uint8Array(binaryStlSize(count));
  if (header) bytes.set(header.subarray(0, HEADER));
  const view = new DataView(bytes.buffer);
  view.setUint32(HEADER, count, true);
  for (let t = 0, at = HEADER + 4, i = 0; t < count; t += 1, at += RECORD, i += 9) {
    const ax = list[i]!, ay = list[i + 1]!, az = list[i + 2]!;
    const ux = list[i + 3]! - ax, uy = list[i + 4]! - ay, uz = list[i + 5]! - az;
    const vx = list[i + 6]! - ax, vy = list[i + 7]! - ay, vz = list[i + 8]! - az;
    let nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0) {
      nx /= length;
      ny /= length;
      nz /= length;
    } else {
      nx = ny = nz = 0;
    }
    view.setFloat32(at, nx, true);
    view.setFloat32(at + 4, ny, true);
    view.setFloat32(at + 8, nz, true);
    for (let k = 0; k < 9; k += 1) view.setFloat32(at + 12 + 4 * k, list[i + k]!, true);
  }
  return bytes;
}

/** A binary source's own header, else the text in UTF-8, cut at 80 bytes and padded with zeros. */
export function stlHeaderFor(source: Uint8Array, text: string): Uint8Array {
  if (source.length >= HEADER + 4 && !isAsciiStl(source)) return source.slice(0, HEADER);
  const header = new Uint8Array(HEADER);
  header.set(new TextEncoder().encode(text).subarray(0, HEADER));
  return header;
}
