// The picture worker: encodes drawn model pictures as JPEG off the page's thread.

import { encodeJpeg, type JpegRequest } from '../viewer/pictureEncoder';

const scope = self as unknown as DedicatedWorkerGlobalScope;

scope.onmessage = async ({ data }: MessageEvent<JpegRequest>) => {
  const answer = await encodeJpeg(data);
  scope.postMessage(answer, answer.jpeg ? [answer.jpeg.buffer] : []);
};
