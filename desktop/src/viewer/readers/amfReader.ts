// AMF, also packed in a ZIP: objects and the volumes of their meshes in file order, scaled by the
// document's unit. Constellations are not placed.

import { looksLikeZip } from '../../platform/zipMembers';
import { MODEL_NO_AMF_IN_ZIP, ModelLoadError } from '../modelErrors';
import { openZip, readPart } from './zipParts';
import { attribute, localName, parseXml } from './xmlEvents';

const UNIT_SCALES: Record<string, number> = { millimeter: 1, inch: 25.4, feet: 304.8, meter: 1000, micron: 0.001 };

class Unreadable extends Error {}

/** A ZIP's first member, in directory order, whose name ends in ".amf" in any letter case. */
async function unpackedAmf(bytes: Uint8Array): Promise<Uint8Array> {
  const zip = await openZip(bytes);
  const member = zip.members.find((candidate) => candidate.name.toLowerCase().endsWith('.amf'));
  if (!member) throw new ModelLoadError(MODEL_NO_AMF_IN_ZIP);
  return readPart(zip, member);
}

interface Mesh {
  vertices: number[];
  volumes: number[][];
}

function parseAmf(bytes: Uint8Array): { meshes: Mesh[]; scale: number } {
  const meshes: Mesh[] = [];
  const path: string[] = [];
  let scale = 1;
  let mesh: Mesh | null = null;
  let volume: number[] | null = null;
  // The first x, y, z of a vertex's coordinates, and the first v1, v2, v3 of a triangle.
  let values: Record<string, string> = {};
  let collecting: string | null = null;
  let text = '';
  const within = (...names: string[]) => names.every((name, i) => path[i] === name);
  parseXml(
    bytes,
    {
      open(tag) {
        const name = localName(tag);
        const depth = path.push(path.length === 0 ? name.toLowerCase() : name);
        if (depth === 1) {
          if (path[0] !== 'amf') throw new Unreadable('not an AMF document');
          scale = UNIT_SCALES[(attribute(tag, 'unit') ?? 'millimeter').toLowerCase()] ?? 1;
        } else if (depth === 3 && within('amf', 'object', 'mesh')) {
          mesh = { vertices: [], volumes: [] };
        } else if (depth === 4 && within('amf', 'object', 'mesh', 'volume')) {
          volume = [];
        } else if (depth === 5 && (within('amf', 'object', 'mesh', 'vertices', 'vertex') || within('amf', 'object', 'mesh', 'volume', 'triangle'))) {
          values = {};
        } else if (collecting === null && depth >= 6 && isValueName(name) && !(name in values) && valueBelongs(path, name)) {
          collecting = name;
          text = '';
        }
      },
      text(piece) {
        if (collecting !== null) text += piece;
      },
      close() {
        const depth = path.length;
        const name = path[depth - 1]!;
        if (collecting !== null && name === collecting && path.lastIndexOf(collecting) === depth - 1) {
          values[collecting] = text;
          collecting = null;
        }
        if (depth === 5 && mesh && within('amf', 'object', 'mesh', 'vertices', 'vertex')) {
          mesh.vertices.push(...['x', 'y', 'z'].map((axis) => coordinate(values[axis])));
        } else if (depth === 5 && volume && within('amf', 'object', 'mesh', 'volume', 'triangle')) {
          volume.push(...['v1', 'v2', 'v3'].map((corner) => coordinate(values[corner])));
        } else if (depth === 4 && volume && within('amf', 'object', 'mesh', 'volume')) {
          mesh!.volumes.push(volume);
          volume = null;
        } else if (depth === 3 && mesh && within('amf', 'object', 'mesh')) {
          meshes.push(mesh);
          mesh = null;
        }
        path.pop();
      },
    },
    false,
  );
  return { meshes, scale };
}

function isValueName(name: string): boolean {
  return name === 'x' || name === 'y' || name === 'z' || name === 'v1' || name === 'v2' || name === 'v3';
}

/** Coordinates sit below a vertex's `coordinates`, corner numbers below a triangle. */
function valueBelongs(path: string[], name: string): boolean {
  return name.startsWith('v') ? path[4] === 'triangle' : path[4] === 'vertex' && path[5] === 'coordinates';
}

function coordinate(text: string | undefined): number {
  if (text === undefined) throw new Unreadable('a vertex or triangle lacks a number');
  return Number(text);
}

export async function readAmf(bytes: Uint8Array): Promise<Float32Array> {
  const { meshes, scale } = parseAmf(looksLikeZip(bytes) ? await unpackedAmf(bytes) : bytes);
  const total = meshes.reduce((sum, mesh) => sum + mesh.volumes.reduce((inner, volume) => inner + Math.floor(volume.length / 3) * 9, 0), 0);
  const out = new Float32Array(total);
  let at = 0;
  for (const { vertices: numbers, volumes } of meshes) {
    const vertices = Float32Array.from(numbers);
    const vertexCount = vertices.length / 3;
    for (const volume of volumes) {
      const corners = Uint32Array.from(volume);
      for (let i = 0; i + 3 <= corners.length; i += 3) {
        for (let k = 0; k < 3; k += 1) {
          const vertex = corners[i + k]!;
          for (let axis = 0; axis < 3; axis += 1, at += 1) out[at] = vertex < vertexCount ? vertices[vertex * 3 + axis]! * scale : NaN;
        }
      }
    }
  }
  return out;
}
