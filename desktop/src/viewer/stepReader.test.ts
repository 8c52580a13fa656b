import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { fakeWorkers, type FakeWorker } from '../ui/testing/fakeWorker';
import { flattenStepMeshes, isStepKind, STEP_IDLE_MS, STEP_TIME_LIMIT_MS, StepReader, StepReadError, stepReadParams, type StepFailure } from './stepReader';

const triangle = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);

function okAnswer(id: number) {
  return { id, ok: true, meshes: [{ position: triangle.slice(), index: null }] };
}

async function failure(read: Promise<unknown>): Promise<StepFailure> {
  const error = await read.then(() => null, (thrown: unknown) => thrown);
  expect(error).toBeInstanceOf(StepReadError);
  return (error as StepReadError).reason;
}

const requestId = (worker: FakeWorker, index: number) => (worker.sent[index]!.message as { id: number }).id;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('reading STEP files', () => {
  it('sends a copy of the bytes with the engine address and the reading parameters', async () => {
    const workers = fakeWorkers((worker) => (worker.onPost = (message) => worker.answer(okAnswer((message as { id: number }).id))));
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'corvantile-occt://localhost/' });
    const bytes = new Uint8Array([1, 2, 3]);
    expect(await reader.read(bytes)).toEqual(triangle);
    expect(bytes).toEqual(new Uint8Array([1, 2, 3]));
    const { message, transfer } = workers.made[0]!.sent[0]!;
    expect(message).toEqual({ id: 1, engine: 'corvantile-occt://localhost/', bytes: new Uint8Array([1, 2, 3]), params: stepReadParams });
    expect(transfer).toEqual([(message as { bytes: Uint8Array }).bytes.buffer]);
  });

  it('reads one file after another in call order, the second waiting even when the first fails', async () => {
    const workers = fakeWorkers();
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'base/' });
    const settled: string[] = [];
    const first = reader.read(new Uint8Array([1])).catch((error: StepReadError) => settled.push(`first ${error.reason}`));
    const second = reader.read(new Uint8Array([2])).then(() => settled.push('second'));
    await vi.advanceTimersByTimeAsync(0);
    const worker = workers.made[0]!;
    expect(worker.sent.length).toBe(1);
    worker.answer({ id: requestId(worker, 0), ok: false, reason: 'file' });
    await vi.advanceTimersByTimeAsync(0);
    expect(worker.sent.length).toBe(2);
    worker.answer(okAnswer(requestId(worker, 1)));
    await Promise.all([first, second]);
    expect(settled).toEqual(['first file', 'second']);
  });

  it('stops the worker at the time limit and starts a new one for the next file', async () => {
    const workers = fakeWorkers();
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'base/' });
    const read = failure(reader.read(new Uint8Array([1])));
    await vi.advanceTimersByTimeAsync(STEP_TIME_LIMIT_MS - 1);
    expect(workers.made[0]!.terminated).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await read).toBe('timeout');
    expect(workers.made[0]!.terminated).toBe(true);
    const next = reader.read(new Uint8Array([2]));
    await vi.advanceTimersByTimeAsync(0);
    expect(workers.made.length).toBe(2);
    workers.made[1]!.answer(okAnswer(requestId(workers.made[1]!, 0)));
    await expect(next).resolves.toEqual(triangle);
  });

  it('stops the worker after a minute without files; the next file starts one', async () => {
    const workers = fakeWorkers((worker) => (worker.onPost = (message) => worker.answer(okAnswer((message as { id: number }).id))));
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'base/' });
    await reader.read(new Uint8Array([1]));
    await vi.advanceTimersByTimeAsync(STEP_IDLE_MS - 1);
    await reader.read(new Uint8Array([2]));
    expect(workers.made.length).toBe(1);
    await vi.advanceTimersByTimeAsync(STEP_IDLE_MS);
    expect(workers.made[0]!.terminated).toBe(true);
    await reader.read(new Uint8Array([3]));
    expect(workers.made.length).toBe(2);
  });

  it.each([
    ['no engine address', () => new StepReader({ startWorker: fakeWorkers().start, engineBase: () => { throw new Error('unset'); } })],
    ['no workers on the page', () => (vi.stubGlobal('Worker', undefined), new StepReader({ engineBase: () => 'base/' }))],
    ['a worker that cannot start', () => new StepReader({ startWorker: () => { throw new Error('refused'); }, engineBase: () => 'base/' })],
  ])('fails with the engine sentence when there is %s', async (_, make) => {
    expect(await failure(make().read(new Uint8Array([1])))).toBe('engine');
    vi.unstubAllGlobals();
  });

  it('answers an error of the worker itself with the engine sentence, keeping it from the console', async () => {
    const workers = fakeWorkers();
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'base/' });
    const read = failure(reader.read(new Uint8Array([1])));
    await vi.advanceTimersByTimeAsync(0);
    expect(workers.made[0]!.fail()).toBe(true);
    expect(await read).toBe('engine');
    expect(workers.made[0]!.terminated).toBe(true);
  });

  it.each([
    ['the engine could not load', { ok: false, reason: 'engine', detail: 'no wasm' }, 'engine', 'STEP reader: no wasm'],
    ['the reader threw', { ok: false, reason: 'file', detail: 'bad entity' }, 'file', 'STEP reader: bad entity'],
    ['the reader reported no success', { ok: false, reason: 'file' }, 'file', null],
    ['the reader gave no triangles', { ok: true, meshes: [] }, 'file', null],
  ])('fails when %s', async (_, answer, reason, warning) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const workers = fakeWorkers((worker) => (worker.onPost = (message) => worker.answer({ id: (message as { id: number }).id, ...answer })));
    const reader = new StepReader({ startWorker: workers.start, engineBase: () => 'base/' });
    expect(await failure(reader.read(new Uint8Array([1])))).toBe(reason);
    expect(warn.mock.calls).toEqual(warning ? [[warning]] : []);
  });

  it('tells STEP kinds by their exact extension', () => {
    expect(['step', 'stp', 'STEP', 'stl', 'steps'].map(isStepKind)).toEqual([true, true, false, false, false]);
  });
});

describe('flattening STEP meshes', () => {
  it('joins indexed and plain meshes, leaving out only a triangle that names a vertex past its positions', () => {
    const square = new Float32Array([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0]);
    const list = flattenStepMeshes([
      { position: square, index: new Uint32Array([0, 1, 2, 0, 2, 4, 0, 2, 3, 1]) },
      { position: new Float32Array([...triangle, 7, 7]), index: null },
    ]);
    expect([...list]).toEqual([0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, ...triangle]);
  });
});
