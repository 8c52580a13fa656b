// What the model worker does with each request: read a model file into a triangle list or into its
// shape fingerprint, ready a triangle list for drawing, and repair, transform or lay flat an STL.
// Called directly by tests; `modelWorker.ts` wires it to messages.

import type { HeldFile } from '../store/files';
import { layFlatRotation, type LayFlatRotation } from '../viewer/layFlat';
import { measureTriangles, type MeasuredStl } from '../viewer/measurements';
import { asModelLoadError, ModelLoadError, modelBytesOf } from '../viewer/modelErrors';
import { parseModelFile } from '../viewer/parseModelFile';
import { prepareTriangles, type PreparedTriangles } from '../viewer/prepareTriangles';
import { repairStl, type RepairResult } from '../viewer/repair';
import { shapeFingerprint, type ShapeFingerprint } from '../viewer/shapeFingerprint';
import { readStlTriangles, StlError } from '../viewer/stl';
import { transformStl, type TransformOptions } from '../viewer/transform';

export type ModelRequest =
  /** Read and ready for drawing; the bytes are fetched here when they come as their address. */
  | { id: number; kind: 'draw'; bytes: HeldFile; ext: string }
  /** Read only: the file's triangles as its reader gives them. */
  | { id: number; kind: 'positions'; bytes: Uint8Array; ext: string }
  /** Read and reduce to the shape's fingerprint; only the fingerprint crosses back. */
  | { id: number; kind: 'fingerprint'; bytes: Uint8Array; ext: string }
  /** Ready triangles read elsewhere (a STEP file) for drawing. */
  | { id: number; kind: 'prepare'; positions: Float32Array }
  /** An STL's triangles as the STL codec reads them. */
  | { id: number; kind: 'stlTriangles'; bytes: Uint8Array }
  | { id: number; kind: 'repair'; bytes: Uint8Array }
  | { id: number; kind: 'transform'; bytes: Uint8Array; options: TransformOptions }
  | { id: number; kind: 'layFlat'; positions: Float32Array };

export interface ModelFailure {
  /** A `ModelLoadError`'s sentence is shown as it is; any other message is the reader's own. */
  modelLoad: boolean;
  /** An `StlError`'s sentence, shown as it is. */
  stl?: boolean;
  message: string;
}

export type ModelAnswer =
  | { id: number; ok: true; prepared: PreparedTriangles }
  | { id: number; ok: true; positions: Float32Array }
  | { id: number; ok: true; fingerprint: ShapeFingerprint | null }
  | { id: number; ok: true; repair: RepairResult & MeasuredStl }
  | { id: number; ok: true; stl: MeasuredStl }
  | { id: number; ok: true; rotation: LayFlatRotation }
  | { id: number; ok: false; failure: ModelFailure };

function failureOf(error: unknown): ModelFailure {
  if (error instanceof ModelLoadError) return { modelLoad: true, message: error.message };
  if (error instanceof StlError) return { modelLoad: false, stl: true, message: error.message };
  return { modelLoad: false, message: error instanceof Error ? error.message : String(error) };
}

/** The bytes with their measurements, taken here so that a large STL never stalls the page. */
function measured(bytes: Uint8Array): MeasuredStl {
  return { bytes, measurements: measureTriangles(readStlTriangles(bytes)) };
}

/**
 * The normals may go over the file's bytes once they are read: the request's bytes are the
 * worker's own, and memory already mapped is written faster than a new array.
 */
function spareIn(bytes: Uint8Array, positions: Float32Array): Float32Array | undefined {
  const buffer = bytes.buffer;
  if (!(buffer instanceof ArrayBuffer) || buffer === positions.buffer || buffer.byteLength < positions.byteLength) return undefined;
  return new Float32Array(buffer, 0, positions.length);
}

async function answer(request: ModelRequest): Promise<{ answer: ModelAnswer; transfer: ArrayBuffer[] }> {
  const { id } = request;
  switch (request.kind) {
    case 'stlTriangles': {
      const positions = readStlTriangles(request.bytes);
      return { answer: { id, ok: true, positions }, transfer: [positions.buffer as ArrayBuffer] };
    }
    case 'repair': {
      const result = repairStl(request.bytes);
      const repair = { ...result, ...measured(result.bytes) };
      return { answer: { id, ok: true, repair }, transfer: [repair.bytes.buffer as ArrayBuffer] };
    }
    case 'transform': {
      const stl = measured(transformStl(request.bytes, request.options));
      return { answer: { id, ok: true, stl }, transfer: [stl.bytes.buffer as ArrayBuffer] };
    }
    case 'layFlat':
      return { answer: { id, ok: true, rotation: layFlatRotation(request.positions) }, transfer: [] };
  }
  if (request.kind === 'positions') {
    const { positions } = await parseModelFile(request.bytes, request.ext);
    return { answer: { id, ok: true, positions }, transfer: [positions.buffer as ArrayBuffer] };
  }
  if (request.kind === 'fingerprint') {
    const { positions } = await parseModelFile(request.bytes, request.ext);
    return { answer: { id, ok: true, fingerprint: shapeFingerprint(positions) }, transfer: [] };
  }
  try {
    if (request.kind === 'prepare') return readied(id, request.positions);
    // Fetched here, so that a large file's buffer lives in this worker's heap.
    const bytes = await modelBytesOf(request.bytes);
    const read = await parseModelFile(bytes, request.ext);
    return readied(id, read.positions, read.spare ?? spareIn(bytes, read.positions));
  } catch (error) {
    throw asModelLoadError(error);
  }
}

function readied(id: number, positions: Float32Array, spare?: Float32Array): { answer: ModelAnswer; transfer: ArrayBuffer[] } {
  const prepared = prepareTriangles(positions, spare);
  const transfer = [prepared.positions.buffer as ArrayBuffer];
  if (prepared.normals.buffer !== prepared.positions.buffer) transfer.push(prepared.normals.buffer as ArrayBuffer);
  return { answer: { id, ok: true, prepared }, transfer };
}

/** The answer to one request, with the buffers to move back; a failure is an answer too. */
export async function handleModelRequest(request: ModelRequest): Promise<{ answer: ModelAnswer; transfer: ArrayBuffer[] }> {
  try {
    return await answer(request);
  } catch (error) {
    return { answer: { id: request.id, ok: false, failure: failureOf(error) }, transfer: [] };
  }
}
