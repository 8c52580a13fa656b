// @vitest-environment node
// The STEP worker script with the real engine: the script runs in a context of its own with the
// globals a classic worker has, and loads the engine's two files from the installed package.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { createContext, runInContext } from 'node:vm';
import { describe, expect, it } from 'vitest';

import { measureTriangles } from './measurements';
import { StepReader, StepReadError } from './stepReader';
import { bracketMeasurements, bracketStep, bracketTriangles, shapelessStep } from './testing/bracket';

const ENGINE = 'https://engine.test/occt/';
const engineFolder = dirname(createRequire(import.meta.url).resolve('occt-import-js'));
const workerScript = readFileSync(join(import.meta.dirname, '..', '..', 'public', 'step-worker.js'), 'utf8');

/** A classic worker running the STEP worker script, in a fresh context with the engine's files served from the package. */
class ScriptWorker extends EventTarget {
  private readonly context: Record<string, unknown>;

  constructor() {
    super();
    const serve = (url: string) => readFileSync(join(engineFolder, url.slice(ENGINE.length)));
    // The engine reports parse errors on its standard output.
    const quiet = { log: () => {}, warn: console.warn.bind(console), error: console.error.bind(console) };
    const context: Record<string, unknown> = {
      console: quiet,
      setTimeout,
      clearTimeout,
      TextDecoder,
      TextEncoder,
      URL,
      performance,
      location: { href: 'https://page.test/step-worker.js' },
      fetch: async (url: string) => new Response(serve(url), { headers: { 'content-type': 'application/wasm' } }),
      importScripts: (url: string) => runInContext(serve(url).toString('utf8'), context, { filename: url }),
      postMessage: (data: unknown) => this.dispatchEvent(new MessageEvent('message', { data })),
    };
    context.self = context;
    createContext(context);
    runInContext('delete WebAssembly.instantiateStreaming;', context);
    runInContext(workerScript, context, { filename: 'step-worker.js' });
    this.context = context;
  }

  postMessage(data: unknown): void {
    (this.context.onmessage as (event: { data: unknown }) => void)({ data });
  }

  terminate(): void {}
}

const reader = new StepReader({ startWorker: () => new ScriptWorker() as unknown as Worker, engineBase: () => ENGINE });

describe('the STEP worker with the real engine', () => {
  it('reads the bracket into the same shape as its STL twin', async () => {
    const triangles = await reader.read(bracketStep());
    expect(measureTriangles(triangles)).toEqual(measureTriangles(bracketTriangles));
    expect(measureTriangles(triangles)).toEqual(bracketMeasurements);
  }, 60_000);

  it.each([
    ['a file without a solid', shapelessStep()],
    ['a file cut off halfway', bracketStep().subarray(0, bracketStep().length / 2)],
    ['bytes that are not STEP', new TextEncoder().encode('solid not a step file')],
  ])('refuses %s with the file sentence', async (_, bytes) => {
    const error = await reader.read(bytes).then(() => null, (thrown: unknown) => thrown);
    expect(error).toEqual(new StepReadError('file'));
  }, 60_000);
});
