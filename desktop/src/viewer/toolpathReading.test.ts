import { describe, expect, it, vi } from 'vitest';

import { summary, twoPlates } from '../printing/testing/toolpathPlates';
import { loadToolpath, type ToolpathRequest } from '../printing/toolpathLoad';
import { WorkerFailed } from '../ui/serialWorker';
import { fakeWorkers } from '../ui/testing/fakeWorker';
import { toolpathWorkers } from './testing/fakeWorker';
import { startToolpathWorker } from './toolpathReading';

describe('startToolpathWorker', () => {
  const request = (): ToolpathRequest => ({ bytes: twoPlates(), project: true, plate: 2 });

  it('reads in a worker that ends once it has answered, the segments moved back', async () => {
    const { made, start } = toolpathWorkers();
    const result = await startToolpathWorker(request(), start).result;
    expect(summary(result)).toEqual(summary(await loadToolpath(request())));
    expect(made).toHaveLength(1);
    expect(made[0]!.terminated).toBe(true);
    expect(made[0]!.sent[0]!.transfer).toEqual([]);
  });

  it('reads on the page thread when no worker can be made, with the same result', async () => {
    const start = () => {
      throw new ReferenceError('Worker is not defined');
    };
    expect(summary(await startToolpathWorker(request(), start).result)).toEqual(summary(await loadToolpath(request())));
  });

  it('reads on the page thread after the worker fails, the failure handled, with the same result', async () => {
    const handled: boolean[] = [];
    const { made, start } = fakeWorkers((worker) => (worker.onPost = (_, self) => queueMicrotask(() => handled.push(self.fail()))));
    expect(summary(await startToolpathWorker(request(), start).result)).toEqual(summary(await loadToolpath(request())));
    expect(handled).toEqual([true]);
    expect(made[0]!.terminated).toBe(true);
  });

  it('rejects with the text of a failure the worker answers', async () => {
    const { start } = fakeWorkers((worker) => (worker.onPost = (message, self) => self.answer({ id: (message as { id: number }).id, ok: false, message: 'out of memory' })));
    await expect(startToolpathWorker(request(), start).result).rejects.toThrow('out of memory');
  });

  it('ends the worker when cancelled, and the reading fails', async () => {
    const { made, start } = fakeWorkers();
    const reading = startToolpathWorker(request(), start);
    await vi.waitFor(() => expect(made[0]?.sent).toHaveLength(1));
    reading.cancel();
    expect(made[0]!.terminated).toBe(true);
    await expect(reading.result).rejects.toEqual(new WorkerFailed('stopped'));
  });
});
