// The print watch's picture worker: decodes one camera picture and shrinks it to grey levels off
// the page's thread, answering each request once.

import type { GreyAnswer, GreyRequest } from '../printers/greyPictureWorkers';
import { GREY_HEIGHT, GREY_WIDTH, shrinkToGrey } from '../printers/printWatch';

const scope = self as unknown as DedicatedWorkerGlobalScope;

async function answerOf({ id, bytes }: GreyRequest): Promise<GreyAnswer> {
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>]));
    try {
      return { id, ok: true, grey: shrinkToGrey(bitmap, new OffscreenCanvas(GREY_WIDTH, GREY_HEIGHT)) };
    } finally {
      bitmap.close();
    }
  } catch (error) {
    return { id, ok: false, message: error instanceof Error ? error.message : String(error) };
  }
}

scope.onmessage = async ({ data }: MessageEvent<GreyRequest>) => {
  const answer = await answerOf(data);
  scope.postMessage(answer, answer.ok ? [answer.grey.buffer] : []);
};
