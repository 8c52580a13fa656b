// A stand-in for a page worker: records what it is sent and answers when the test says so, or
// runs the model or tool-path worker's own work in the test's thread.

import { loadToolpath, toolpathTransfer, type ToolpathRequest } from '../../printing/toolpathLoad';
import { handleModelRequest, type ModelRequest } from '../modelRequests';

export class FakeWorker extends EventTarget {
  readonly sent: { message: unknown; transfer: Transferable[] }[] = [];
  terminated = false;
  /** Called with each message as it is posted. */
  onPost: ((message: unknown, worker: FakeWorker) => void | Promise<void>) | null = null;

  postMessage(message: unknown, transfer: Transferable[] = []): void {
    this.sent.push({ message, transfer });
    // A handler that fails ends as a real worker's uncaught failure does: with an error event.
    Promise.resolve(this.onPost?.(message, this)).catch(() => this.fail());
  }

  terminate(): void {
    this.terminated = true;
  }

  answer(data: unknown): void {
    if (!this.terminated) this.dispatchEvent(new MessageEvent('message', { data }));
  }

  /** An error of the worker itself; answers whether the page stopped it from going further. */
  fail(): boolean {
    const event = new Event('error', { cancelable: true });
    this.dispatchEvent(event);
    return event.defaultPrevented;
  }
}

/** A worker factory that keeps every worker it made. */
export function fakeWorkers(setUp: (worker: FakeWorker) => void = () => {}) {
  const made: FakeWorker[] = [];
  const start = () => {
    const worker = new FakeWorker();
    setUp(worker);
    made.push(worker);
    return worker as unknown as Worker;
  };
  return { made, start };
}

/** Workers that run the model worker's handler, moving buffers both ways as a real worker does. */
export function handlerWorkers() {
  return fakeWorkers((worker) => {
    worker.onPost = async (message, self) => {
      const request = structuredClone(message, { transfer: self.sent.at(-1)!.transfer }) as ModelRequest;
      const { answer, transfer } = await handleModelRequest(request);
      self.answer(structuredClone(answer, { transfer }));
    };
  });
}

/** Workers that read tool paths as the tool-path worker does, moving the segment buffers back. */
export function toolpathWorkers() {
  return fakeWorkers((worker) => {
    worker.onPost = async (message, self) => {
      const request = message as ToolpathRequest & { id: number };
      try {
        const result = await loadToolpath(request);
        self.answer(structuredClone({ id: request.id, ok: true, result }, { transfer: toolpathTransfer(result) }));
      } catch (error) {
        self.answer({ id: request.id, ok: false, message: String(error) });
      }
    };
  });
}

/** Makes `new Worker(…)` of the code under test a worker that runs the model or the tool-path worker's work, by its script. */
export function installHandlerWorker(): void {
  const models = handlerWorkers();
  const toolpaths = toolpathWorkers();
  globalThis.Worker = function HandlerWorker(script: string | URL) {
    return String(script).includes('toolpathWorker') ? toolpaths.start() : models.start();
  } as unknown as typeof Worker;
}
