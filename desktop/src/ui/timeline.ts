// Named steps of the page's work in the performance timeline, where the benchmarks read them; each
// name keeps only its latest run, so a long session does not fill the timeline.

/** Notes the step `name` as having run from `start` (a `performance.now()` time) until now. */
export function noteStep(name: string, start: number): void {
  if (typeof performance === 'undefined' || typeof performance.measure !== 'function') return;
  performance.clearMeasures(name);
  performance.measure(name, { start, end: performance.now() });
}
