// The print watch's picture worker: decodes a batch of camera pictures and shrinks each to grey
// levels off the page's thread, answering each request once with a result per picture.

import type { GreyAnswer, GreyRequest, GreyResult } from '../printers/greyPictureWorkers';
import { GREY_HEIGHT, GREY_WIDTH, shrinkToGrey } from '../printers/printWatch';

const scope = self as unknown as DedicatedWorkerGlobalScope;
const canvas = new OffscreenCanvas(GREY_WIDTH, GREY_HEIGHT);

async function resultOf(bytes: Uint8Array): Promise<GreyResult> {
  try {
    const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>]));
    try {
      return { ok: true, grey: shrinkToGrey(bitmap, canvas) };
    } finally {
      bitmap.close();
    }
  } catch (error) {
    return { ok: false, message: error instanceof Error ? error.message : String(error) };
  }
}

scope.onmessage = async ({ data: { id, pictures } }: MessageEvent<GreyRequest>) => {
  const results = await Promise.all(pictures.map(resultOf));
  scope.postMessage({ id, results } satisfies GreyAnswer, results.flatMap((result) => (result.ok ? [result.grey.buffer] : [])));
};
