// Mesh repair: drops broken triangles and joins corners that sit in the same 0.001 mm cell.

import { readStlTriangles, writeBinaryStl } from './stl';

export const weldStep = 0.001;

export interface RepairResult {
  bytes: Uint8Array;
  originalTriangles: number;
  repairedTriangles: number;
  issuesFixed: number;
}

/** Halves toward plus infinity; -0 and 0 share a cell. */
function cellKey(x: number, y: number, z: number): string {
  return `${Math.round(x / weldStep) + 0},${Math.round(y / weldStep) + 0},${Math.round(z / weldStep) + 0}`;
}

export function repairStl(bytes: Uint8Array): RepairResult {
  const list = readStlTriangles(bytes);
  const originalTriangles = Math.floor(list.length / 9);
  const cells = new Map<string, number>();
  const representatives: number[] = [];
  const representativeOf = (x: number, y: number, z: number): number => {
    const key = cellKey(x, y, z);
    let index = cells.get(key);
    if (index === undefined) {
      index = representatives.length / 3;
      cells.set(key, index);
      representatives.push(x, y, z);
    }
    return index;
  };
  const kept = new Float32Array(originalTriangles * 9);
  let written = 0;
  for (let i = 0; i < originalTriangles * 9; i += 9) {
    const ax = list[i]!, ay = list[i + 1]!, az = list[i + 2]!;
    const bx = list[i + 3]!, by = list[i + 4]!, bz = list[i + 5]!;
    const cx = list[i + 6]!, cy = list[i + 7]!, cz = list[i + 8]!;
    if (!list.subarray(i, i + 9).every(Number.isFinite)) continue;
    const ux = bx - ax, uy = by - ay, uz = bz - az;
    const vx = cx - ax, vy = cy - ay, vz = cz - az;
    const nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (nx * nx + ny * ny + nz * nz < 1e-20) continue;
    const a = representativeOf(ax, ay, az), b = representativeOf(bx, by, bz), c = representativeOf(cx, cy, cz);
    if (a === b || b === c || a === c) continue;
    for (const index of [a, b, c]) {
      for (let axis = 0; axis < 3; axis += 1) kept[written++] = representatives[index * 3 + axis]!;
    }
  }
  const repairedTriangles = written / 9;
  return {
    bytes: writeBinaryStl(kept.subarray(0, written)),
    originalTriangles,
    repairedTriangles,
    issuesFixed: originalTriangles - repairedTriangles,
  };
}
