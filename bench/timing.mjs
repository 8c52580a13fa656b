// Timing for the benchmarks: work run many times, its figures in milliseconds.
import { performance } from 'node:perf_hooks';

const ascending = (values) => [...values].sort((a, b) => a - b);

export const median = (values) => ascending(values)[Math.floor(values.length / 2)];
export const p95 = (values) => ascending(values)[Math.max(0, Math.ceil(values.length * 0.95) - 1)];

/** Runs `work` once, awaited; its time and what it answered. */
export async function timed(work) {
  const start = performance.now();
  const value = await work();
  return { ms: performance.now() - start, value };
}

/**
 * Runs `work` `warmUp` times untimed, then `runs` times timed; `prepare` runs before each run,
 * outside the time, and hands `work` what it returns. The answer is the last run's.
 */
export function timeRuns(work, { runs, warmUp = 0, prepare = () => undefined }) {
  const times = [];
  let answer;
  for (let run = 0; run < warmUp + runs; run += 1) {
    const given = prepare();
    const start = performance.now();
    answer = work(given);
    if (run >= warmUp) times.push(performance.now() - start);
  }
  return { answer, median: median(times), p95: p95(times) };
}

/**
 * Whether this is the smoke run of `bench/run --smoke`: every benchmark once, on a tiny input, only
 * to see that it still runs and prints its figures.
 */
export const smoke = process.env.CORVANTILE_BENCH_SMOKE === '1';

/** The full run's size, or the smoke run's tiny one. */
export const sized = (full, tiny) => (smoke ? tiny : full);
