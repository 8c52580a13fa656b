// The tool-path checks of the geometry test page: a G-code file read through the program's
// `test_read_file`, its tool paths read by the real tool-path worker and on the page's thread,
// beside a plain scan of the same bytes, each in milliseconds per run.

import { parseToolpath } from '../../printing/toolpath';
import { startToolpathWorker } from '../toolpathReading';

let bytes: Uint8Array = new Uint8Array(0);

interface Internals {
  invoke: (name: string, args: unknown) => Promise<Uint8Array>;
}

/** Reads the file into the page; answers its size. */
async function read(path: string): Promise<number> {
  bytes = await (window as unknown as { __CORVANTILE_INTERNALS__: Internals }).__CORVANTILE_INTERNALS__.invoke('test_read_file', { path });
  return bytes.length;
}

async function times(runs: number, work: () => unknown): Promise<number[]> {
  const measured: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const started = performance.now();
    await work();
    measured.push(performance.now() - started);
  }
  return measured;
}

/** The worker's whole reading: the bytes copied in, parsed, the segments moved back. */
const inWorker = (runs: number) => times(runs, () => startToolpathWorker({ bytes, project: false, plate: null }).result);

const onPage = (runs: number) => times(runs, () => parseToolpath(bytes));

/** Every byte read once and summed, the least a parser of the bytes must do. */
const scan = (runs: number) =>
  times(runs, () => {
    let sum = 0;
    for (let i = 0; i < bytes.length; i += 1) sum += bytes[i]!;
    return sum;
  });

Object.assign(window, { toolpathChecks: { read, inWorker, onPage, scan } });
