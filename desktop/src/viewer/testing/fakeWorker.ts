// Stand-ins for the model and tool-path workers that run their own work in the test's thread.

import { loadToolpath, toolpathTransfer, type ToolpathRequest } from '../../printing/toolpathLoad';
import { fakeWorkers } from '../../ui/testing/fakeWorker';
import { handleModelRequest, type ModelRequest } from '../modelRequests';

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
