// The page's model loader: every drawable kind of model file becomes one measured, drawable
// triangle geometry. Reading, measuring and readying run in the model worker (STEP files are read
// by the STEP worker first), so a large model never stalls the page; so do the STL repair, the
// transform and the lay-flat turn.

import { Box3, BufferAttribute, BufferGeometry, Sphere, Vector3 } from 'three';

import type { Measurements } from '../records/itemView';
import { type HeldFile, isFileAddress } from '../store/files';
import { SerialWorker } from '../ui/serialWorker';
import type { LayFlatRotation } from './layFlat';
import type { MeasuredStl } from './measurements';
import { MODEL_NO_READER, MODEL_UNREADABLE, ModelLoadError, modelBytesOf } from './modelErrors';
import { canDrawKind } from './modelKinds';
import type { ModelAnswer, ModelRequest } from './modelRequests';
import type { PreparedTriangles } from './prepareTriangles';
import type { RepairResult } from './repair';
import type { ShapeFingerprint } from './shapeFingerprint';
import { isStepKind, readStepFile, StepReadError } from './stepReader';
import { StlError } from './stl';
import type { TransformOptions } from './transform';

export { ModelLoadError } from './modelErrors';

/** As long as a STEP file may take: a model request past it stops the worker. */
export const MODEL_TIME_LIMIT_MS = 180_000;

export { canDrawKind } from './modelKinds';

export interface LoadedModel {
  /** Turned (Z up becomes Y up) and placed on the floor; positions and normals only. The caller disposes it. */
  geometry: BufferGeometry;
  /** In the file's own axes. */
  measurements: Measurements;
}

/** The bytes' buffer to move to the worker: their own when they fill it, else a copy. */
function movable(bytes: Uint8Array): Uint8Array {
  return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes : bytes.slice();
}

export function geometryOf({ positions, normals, box, sphere }: PreparedTriangles): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(positions, 3));
  geometry.setAttribute('normal', new BufferAttribute(normals, 3));
  geometry.boundingBox = new Box3(new Vector3(box[0], box[1], box[2]), new Vector3(box[3], box[4], box[5]));
  geometry.boundingSphere = new Sphere(new Vector3(sphere[0], sphere[1], sphere[2]), sphere[3]);
  return geometry;
}

export interface ModelLoaderOptions {
  startWorker: () => Worker;
  readStep: (bytes: Uint8Array) => Promise<Float32Array>;
}

export class ModelLoader {
  private readonly worker: SerialWorker<ModelAnswer>;

  constructor(private readonly options: ModelLoaderOptions) {
    this.worker = new SerialWorker<ModelAnswer>({ start: options.startWorker, timeoutMs: MODEL_TIME_LIMIT_MS });
  }

  /**
   * Moves the given bytes to the worker (they are unusable afterwards), except a STEP file's; bytes
   * given as their address are fetched by the worker, so they never fill the page's heap.
   */
  async load(file: HeldFile, ext: string): Promise<LoadedModel> {
    const kind = ext.toLowerCase();
    let answer: ModelAnswer;
    try {
      if (isStepKind(kind)) {
        const positions = await this.readStep(await modelBytesOf(file));
        answer = await this.send((id) => ({ id, kind: 'prepare', positions }), [positions.buffer as ArrayBuffer]);
      } else {
        if (!canDrawKind(kind)) throw new ModelLoadError(MODEL_NO_READER);
        const moved = isFileAddress(file) ? file : movable(file);
        answer = await this.send((id) => ({ id, kind: 'draw', bytes: moved, ext: kind }), isFileAddress(moved) ? [] : [moved.buffer as ArrayBuffer]);
      }
    } catch (error) {
      throw error instanceof ModelLoadError ? error : new ModelLoadError(MODEL_UNREADABLE);
    }
    if (!answer.ok) throw new ModelLoadError(answer.failure.modelLoad ? answer.failure.message : MODEL_UNREADABLE);
    if (!('prepared' in answer)) throw new ModelLoadError(MODEL_UNREADABLE);
    return { geometry: geometryOf(answer.prepared), measurements: answer.prepared.measurements };
  }

  /** The file's triangles as its reader gives them; the reader's errors come through with their texts. */
  async positions(bytes: Uint8Array, ext: string): Promise<Float32Array> {
    const kind = ext.toLowerCase();
    if (isStepKind(kind)) return this.readStep(bytes);
    const moved = movable(bytes);
    let answer: ModelAnswer;
    try {
      answer = await this.send((id) => ({ id, kind: 'positions', bytes: moved, ext: kind }), [moved.buffer as ArrayBuffer]);
    } catch {
      throw new ModelLoadError(MODEL_UNREADABLE);
    }
    if (!answer.ok) throw answer.failure.modelLoad ? new ModelLoadError(answer.failure.message) : new Error(answer.failure.message);
    if (!('positions' in answer)) throw new ModelLoadError(MODEL_UNREADABLE);
    return answer.positions;
  }

  /**
   * The file's shape fingerprint, none when its reader fails or it has no usable triangle; the
   * given bytes are moved. Fails only when the worker does (a `WorkerFailed`), which says nothing
   * about the file.
   */
  async fingerprint(bytes: Uint8Array, ext: string): Promise<ShapeFingerprint | null> {
    const moved = movable(bytes);
    const answer = await this.send((id) => ({ id, kind: 'fingerprint', bytes: moved, ext: ext.toLowerCase() }), [moved.buffer as ArrayBuffer]);
    return answer.ok && 'fingerprint' in answer ? answer.fingerprint : null;
  }

  /** The STL codec's triangles of the file; the given bytes are moved. */
  async stlTriangles(bytes: Uint8Array): Promise<Float32Array> {
    const moved = movable(bytes);
    const answer = await this.stlWork((id) => ({ id, kind: 'stlTriangles', bytes: moved }), [moved.buffer as ArrayBuffer]);
    return (answer as { positions: Float32Array }).positions;
  }

  /** The repair, with the repaired file measured in the worker. */
  async repair(bytes: Uint8Array): Promise<RepairResult & MeasuredStl> {
    const moved = movable(bytes);
    const answer = await this.stlWork((id) => ({ id, kind: 'repair', bytes: moved }), [moved.buffer as ArrayBuffer]);
    return (answer as { repair: RepairResult & MeasuredStl }).repair;
  }

  /** The transformed file, measured in the worker. */
  async transform(bytes: Uint8Array, options: TransformOptions): Promise<MeasuredStl> {
    const moved = movable(bytes);
    const answer = await this.stlWork((id) => ({ id, kind: 'transform', bytes: moved, options: { ...options } }), [moved.buffer as ArrayBuffer]);
    return (answer as { stl: MeasuredStl }).stl;
  }

  /** Sends a copy: the caller keeps its triangle list. */
  async layFlat(list: Float32Array): Promise<LayFlatRotation> {
    const positions = list.slice();
    const answer = await this.stlWork((id) => ({ id, kind: 'layFlat', positions }), [positions.buffer]);
    return (answer as { rotation: LayFlatRotation }).rotation;
  }

  /** An `StlError` keeps its sentence; any other failure has no message, so callers show their own. */
  private async stlWork(request: (id: number) => ModelRequest, transfer: ArrayBuffer[]): Promise<ModelAnswer> {
    let answer: ModelAnswer;
    try {
      answer = await this.send(request, transfer);
    } catch {
      throw new Error('');
    }
    if (answer.ok) return answer;
    throw answer.failure.stl ? new StlError(answer.failure.message) : new Error('');
  }

  private async readStep(bytes: Uint8Array): Promise<Float32Array> {
    try {
      return await this.options.readStep(bytes);
    } catch (error) {
      throw error instanceof StepReadError ? new ModelLoadError(error.message) : error;
    }
  }

  private send(request: (id: number) => ModelRequest, transfer: ArrayBuffer[]): Promise<ModelAnswer> {
    return this.worker.request((id) => ({ message: request(id), transfer }));
  }
}

function startModelWorker(): Worker {
  return new Worker(new URL('../workers/modelWorker.ts', import.meta.url), { type: 'module' });
}

let shared: ModelLoader | null = null;

function sharedLoader(): ModelLoader {
  shared ??= new ModelLoader({ startWorker: startModelWorker, readStep: readStepFile });
  return shared;
}

/** One drawable, measured geometry of the file; fails with a `ModelLoadError` whose sentence is shown as it is. */
export function loadModelGeometry(file: HeldFile, ext: string): Promise<LoadedModel> {
  return sharedLoader().load(file, ext);
}

/** The work on STL files that the repair and transform views hand to the model worker; each moves the bytes it is given. */
export const stlWork = {
  triangles: (bytes: Uint8Array) => sharedLoader().stlTriangles(bytes),
  repair: (bytes: Uint8Array) => sharedLoader().repair(bytes),
  transform: (bytes: Uint8Array, options: TransformOptions) => sharedLoader().transform(bytes, options),
  layFlat: (list: Float32Array) => sharedLoader().layFlat(list),
};

/** The shape fingerprint of a mesh file (not STEP), read in the model worker. */
export function readShapeFingerprint(bytes: Uint8Array, ext: string): Promise<ShapeFingerprint | null> {
  return sharedLoader().fingerprint(bytes, ext);
}

/** The file's triangle list in its own coordinates: not turned, centred or checked. */
export function readModelPositions(bytes: Uint8Array, ext: string): Promise<Float32Array> {
  return sharedLoader().positions(bytes, ext);
}
