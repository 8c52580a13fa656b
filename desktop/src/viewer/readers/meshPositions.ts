// Triangle lists out of the scene library's geometries and object trees.

import type { BufferAttribute, BufferGeometry, InterleavedBufferAttribute, Matrix4, Mesh, Object3D } from 'three';

/** Corners a geometry draws: its index's length, else its position count. */
function cornerCount(geometry: BufferGeometry): number {
  return geometry.index ? geometry.index.count : geometry.getAttribute('position').count;
}

/**
 * Writes the geometry's corners, expanded through its index and moved by `matrix` (none: as they
 * are), into `out` from `offset`; an index past the positions gives a corner of NaN.
 */
function writeCorners(geometry: BufferGeometry, matrix: Matrix4 | null, out: Float32Array, offset: number): number {
  const position: BufferAttribute | InterleavedBufferAttribute = geometry.getAttribute('position');
  const index = geometry.index;
  const count = cornerCount(geometry);
  const m = matrix?.elements;
  for (let corner = 0, at = offset; corner < count; corner += 1, at += 3) {
    const vertex = index ? index.getX(corner) : corner;
    let x = NaN, y = NaN, z = NaN;
    if (vertex < position.count) {
      x = position.getX(vertex);
      y = position.getY(vertex);
      z = position.getZ(vertex);
    }
    if (m) {
      out[at] = m[0] * x + m[4] * y + m[8] * z + m[12];
      out[at + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
      out[at + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    } else {
      out[at] = x;
      out[at + 1] = y;
      out[at + 2] = z;
    }
  }
  return offset + count * 3;
}

/** A plain position array that already lists every corner, so it can be used in place. */
function ownCorners(geometry: BufferGeometry): Float32Array | null {
  const position = geometry.getAttribute('position') as BufferAttribute;
  const plain = !geometry.index && !('isInterleavedBufferAttribute' in position) && position.itemSize === 3 && !position.normalized;
  return plain && position.array instanceof Float32Array && position.array.length === position.count * 3 ? position.array : null;
}

/** One geometry's corners as a triangle list; a plain non-indexed array is answered as it is. */
export function geometryPositions(geometry: BufferGeometry): Float32Array {
  if (!geometry.getAttribute('position')) return new Float32Array(0);
  const own = ownCorners(geometry);
  if (own) return own;
  const out = new Float32Array(cornerCount(geometry) * 3);
  writeCorners(geometry, null, out, 0);
  return out;
}

/**
 * Joins, in tree order, the corners of every mesh with positions (not lines or points), each
 * moved by its world matrix, into one triangle list.
 */
export function mergeMeshPositions(root: Object3D): Float32Array {
  root.updateMatrixWorld(true);
  const meshes: Mesh[] = [];
  root.traverse((node) => {
    const mesh = node as Mesh;
    if (mesh.isMesh && mesh.geometry?.getAttribute('position')) meshes.push(mesh);
  });
  const only = meshes.length === 1 ? meshes[0]! : null;
  if (only && isIdentity(only.matrixWorld)) return geometryPositions(only.geometry);
  const out = new Float32Array(meshes.reduce((sum, mesh) => sum + cornerCount(mesh.geometry) * 3, 0));
  let offset = 0;
  for (const mesh of meshes) offset = writeCorners(mesh.geometry, isIdentity(mesh.matrixWorld) ? null : mesh.matrixWorld, out, offset);
  return out;
}

function isIdentity(matrix: Matrix4): boolean {
  return matrix.elements.every((value, i) => value === (i % 5 === 0 ? 1 : 0));
}
