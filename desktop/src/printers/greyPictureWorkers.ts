// The print watch's pictures are decoded and shrunk in up to `PICTURE_WORKERS` workers, so that a
// pass over many printers neither holds the page's thread nor decodes one picture after another.
// Pictures asked in one turn, or while the workers are busy, go to them in batches, one message each
// way per batch. Where no worker can be started the page's thread does the work; a worker that
// fails or takes too long fails its batch, and the next picture starts a new worker.

import { SerialWorker, WorkerFailed } from '../ui/serialWorker';
import { greyPicture, type GreyPicture } from './printWatch';

export const PICTURE_WORKERS = 4;
/** A batch not shrunk by then fails, and its worker is stopped. */
export const PICTURE_TIME_LIMIT_MS = 10_000;
/** A worker given no picture for this long ends. */
export const PICTURE_WORKER_IDLE_MS = 30_000;

export interface GreyRequest {
  id: number;
  pictures: Uint8Array[];
}

export type GreyResult = { ok: true; grey: GreyPicture } | { ok: false; message: string };

/** One result per picture of the request, in its order. */
export interface GreyAnswer {
  id: number;
  results: GreyResult[];
}

interface Asked {
  bytes: Uint8Array;
  resolve: (grey: GreyPicture) => void;
  reject: (error: unknown) => void;
}

interface Slot {
  worker: SerialWorker<GreyAnswer>;
  busy: boolean;
}

function startWorker(): Worker {
  return new Worker(new URL('../workers/greyPictureWorker.ts', import.meta.url), { type: 'module' });
}

/** A shrinking function that gathers the pictures asked into batches for the free workers. */
export function greyPictureWorkers(start: () => Worker = startWorker, onPage: (bytes: Uint8Array) => Promise<GreyPicture> = greyPicture) {
  const slots: Slot[] = Array.from({ length: PICTURE_WORKERS }, () => ({
    worker: new SerialWorker<GreyAnswer>({ start, timeoutMs: PICTURE_TIME_LIMIT_MS, idleMs: PICTURE_WORKER_IDLE_MS }),
    busy: false,
  }));
  const waiting: Asked[] = [];
  let handOutQueued = false;

  const shrinkIn = async (slot: Slot, batch: Asked[]) => {
    slot.busy = true;
    try {
      // Copies of the pictures alone move to the worker; the callers' bytes stay whole.
      const answer = await slot.worker.request((id) => {
        const pictures = batch.map(({ bytes }) => bytes.slice());
        return { message: { id, pictures } satisfies GreyRequest, transfer: pictures.map((picture) => picture.buffer) };
      });
      batch.forEach(({ resolve, reject }, at) => {
        const result = answer.results[at];
        if (result?.ok) resolve(result.grey);
        else reject(new Error(result?.message ?? 'The picture was not shrunk.'));
      });
    } catch (error) {
      const onPageInstead = error instanceof WorkerFailed && error.reason === 'start';
      for (const { bytes, resolve, reject } of batch) {
        if (onPageInstead) onPage(bytes).then(resolve, reject);
        else reject(error);
      }
    } finally {
      slot.busy = false;
      if (waiting.length > 0) queueHandOut();
    }
  };

  // Each free worker takes its share of the waiting pictures, counting the busy workers too, so that
  // pictures asked while they are busy are still spread over them as they become free.
  const handOut = () => {
    handOutQueued = false;
    const free = slots.filter((slot) => !slot.busy);
    const busy = slots.length - free.length;
    free.forEach((slot, at) => {
      if (waiting.length > 0) void shrinkIn(slot, waiting.splice(0, Math.ceil(waiting.length / (busy + free.length - at))));
    });
  };

  const queueHandOut = () => {
    if (handOutQueued) return;
    handOutQueued = true;
    queueMicrotask(handOut);
  };

  return (bytes: Uint8Array): Promise<GreyPicture> =>
    new Promise((resolve, reject) => {
      waiting.push({ bytes, resolve, reject });
      queueHandOut();
    });
}
