import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { NOT_PASSED } from '../platform/heldBytes';
import { serveHeld } from '../platform/testing/heldServer';
import { fakeWorkers, type FakeWorker } from '../ui/testing/fakeWorker';
import { MODEL_NO_READER, MODEL_NO_SHAPE, MODEL_UNREADABLE } from './modelErrors';
import { canDrawKind, MODEL_TIME_LIMIT_MS, ModelLoader, ModelLoadError } from './modelGeometry';
import { measureTriangles } from './measurements';
import { StlError } from './stl';
import { StepReadError } from './stepReader';
import { applyTransform, defaultTransformOptions } from './transform';
import { bracket3mf, bracketBinaryStl, damagedBracketStl, bracketMeasurements, bracketMeshObject, bracketTriangles, modelPart, relationships, threeMfPackage } from './testing/bracket';
import { handlerWorkers } from './testing/fakeWorker';

async function loadFailure(work: Promise<unknown>): Promise<string> {
  const error = await work.then(() => null, (thrown: unknown) => thrown);
  expect(error).toBeInstanceOf(ModelLoadError);
  return (error as Error).message;
}

const readStep = async () => bracketTriangles.slice();

describe('loading a model for drawing', () => {
  it.each([
    ['a binary STL', bracketBinaryStl(), 'stl'],
    ['a 3MF with an upper-case extension', bracket3mf(), '3MF'],
    ['a STEP file', new Uint8Array([1, 2, 3]), 'step'],
  ])('gives %s as a drawable geometry with its box and sphere set from its corners', async (_, bytes, ext) => {
    const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep });
    const { geometry, measurements } = await loader.load(bytes, ext);
    expect(measurements).toEqual(bracketMeasurements);
    expect(Object.keys(geometry.attributes).sort()).toEqual(['normal', 'position']);
    expect(geometry.getAttribute('position').count).toBe(60);
    expect(geometry.index).toBeNull();
    expect(geometry.boundingBox!.min.toArray()).toEqual([-20, 0, -15]);
    expect(geometry.boundingBox!.max.toArray()).toEqual([20, 5, 15]);
    expect(geometry.boundingSphere!.center.toArray()).toEqual([0, 2.5, 0]);
    geometry.dispose();
  });

  it("moves the given bytes to the worker, but a STEP file's bytes stay", async () => {
    const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep });
    const stl = bracketBinaryStl();
    await loader.load(stl, 'stl');
    expect(stl.byteLength).toBe(0);
    const step = new Uint8Array([1, 2, 3]);
    await loader.load(step, 'stp');
    expect(step).toEqual(new Uint8Array([1, 2, 3]));
  });

  describe('from held bytes', () => {
    afterEach(() => vi.unstubAllGlobals());

    it('hands the worker only the address, which it fetches; a STEP file is fetched for its reader on the page', async () => {
      const workers = handlerWorkers();
      const stepBytes = new Uint8Array([5, 6, 7, 8, 9, 10, 11, 12, 13]);
      const step = vi.fn(readStep);
      const loader = new ModelLoader({ startWorker: workers.start, readStep: step });
      const { held } = serveHeld(bracketBinaryStl(), 256);
      expect((await loader.load(held, 'stl')).measurements).toEqual(bracketMeasurements);
      expect(workers.made[0]!.sent.map(({ message, transfer }) => [(message as { bytes: unknown }).bytes, transfer])).toEqual([[held, []]]);
      serveHeld(stepBytes, 4);
      expect((await loader.load(held, 'step')).measurements).toEqual(bracketMeasurements);
      expect(step).toHaveBeenCalledWith(stepBytes);
    });

    it.each([['stl'], ['step']])('keeps the sentence of held bytes that do not come, for %s', async (ext) => {
      serveHeld(bracketBinaryStl(), 256, (part, response) => (part === 1 ? new Response('', { status: 404 }) : response));
      const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep });
      expect(await loadFailure(loader.load({ address: 'http://127.0.0.1:4000/ticket' }, ext))).toBe(NOT_PASSED);
    });
  });

  it.each([
    ["a STEP file the reader refuses", async () => { throw new StepReadError('timeout'); }, new StepReadError('timeout').message],
    ['a STEP failure of another kind', async () => { throw new Error('odd'); }, MODEL_UNREADABLE],
    ['a STEP file of no triangles', async () => new Float32Array(0), MODEL_NO_SHAPE],
  ])('fails on %s with its sentence', async (_, step, message) => {
    const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep: step });
    expect(await loadFailure(loader.load(new Uint8Array([1]), 'step'))).toBe(message);
  });

  it('refuses a kind it cannot draw without starting a worker', async () => {
    const workers = handlerWorkers();
    const loader = new ModelLoader({ startWorker: workers.start, readStep });
    expect(await loadFailure(loader.load(new Uint8Array([1]), 'gcode'))).toBe(MODEL_NO_READER);
    expect(workers.made).toEqual([]);
  });

  it.each([
    ['stl', true], ['3mf', true], ['obj', true], ['ply', true], ['amf', true], ['step', true], ['stp', true],
    ['gcode', false], ['bgcode', false], ['STL', false],
  ])('can draw %s: %s', (ext, drawable) => {
    expect(canDrawKind(ext)).toBe(drawable);
  });
});

describe('the model worker from the page', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('stops a worker that runs past the limit and starts a new one for the next load', async () => {
    const workers = fakeWorkers();
    const loader = new ModelLoader({ startWorker: workers.start, readStep });
    const first = loadFailure(loader.load(bracketBinaryStl(), 'stl'));
    await vi.advanceTimersByTimeAsync(MODEL_TIME_LIMIT_MS);
    expect(await first).toBe(MODEL_UNREADABLE);
    expect(workers.made[0]!.terminated).toBe(true);
    loader.load(bracketBinaryStl(), 'stl').catch(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(workers.made.length).toBe(2);
  });

  it('answers an error of the worker itself with the general sentence and keeps it from the console', async () => {
    const workers = fakeWorkers();
    const loader = new ModelLoader({ startWorker: workers.start, readStep });
    const load = loadFailure(loader.load(bracketBinaryStl(), 'stl'));
    await vi.advanceTimersByTimeAsync(0);
    expect(workers.made[0]!.fail()).toBe(true);
    expect(await load).toBe(MODEL_UNREADABLE);
    expect(workers.made[0]!.terminated).toBe(true);
  });

  it('drops an answer to a request that is not the one in flight', async () => {
    const workers = fakeWorkers();
    const loader = new ModelLoader({ startWorker: workers.start, readStep });
    const load = loader.load(bracketBinaryStl(), 'stl');
    await vi.advanceTimersByTimeAsync(0);
    const worker: FakeWorker = workers.made[0]!;
    const { id } = worker.sent[0]!.message as { id: number };
    worker.answer({ id: id + 41, ok: false, failure: { modelLoad: true, message: 'stale' } });
    worker.answer({ id, ok: false, failure: { modelLoad: true, message: MODEL_NO_SHAPE } });
    expect(await loadFailure(load)).toBe(MODEL_NO_SHAPE);
  });
});

describe('reading positions alone', () => {
  it("answers the file's own coordinates", async () => {
    const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep });
    expect(await loader.positions(bracketBinaryStl(), 'stl')).toEqual(bracketTriangles);
    expect(await loader.positions(new Uint8Array([1]), 'step')).toEqual(bracketTriangles);
  });

  it("passes a reader's own error text through", async () => {
    const loader = new ModelLoader({ startWorker: handlerWorkers().start, readStep });
    const missing = threeMfPackage({ '_rels/.rels': relationships(), '3D/3dmodel.model': modelPart(bracketMeshObject(1), '<item objectid="2"/>') });
    await expect(loader.positions(missing, '3mf')).rejects.toThrow(new Error('no object 2'));
  });
});

describe('STL work in the model worker', () => {
  const loader = () => new ModelLoader({ startWorker: handlerWorkers().start, readStep });

  it('repairs and transforms an STL, measuring the new file in the worker and moving the bytes it is given', async () => {
    const damaged = damagedBracketStl();
    const repair = await loader().repair(damaged);
    expect(damaged.byteLength).toBe(0);
    expect([repair.originalTriangles, repair.repairedTriangles, repair.issuesFixed]).toEqual([24, 20, 4]);
    expect(repair.measurements).toEqual(bracketMeasurements);
    const doubled = await loader().transform(repair.bytes.slice(), { ...defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 });
    expect(doubled.measurements).toEqual({ ...bracketMeasurements, size: [80, 60, 10], volume: 24000 });
    expect(measureTriangles(await loader().stlTriangles(doubled.bytes))).toEqual(doubled.measurements);
  });

  it('lays a copy flat and leaves the caller its triangle list', async () => {
    const upsideDown = applyTransform(bracketTriangles, { ...defaultTransformOptions, rotateX: 180 });
    const list = Float32Array.from(upsideDown);
    expect(await loader().layFlat(list)).toEqual({ rotateX: 180, rotateY: 0, rotateZ: 0 });
    expect(list).toEqual(Float32Array.from(upsideDown));
  });

  it.each([
    ['an STL failure keeps its sentence', () => loader().repair(new Uint8Array(10)), 'This STL file is too short to hold a shape.'],
    ['a transform of no triangles keeps its sentence', () => loader().transform(new TextEncoder().encode('solid x\nendsolid x\n'), defaultTransformOptions), 'This STL file has no triangles to change.'],
  ])('%s', async (_, work, message) => {
    const error = await work().then(() => null, (thrown: unknown) => thrown);
    expect(error).toBeInstanceOf(StlError);
    expect((error as Error).message).toBe(message);
  });

  it('gives a failure of the worker itself no message, so the caller shows its own sentence', async () => {
    const workers = fakeWorkers((worker) => {
      worker.onPost = (_, self) => queueMicrotask(() => self.fail());
    });
    const work = new ModelLoader({ startWorker: workers.start, readStep }).repair(bracketBinaryStl());
    const error = await work.then(() => null, (thrown: unknown) => thrown);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(StlError);
    expect((error as Error).message).toBe('');
  });
});
