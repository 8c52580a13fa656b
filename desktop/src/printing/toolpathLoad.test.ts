import { describe, expect, it, vi } from 'vitest';

import { COMPRESSION } from '../printing/binaryGcode';
import { cube3mf } from '../printing/testing/slicedCube';
import { binaryGcodeFile, gcodeBlocks, slicedProject, type PlateFixture } from '../printing/testing/slicedFixtures';
import { WorkerFailed } from '../viewer/serialWorker';
import { fakeWorkers, toolpathWorkers } from '../viewer/testing/fakeWorker';
import { startToolpathWorker } from '../viewer/toolpathReading';
import { parseToolpath } from './toolpath';
import { loadToolpath, type ToolpathRequest, type ToolpathResult } from './toolpathLoad';

const encoder = new TextEncoder();
const PLATE_1 = 'G1 Z.2\nG1 X1 Y1 E1\n';
const PLATE_2 = 'G1 Z.4\nG1 X2 Y2 E1\n';
const undecodable = binaryGcodeFile([{ type: 1, compression: 9, data: new Uint8Array(4) }]);

const project = (plates: PlateFixture[]) => slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates });
const twoPlates = () =>
  project([
    { index: 1, objects: ['1'], gcode: encoder.encode(PLATE_1) },
    { index: 2, objects: ['1'], gcode: encoder.encode(PLATE_2) },
    { index: 3, objects: ['1'] },
  ]);

/** The result's parts that tell cases apart: the toolpath, the sliced plates' numbers, the plate shown, the problem. */
const summary = ({ toolpath, plates, plate, problem }: ToolpathResult) => ({ toolpath, plates: plates.map((each) => each.index), plate, problem });

describe('loadToolpath', () => {
  it.each<[string, () => ToolpathRequest, ReturnType<typeof summary>]>([
    ['a G-code file', () => ({ bytes: encoder.encode(PLATE_1), project: false, plate: null }), { toolpath: parseToolpath(encoder.encode(PLATE_1)), plates: [], plate: null, problem: null }],
    ['binary G-code that does not unpack', () => ({ bytes: undecodable, project: false, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'binary' }],
    ['a project: its first sliced plate', () => ({ bytes: twoPlates(), project: true, plate: null }), { toolpath: parseToolpath(encoder.encode(PLATE_1)), plates: [1, 2], plate: 1, problem: null }],
    ['a project: the plate asked for', () => ({ bytes: twoPlates(), project: true, plate: 2 }), { toolpath: parseToolpath(encoder.encode(PLATE_2)), plates: [1, 2], plate: 2, problem: null }],
    ['a project with no sliced plate', () => ({ bytes: project([{ index: 1, objects: ['1'] }]), project: true, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'unsliced' }],
    ['bytes that are no project', () => ({ bytes: encoder.encode(PLATE_1), project: true, plate: null }), { toolpath: null, plates: [], plate: null, problem: 'unreadable' }],
    [
      'a plate whose G-code does not extract',
      () => ({ bytes: slicedProject({ model: cube3mf(), objects: {}, plates: [{ index: 4, objects: [], gcode: encoder.encode(PLATE_1) }], members: { 'Metadata/plate_4.gcode': { crc: 1 } } }), project: true, plate: null }),
      { toolpath: null, plates: [4], plate: 4, problem: 'unreadable' },
    ],
    ['a plate of binary G-code that does not unpack', () => ({ bytes: project([{ index: 1, objects: [], gcode: undecodable }]), project: true, plate: null }), { toolpath: null, plates: [1], plate: 1, problem: 'binary' }],
    [
      'a plate of binary G-code',
      () => ({ bytes: project([{ index: 1, objects: [], gcode: binaryGcodeFile(gcodeBlocks(PLATE_2, COMPRESSION.deflate, 'meatpackComments')) }]), project: true, plate: null }),
      { toolpath: parseToolpath(encoder.encode(PLATE_2)), plates: [1], plate: 1, problem: null },
    ],
  ])('%s', async (_, request, expected) => {
    expect(summary(await loadToolpath(request()))).toEqual(expected);
  });
});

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
