// One reading of a sliced file's tool paths in a worker of its own, which ends when it answers,
// fails or is cancelled. Where no worker starts, or the worker fails, the page thread does the work.

import { loadToolpath, type ToolpathRequest, type ToolpathResult } from '../printing/toolpathLoad';
import { SerialWorker, WorkerFailed } from '../ui/serialWorker';

/** As long as the largest G-code may take to parse. */
export const TOOLPATH_TIME_LIMIT_MS = 300_000;

type ToolpathAnswer = { id: number; ok: true; result: ToolpathResult } | { id: number; ok: false; message: string };

export interface ToolpathReading {
  result: Promise<ToolpathResult>;
  /** Ends the worker; the result then fails. */
  cancel: () => void;
}

function startWorker(): Worker {
  return new Worker(new URL('../workers/toolpathWorker.ts', import.meta.url), { type: 'module' });
}

/** The request is copied to the worker, so the page thread still has the bytes if the worker fails. */
export function startToolpathWorker(request: ToolpathRequest, start: () => Worker = startWorker): ToolpathReading {
  const worker = new SerialWorker<ToolpathAnswer>({ start, timeoutMs: TOOLPATH_TIME_LIMIT_MS });
  const result = worker
    .request((id) => ({ message: { id, ...request }, transfer: [] }))
    .then(
      (answer) => {
        if (!answer.ok) throw new Error(answer.message);
        return answer.result;
      },
      (error: unknown) => {
        if (error instanceof WorkerFailed && (error.reason === 'start' || error.reason === 'crash')) return loadToolpath(request);
        throw error;
      },
    )
    .finally(() => worker.stop());
  return { result, cancel: () => worker.stop() };
}
