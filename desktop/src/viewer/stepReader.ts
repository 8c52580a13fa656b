// STEP files through the STEP engine in its own classic worker (`public/step-worker.js`): one
// file at a time, each under a three-minute limit; the worker goes after a minute of rest.

import { STEP_ENGINE_ERROR, stepEngineBase } from '../platform/stepEngine';
import { SerialWorker, WorkerFailed } from '../ui/serialWorker';

export const stepReadParams = {
  linearUnit: 'millimeter',
  linearDeflectionType: 'bounding_box_ratio',
  linearDeflection: 0.001,
  angularDeflection: 0.5,
} as const;

export const STEP_TIME_LIMIT_MS = 180_000;
export const STEP_IDLE_MS = 60_000;

export type StepFailure = 'file' | 'engine' | 'timeout';

const messages: Record<StepFailure, string> = {
  file: 'This STEP file could not be read. It may be damaged, or use parts of STEP that cannot be drawn.',
  engine: STEP_ENGINE_ERROR,
  timeout: 'This STEP file took too long to turn into a 3D shape.',
};

export class StepReadError extends Error {
  constructor(readonly reason: StepFailure) {
    super(messages[reason]);
    this.name = 'StepReadError';
  }
}

export function isStepKind(ext: string): boolean {
  return ext === 'step' || ext === 'stp';
}

export interface StepMesh {
  position: Float32Array;
  /** Three vertex numbers a triangle, or null when the positions list every triangle's corners. */
  index: Uint32Array | null;
}

export type StepAnswer =
  | { id: number; ok: true; meshes: StepMesh[] }
  | { id: number; ok: false; reason: 'engine' | 'file'; detail?: string };

/** All meshes as one triangle list; a triangle naming a vertex past its mesh's positions is left out. */
export function flattenStepMeshes(meshes: StepMesh[]): Float32Array {
  const total = meshes.reduce((sum, { position, index }) => sum + 9 * Math.floor((index ? index.length / 3 : position.length / 9)), 0);
  const out = new Float32Array(total);
  let at = 0;
  for (const { position, index } of meshes) {
    if (!index) {
      const whole = position.length - (position.length % 9);
      out.set(position.subarray(0, whole), at);
      at += whole;
      continue;
    }
    const vertices = Math.floor(position.length / 3);
    for (let i = 0; i + 3 <= index.length; i += 3) {
      const a = index[i]!, b = index[i + 1]!, c = index[i + 2]!;
      if (a >= vertices || b >= vertices || c >= vertices) continue;
      for (const vertex of [a, b, c]) {
        out[at++] = position[vertex * 3]!;
        out[at++] = position[vertex * 3 + 1]!;
        out[at++] = position[vertex * 3 + 2]!;
      }
    }
  }
  return at === total ? out : out.slice(0, at);
}

export interface StepReaderOptions {
  /** Makes the STEP worker; absent when the page cannot make workers. */
  startWorker?: () => Worker;
  engineBase?: () => string;
}

function startStepWorker(): Worker {
  return new Worker(new URL('step-worker.js', document.baseURI));
}

export class StepReader {
  private readonly worker: SerialWorker<StepAnswer>;
  private readonly engineBase: () => string;
  private readonly canStart: boolean;

  constructor(options: StepReaderOptions = {}) {
    const start = options.startWorker ?? (typeof Worker === 'undefined' ? undefined : startStepWorker);
    this.canStart = start !== undefined;
    this.engineBase = options.engineBase ?? stepEngineBase;
    this.worker = new SerialWorker<StepAnswer>({
      start: start ?? (() => { throw new Error('no workers'); }),
      timeoutMs: STEP_TIME_LIMIT_MS,
      idleMs: STEP_IDLE_MS,
    });
  }

  /** The file's triangles; the given bytes stay as they were (the worker gets a copy). */
  async read(bytes: Uint8Array): Promise<Float32Array> {
    let answer: StepAnswer;
    try {
      answer = await this.worker.request((id) => {
        if (!this.canStart) throw new StepReadError('engine');
        let engine: string;
        try {
          engine = this.engineBase();
        } catch {
          throw new StepReadError('engine');
        }
        const copy = bytes.slice();
        return { message: { id, engine, bytes: copy, params: stepReadParams }, transfer: [copy.buffer] };
      });
    } catch (error) {
      if (error instanceof WorkerFailed) throw new StepReadError(error.reason === 'timeout' ? 'timeout' : 'engine');
      throw error;
    }
    if (!answer.ok) {
      if (answer.detail) console.warn('STEP reader: ' + answer.detail);
      throw new StepReadError(answer.reason);
    }
    const triangles = flattenStepMeshes(answer.meshes);
    if (triangles.length === 0) throw new StepReadError('file');
    return triangles;
  }
}

let shared: StepReader | null = null;

export function readStepFile(bytes: Uint8Array): Promise<Float32Array> {
  shared ??= new StepReader();
  return shared.read(bytes);
}
