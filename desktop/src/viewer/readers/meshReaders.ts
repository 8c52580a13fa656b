// STL, PLY and OBJ through the scene library's loaders, which are fetched on first use.

import { MODEL_NO_SHAPE, MODEL_UNREADABLE, ModelLoadError } from '../modelErrors';
import { binaryStlSize, readStlTriangles } from '../stl';
import { geometryPositions, mergeMeshPositions } from './meshPositions';

/** A reader's triangle list, and an array of the same length the caller may write over. */
export interface ReadPositions {
  positions: Float32Array;
  spare?: Float32Array;
}

/** The file's bytes as an ArrayBuffer of exactly that length (the loaders take whole buffers). */
function ownBuffer(bytes: Uint8Array): ArrayBuffer {
  const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength && bytes.buffer instanceof ArrayBuffer;
  return whole ? bytes.buffer : bytes.slice().buffer;
}

/** Where the STL loader reads a file as binary: its length matches its count, or no "solid" near the start. */
function loaderReadsBinary(bytes: Uint8Array): boolean {
  if (bytes.length >= 84 && bytes.length === binaryStlSize(new DataView(bytes.buffer, bytes.byteOffset).getUint32(80, true))) return true;
  const solid = [0x73, 0x6f, 0x6c, 0x69, 0x64];
  for (let offset = 0; offset < 5; offset += 1) if (solid.every((byte, i) => bytes[offset + i] === byte)) return false;
  return true;
}

export async function readStl(bytes: Uint8Array): Promise<ReadPositions> {
  if (loaderReadsBinary(bytes)) {
    if (bytes.length < 84) throw new ModelLoadError(MODEL_UNREADABLE);
    const count = new DataView(bytes.buffer, bytes.byteOffset).getUint32(80, true);
    if (bytes.length < binaryStlSize(count)) throw new ModelLoadError(MODEL_UNREADABLE);
    // The STL codec reads the corners alone, where the loader also writes every normal three times.
    return { positions: readStlTriangles(bytes) };
  }
  const { STLLoader } = await import('three/examples/jsm/loaders/STLLoader.js');
  const geometry = new STLLoader().parse(ownBuffer(bytes));
  const normal = geometry.getAttribute('normal');
  const positions = geometryPositions(geometry);
  const spare = normal?.array instanceof Float32Array && normal.array.length === positions.length ? normal.array : undefined;
  return { positions, spare };
}

export async function readPly(bytes: Uint8Array): Promise<ReadPositions> {
  const { PLYLoader } = await import('three/examples/jsm/loaders/PLYLoader.js');
  const geometry = new PLYLoader().parse(ownBuffer(bytes));
  // Without faces the file is a cloud of points, not a shape.
  if (!geometry.index) throw new ModelLoadError(MODEL_NO_SHAPE);
  return { positions: geometryPositions(geometry) };
}

export async function readObj(bytes: Uint8Array): Promise<ReadPositions> {
  const { OBJLoader } = await import('three/examples/jsm/loaders/OBJLoader.js');
  return { positions: mergeMeshPositions(new OBJLoader().parse(new TextDecoder().decode(bytes))) };
}
