import { afterEach, describe, expect, it, vi } from 'vitest';

import { WorkerFailed } from '../ui/serialWorker';
import { fakeWorkers, type FakeWorker } from '../ui/testing/fakeWorker';
import { greyPictureWorkers, PICTURE_TIME_LIMIT_MS, PICTURE_WORKERS, type GreyRequest } from './greyPictureWorkers';
import { GREY_HEIGHT, GREY_WIDTH } from './printWatch';

const grey = (level: number) => new Uint8Array(GREY_WIDTH * GREY_HEIGHT).fill(level);
const requestOf = (worker: FakeWorker, at = -1) => worker.sent.at(at)!.message as GreyRequest;
/** Workers that answer each picture with a grey of its first byte. */
const answering = () => fakeWorkers((worker) => (worker.onPost = (message) => worker.answer({ id: (message as GreyRequest).id, ok: true, grey: grey((message as GreyRequest).bytes[0]!) })));
const onPage = () => vi.fn(async (bytes: Uint8Array) => grey(bytes[0]! + 1));

afterEach(() => {
  vi.useRealTimers();
});

describe('the print watch shrinking pictures in workers', () => {
  it('answers the worker\'s grey, sending a copy of the picture alone and leaving the caller\'s bytes whole', async () => {
    const workers = answering();
    const shrink = greyPictureWorkers(workers.start, onPage());
    const frame = new Uint8Array([0, 0, 7, 8, 9, 0]);
    await expect(shrink(frame.subarray(2, 5))).resolves.toEqual(grey(7));
    const { bytes } = requestOf(workers.made[0]!);
    expect([...bytes]).toEqual([7, 8, 9]);
    expect(bytes.buffer.byteLength).toBe(3);
    expect(workers.made[0]!.sent[0]!.transfer).toEqual([bytes.buffer]);
    expect([...frame]).toEqual([0, 0, 7, 8, 9, 0]);
  });

  it.each<[string, (worker: FakeWorker, request: GreyRequest) => void, unknown]>([
    ['its worker cannot read the picture', (worker, { id }) => worker.answer({ id, ok: false, message: 'The source image could not be decoded.' }), new Error('The source image could not be decoded.')],
    ['its worker fails', (worker) => worker.fail(), new WorkerFailed('crash')],
    ['its worker does not answer in time', () => vi.advanceTimersByTime(PICTURE_TIME_LIMIT_MS), new WorkerFailed('timeout')],
  ])('fails a picture when %s, and the next picture is still shrunk', async (_, misbehave, failure) => {
    vi.useFakeTimers();
    let first = true;
    const workers = fakeWorkers((worker) => {
      worker.onPost = (message) => {
        const request = message as GreyRequest;
        if (first) {
          first = false;
          misbehave(worker, request);
        } else worker.answer({ id: request.id, ok: true, grey: grey(request.bytes[0]!) });
      };
    });
    const page = onPage();
    const shrink = greyPictureWorkers(workers.start, page);
    await expect(shrink(new Uint8Array([3]))).rejects.toEqual(failure);
    await expect(shrink(new Uint8Array([4]))).resolves.toEqual(grey(4));
    expect(page).not.toHaveBeenCalled();
  });

  it('shrinks on the page\'s thread where no worker can be started', async () => {
    const page = onPage();
    const shrink = greyPictureWorkers(() => {
      throw new Error('Workers are not allowed here.');
    }, page);
    await expect(shrink(new Uint8Array([5]))).resolves.toEqual(grey(6));
    expect(page).toHaveBeenCalledWith(new Uint8Array([5]));
  });

  it(`spreads pictures asked together over at most ${PICTURE_WORKERS} workers, and one at a time keeps to one`, async () => {
    const workers = answering();
    const together = greyPictureWorkers(workers.start, onPage());
    const greys = await Promise.all(Array.from({ length: 2 * PICTURE_WORKERS + 1 }, (_, at) => together(new Uint8Array([at]))));
    expect(greys.map((each) => each[0])).toEqual(greys.map((_, at) => at));
    expect(workers.made.map((worker) => worker.sent.length)).toEqual([3, 2, 2, 2]);

    const single = answering();
    const oneAtATime = greyPictureWorkers(single.start, onPage());
    for (let at = 0; at < 5; at++) await oneAtATime(new Uint8Array([at]));
    expect(single.made.map((worker) => worker.sent.length)).toEqual([5]);
  });
});
