// JPEG encoding of a drawn picture in a worker of its own: the page's thread only reads the pixels,
// and the worker encodes them with the web view's own JPEG encoder.

import { SerialWorker } from '../ui/serialWorker';

export const THUMBNAIL_NOT_ENCODED = 'the thumbnail could not be encoded';
const ENCODE_TIME_LIMIT_MS = 10_000;
/** The worker stops once no picture has come for this long. */
const IDLE_MS = 30_000;

/** RGBA pixels as GL reads them: rows from the bottom up. */
export interface JpegRequest {
  id: number;
  pixels: Uint8Array;
  width: number;
  height: number;
  quality: number;
}

/** The JPEG bytes, or none where the worker could not encode one. */
export interface JpegAnswer {
  id: number;
  jpeg: Uint8Array | null;
}

/** Copies GL's bottom-up rows into `into`, top row first. */
export function copyTopRowFirst(pixels: Uint8Array, width: number, height: number, into: Uint8ClampedArray): void {
  const row = width * 4;
  for (let y = 0; y < height; y += 1) into.set(pixels.subarray((height - 1 - y) * row, (height - y) * row), y * row);
}

/** The worker's side. */
export async function encodeJpeg({ id, pixels, width, height, quality }: JpegRequest): Promise<JpegAnswer> {
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    if (context === null) return { id, jpeg: null };
    const image = context.createImageData(width, height);
    copyTopRowFirst(pixels, width, height, image.data);
    context.putImageData(image, 0, 0);
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
    // An encoder without JPEG answers PNG.
    if (blob.type !== 'image/jpeg' || blob.size === 0) return { id, jpeg: null };
    return { id, jpeg: new Uint8Array(await blob.arrayBuffer()) };
  } catch {
    return { id, jpeg: null };
  }
}

/** The page's side: one picture at a time; every failure is `THUMBNAIL_NOT_ENCODED`. */
export class PictureEncoder {
  private readonly worker: SerialWorker<JpegAnswer>;

  constructor(startWorker: () => Worker) {
    this.worker = new SerialWorker<JpegAnswer>({ start: startWorker, timeoutMs: ENCODE_TIME_LIMIT_MS, idleMs: IDLE_MS });
  }

  /** Moves the pixels' buffer to the worker. */
  async encode(pixels: Uint8Array, width: number, height: number, quality: number): Promise<Uint8Array> {
    let answer: JpegAnswer;
    try {
      answer = await this.worker.request((id) => ({ message: { id, pixels, width, height, quality }, transfer: [pixels.buffer] }));
    } catch {
      throw new Error(THUMBNAIL_NOT_ENCODED);
    }
    if (answer.jpeg === null || answer.jpeg.length === 0) throw new Error(THUMBNAIL_NOT_ENCODED);
    return answer.jpeg;
  }
}
