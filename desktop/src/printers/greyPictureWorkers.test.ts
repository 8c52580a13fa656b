import { afterEach, describe, expect, it, vi } from 'vitest';

import { WorkerFailed } from '../ui/serialWorker';
import { fakeWorkers, type FakeWorker } from '../ui/testing/fakeWorker';
import { greyPictureWorkers, PICTURE_TIME_LIMIT_MS, PICTURE_WORKERS, type GreyRequest, type GreyResult } from './greyPictureWorkers';
import { GREY_HEIGHT, GREY_WIDTH } from './printWatch';

const grey = (level: number) => new Uint8Array(GREY_WIDTH * GREY_HEIGHT).fill(level);
const requestOf = (worker: FakeWorker, at = -1) => worker.sent.at(at)!.message as GreyRequest;
/** A grey of the picture's first byte; a picture beginning 255 cannot be read. */
const resultOf = (bytes: Uint8Array): GreyResult => (bytes[0] === 255 ? { ok: false, message: 'The source image could not be decoded.' } : { ok: true, grey: grey(bytes[0]!) });
const answerAll = (worker: FakeWorker, { id, pictures }: GreyRequest) => worker.answer({ id, results: pictures.map(resultOf) });
/** Workers that answer each batch at once. */
const answering = () => fakeWorkers((worker) => (worker.onPost = (message) => answerAll(worker, message as GreyRequest)));
/** Workers that answer a batch only when the test says so, each one (`answers`) or all from now on (`release`). */
const holding = () => {
  const answers: (() => void)[] = [];
  let released = false;
  const workers = fakeWorkers(
    (worker) =>
      (worker.onPost = (message) => {
        if (released) answerAll(worker, message as GreyRequest);
        else answers.push(() => answerAll(worker, message as GreyRequest));
      }),
  );
  const release = () => {
    released = true;
    for (const answer of answers) answer();
  };
  return { ...workers, answers, release };
};
const onPage = () => vi.fn(async (bytes: Uint8Array) => grey(bytes[0]! + 1));
const settled = (promises: Promise<Uint8Array>[]) => Promise.allSettled(promises).then((all) => all.map((each) => (each.status === 'fulfilled' ? each.value[0] : (each.reason as Error).message)));
const batchSizes = (made: FakeWorker[]) => made.map((worker) => worker.sent.map(({ message }) => (message as GreyRequest).pictures.length));

afterEach(() => {
  vi.useRealTimers();
});

describe('the print watch shrinking pictures in workers', () => {
  it('answers the worker\'s grey, sending a copy of the picture alone and leaving the caller\'s bytes whole', async () => {
    const workers = answering();
    const shrink = greyPictureWorkers(workers.start, onPage());
    const frame = new Uint8Array([0, 0, 7, 8, 9, 0]);
    await expect(shrink(frame.subarray(2, 5))).resolves.toEqual(grey(7));
    const [bytes] = requestOf(workers.made[0]!).pictures;
    expect([...bytes!]).toEqual([7, 8, 9]);
    expect(bytes!.buffer.byteLength).toBe(3);
    expect(workers.made[0]!.sent[0]!.transfer).toEqual([bytes!.buffer]);
    expect([...frame]).toEqual([0, 0, 7, 8, 9, 0]);
  });

  it.each<[string, (worker: FakeWorker, request: GreyRequest) => void, unknown]>([
    ['its worker cannot read the picture', (worker, { id }) => worker.answer({ id, results: [{ ok: false, message: 'The source image could not be decoded.' }] }), new Error('The source image could not be decoded.')],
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
        } else answerAll(worker, request);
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
    const levels = Array.from({ length: 2 * PICTURE_WORKERS + 1 }, (_, at) => 10 * at);
    await expect(Promise.all(levels.map((level) => shrink(new Uint8Array([level]))))).resolves.toEqual(levels.map((level) => grey(level + 1)));
    expect(page.mock.calls).toEqual(levels.map((level) => [new Uint8Array([level])]));
  });

  it(`spreads pictures asked together over at most ${PICTURE_WORKERS} workers in one batch each, and one at a time keeps to one`, async () => {
    const workers = answering();
    const together = greyPictureWorkers(workers.start, onPage());
    const greys = await Promise.all(Array.from({ length: 2 * PICTURE_WORKERS + 1 }, (_, at) => together(new Uint8Array([at]))));
    expect(greys.map((each) => each[0])).toEqual(greys.map((_, at) => at));
    expect(batchSizes(workers.made)).toEqual([[3], [2], [2], [2]]);
    expect(requestOf(workers.made[1]!).pictures.map((bytes) => bytes[0])).toEqual([3, 4]);

    const single = answering();
    const oneAtATime = greyPictureWorkers(single.start, onPage());
    for (let at = 0; at < 5; at++) await oneAtATime(new Uint8Array([at]));
    expect(batchSizes(single.made)).toEqual([[1, 1, 1, 1, 1]]);
  });

  it('fails only the picture of a batch its worker cannot read', async () => {
    const workers = answering();
    const shrink = greyPictureWorkers(workers.start, onPage());
    const levels = [0, 1, 2, 3, 255, 5, 6, 7, 8];
    expect(await settled(levels.map((level) => shrink(new Uint8Array([level]))))).toEqual([0, 1, 2, 3, 'The source image could not be decoded.', 5, 6, 7, 8]);
    expect(batchSizes(workers.made)).toEqual([[3], [2], [2], [2]]);
  });

  it('gathers the pictures asked while every worker is busy, each worker set free taking its share of them in one batch', async () => {
    const workers = holding();
    const shrink = greyPictureWorkers(workers.start, onPage());
    const first = Array.from({ length: PICTURE_WORKERS }, (_, at) => shrink(new Uint8Array([at])));
    await vi.waitFor(() => expect(batchSizes(workers.made)).toEqual([[1], [1], [1], [1]]));
    const meanwhile = Array.from({ length: 9 }, (_, at) => shrink(new Uint8Array([10 + at])));
    workers.answers[2]!();
    await vi.waitFor(() => expect(batchSizes(workers.made)).toEqual([[1], [1], [1, 3], [1]]));
    workers.answers[0]!();
    await vi.waitFor(() => expect(batchSizes(workers.made)).toEqual([[1, 2], [1], [1, 3], [1]]));
    expect(requestOf(workers.made[0]!).pictures.map((bytes) => bytes[0])).toEqual([13, 14]);
    workers.release();
    expect(await settled([...first, ...meanwhile])).toEqual([0, 1, 2, 3, ...Array.from({ length: 9 }, (_, at) => 10 + at)]);
  });

  it('fails every picture of a batch whose worker times out, keeps the other workers\' answers, and shrinks the next in a new worker', async () => {
    vi.useFakeTimers();
    const workers = holding();
    const shrink = greyPictureWorkers(workers.start, onPage());
    const pass = settled(Array.from({ length: 2 * PICTURE_WORKERS }, (_, at) => shrink(new Uint8Array([at]))));
    await vi.advanceTimersByTimeAsync(0);
    workers.answers.slice(1).forEach((answer) => answer());
    await vi.advanceTimersByTimeAsync(PICTURE_TIME_LIMIT_MS);
    const timedOut = new WorkerFailed('timeout').message;
    expect(await pass).toEqual([timedOut, timedOut, 2, 3, 4, 5, 6, 7]);
    expect(workers.made[0]!.terminated).toBe(true);
    const next = shrink(new Uint8Array([9]));
    await vi.advanceTimersByTimeAsync(0);
    workers.answers.at(-1)!();
    await expect(next).resolves.toEqual(grey(9));
    expect(workers.made).toHaveLength(PICTURE_WORKERS + 1);
  });
});
