// The tool-path worker: reads one sliced file's tool paths off the page's thread and answers once.

import { loadToolpath, toolpathTransfer, type ToolpathRequest } from '../printing/toolpathLoad';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async ({ data }: MessageEvent<ToolpathRequest & { id: number }>) => {
  try {
    const result = await loadToolpath(data);
    scope.postMessage({ id: data.id, ok: true, result }, toolpathTransfer(result));
  } catch (error) {
    scope.postMessage({ id: data.id, ok: false, message: error instanceof Error ? error.message : String(error) });
  }
};
