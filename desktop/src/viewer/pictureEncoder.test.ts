import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeWorkers } from '../ui/testing/fakeWorker';
import { copyTopRowFirst, encodeJpeg, PictureEncoder, THUMBNAIL_NOT_ENCODED } from './pictureEncoder';

/** A 2 × 3 picture whose red channel numbers its rows as GL reads them, bottom row 0. */
function bottomUpRows(): Uint8Array {
  const pixels = new Uint8Array(2 * 3 * 4);
  for (let i = 0; i < pixels.length; i += 4) pixels.set([Math.floor(i / 8), 20, 30, 255], i);
  return pixels;
}

const redOfRows = (data: Uint8ClampedArray) => [0, 1, 2].map((row) => [data[row * 8], data[row * 8 + 4]]);

/** An OffscreenCanvas that keeps what it is drawn and encodes to `type`. */
function fakeCanvas(type: string) {
  const seen: { drawn?: Uint8ClampedArray; options?: ImageEncodeOptions } = {};
  class Canvas {
    constructor(readonly width: number, readonly height: number) {}
    getContext() {
      return {
        createImageData: (width: number, height: number) => ({ data: new Uint8ClampedArray(width * height * 4), width, height }),
        putImageData: (image: { data: Uint8ClampedArray }) => (seen.drawn = image.data.slice()),
      };
    }
    convertToBlob(options: ImageEncodeOptions) {
      seen.options = options;
      return Promise.resolve(new Blob([new Uint8Array([0xff, 0xd8, 0xff, 0xd9])], { type }));
    }
  }
  vi.stubGlobal('OffscreenCanvas', Canvas);
  return seen;
}

afterEach(() => vi.unstubAllGlobals());

describe("the picture worker's encoding", () => {
  it('turns the rows top first', () => {
    const into = new Uint8ClampedArray(2 * 3 * 4);
    copyTopRowFirst(bottomUpRows(), 2, 3, into);
    expect(redOfRows(into)).toEqual([[2, 2], [1, 1], [0, 0]]);
  });

  it('encodes the picture, top row first, as a JPEG of the quality asked', async () => {
    const seen = fakeCanvas('image/jpeg');
    const answer = await encodeJpeg({ id: 4, pixels: bottomUpRows(), width: 2, height: 3, quality: 0.86 });
    expect(answer).toEqual({ id: 4, jpeg: new Uint8Array([0xff, 0xd8, 0xff, 0xd9]) });
    expect(redOfRows(seen.drawn!)).toEqual([[2, 2], [1, 1], [0, 0]]);
    expect(seen.options).toEqual({ type: 'image/jpeg', quality: 0.86 });
  });

  it.each([
    ['an encoder that gives PNG in place of JPEG', () => fakeCanvas('image/png')],
    ['a worker without OffscreenCanvas', () => vi.stubGlobal('OffscreenCanvas', undefined)],
  ])('answers no picture for %s', async (_, setUp) => {
    setUp();
    expect(await encodeJpeg({ id: 1, pixels: bottomUpRows(), width: 2, height: 3, quality: 0.86 })).toEqual({ id: 1, jpeg: null });
  });
});

describe('encoding a picture off the page', () => {
  it("moves the pixels to the worker and gives back the worker's JPEG", async () => {
    const workers = fakeWorkers((worker) => {
      worker.onPost = (message) => worker.answer({ id: (message as { id: number }).id, jpeg: new Uint8Array([1, 2]) });
    });
    const pixels = bottomUpRows();
    expect(await new PictureEncoder(workers.start).encode(pixels, 2, 3, 0.86)).toEqual(new Uint8Array([1, 2]));
    expect(workers.made[0]!.sent[0]).toMatchObject({ message: { width: 2, height: 3, quality: 0.86 }, transfer: [pixels.buffer] });
  });

  it.each([
    ['no picture from the worker', (start: () => Worker) => start],
    ['a worker that fails', () => fakeWorkers((worker) => (worker.onPost = () => void worker.fail())).start],
    ['a worker that cannot start', () => () => { throw new Error('no workers'); }],
  ])('fails with the encoding sentence on %s', async (_, workerStart) => {
    const silent = fakeWorkers((worker) => {
      worker.onPost = (message) => worker.answer({ id: (message as { id: number }).id, jpeg: null });
    });
    const encoder = new PictureEncoder(workerStart(silent.start));
    await expect(encoder.encode(bottomUpRows(), 2, 3, 0.86)).rejects.toThrow(THUMBNAIL_NOT_ENCODED);
  });
});
