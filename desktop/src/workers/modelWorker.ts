// The model worker: reads and readies model files off the page's thread, one request at a time.

import { handleModelRequest, type ModelRequest } from '../viewer/modelRequests';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async ({ data }: MessageEvent<ModelRequest>) => {
  const { answer, transfer } = await handleModelRequest(data);
  scope.postMessage(answer, transfer);
};
