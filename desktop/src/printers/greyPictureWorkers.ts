// The print watch's pictures are decoded and shrunk in up to `PICTURE_WORKERS` workers, so that a
// pass over many printers neither holds the page's thread nor decodes one picture after another.
// Where no worker can be started the page's thread does the work; a worker that fails or takes too
// long fails its picture, and the next picture starts a new worker.

import { SerialWorker, WorkerFailed } from '../ui/serialWorker';
import { greyPicture, type GreyPicture } from './printWatch';

export const PICTURE_WORKERS = 4;
/** A picture not shrunk by then fails, and its worker is stopped. */
export const PICTURE_TIME_LIMIT_MS = 10_000;
/** A worker given no picture for this long ends. */
export const PICTURE_WORKER_IDLE_MS = 30_000;

export interface GreyRequest {
  id: number;
  bytes: Uint8Array;
}

export type GreyAnswer = { id: number; ok: true; grey: GreyPicture } | { id: number; ok: false; message: string };

function startWorker(): Worker {
  return new Worker(new URL('../workers/greyPictureWorker.ts', import.meta.url), { type: 'module' });
}

/** A shrinking function that hands each picture to the worker with the fewest pictures waiting. */
export function greyPictureWorkers(start: () => Worker = startWorker, onPage: (bytes: Uint8Array) => Promise<GreyPicture> = greyPicture) {
  const slots = Array.from({ length: PICTURE_WORKERS }, () => ({
    worker: new SerialWorker<GreyAnswer>({ start, timeoutMs: PICTURE_TIME_LIMIT_MS, idleMs: PICTURE_WORKER_IDLE_MS }),
    waiting: 0,
  }));
  return async (bytes: Uint8Array): Promise<GreyPicture> => {
    const slot = slots.reduce((fewest, each) => (each.waiting < fewest.waiting ? each : fewest));
    slot.waiting += 1;
    try {
      // A copy of the picture alone moves to the worker; the caller's bytes stay whole.
      const answer = await slot.worker.request((id) => {
        const copy = bytes.slice();
        return { message: { id, bytes: copy } satisfies GreyRequest, transfer: [copy.buffer] };
      });
      if (!answer.ok) throw new Error(answer.message);
      return answer.grey;
    } catch (error) {
      if (error instanceof WorkerFailed && error.reason === 'start') return onPage(bytes);
      throw error;
    } finally {
      slot.waiting -= 1;
    }
  };
}
