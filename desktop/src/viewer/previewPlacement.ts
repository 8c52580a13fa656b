// Where a pending transform puts the drawn model: the file-axes matrix expressed in the view's
// axes, then moved so the turned model stands centred on the bed. Only the mesh's matrix changes.

import { type BufferGeometry, Matrix4 } from 'three';

import { roundMillis } from './measurements';
import type { ModelSize } from '../printRecords/printerProfiles';
import type { Matrix3 } from './transform';

/** File axes (Z up) to view axes (Y up), and back: exact quarter turns about X. */
const FILE_TO_VIEW = new Matrix4().set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
const VIEW_TO_FILE = new Matrix4().set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);

export interface PreviewPlacement {
  matrix: Matrix4;
  /** Width, depth and height in the file's axes, to 0.001; null when no corner is finite. */
  size: ModelSize | null;
}

/** The box over the transformed corners whose three coordinates are finite: min x, y, z, max x, y, z. */
function finiteTransformedBox(geometry: BufferGeometry, m: Matrix4): number[] | null {
  const e = m.elements;
  const positions = geometry.getAttribute('position')?.array ?? [];
  let minX = Infinity, minY = Infinity, minZ = Infinity, maxX = -Infinity, maxY = -Infinity, maxZ = -Infinity;
  for (let i = 0; i + 3 <= positions.length; i += 3) {
    const x = positions[i]!, y = positions[i + 1]!, z = positions[i + 2]!;
    if (x * 0 + y * 0 + z * 0 !== 0) continue;
    const tx = e[0] * x + e[4] * y + e[8] * z;
    const ty = e[1] * x + e[5] * y + e[9] * z;
    const tz = e[2] * x + e[6] * y + e[10] * z;
    if (tx < minX) minX = tx;
    if (tx > maxX) maxX = tx;
    if (ty < minY) minY = ty;
    if (ty > maxY) maxY = ty;
    if (tz < minZ) minZ = tz;
    if (tz > maxZ) maxZ = tz;
  }
  return minX === Infinity ? null : [minX, minY, minZ, maxX, maxY, maxZ];
}

/** The mesh matrix and previewed size for a preview matrix (nine numbers, row by row, file axes). */
export function previewPlacement(geometry: BufferGeometry, preview: Matrix3): PreviewPlacement {
  const [a, b, c, d, e, f, g, h, i] = preview;
  const inFile = new Matrix4().set(a, b, c, 0, d, e, f, 0, g, h, i, 0, 0, 0, 0, 1);
  const matrix = FILE_TO_VIEW.clone().multiply(inFile).multiply(VIEW_TO_FILE);
  const box = finiteTransformedBox(geometry, matrix);
  if (!box) return { matrix, size: null };
  const [minX, minY, minZ, maxX, maxY, maxZ] = box as [number, number, number, number, number, number];
  matrix.premultiply(new Matrix4().makeTranslation(-(minX + maxX) / 2, -minY, -(minZ + maxZ) / 2));
  return { matrix, size: [roundMillis(maxX - minX), roundMillis(maxZ - minZ), roundMillis(maxY - minY)] };
}
