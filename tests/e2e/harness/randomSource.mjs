// Seeded numbers for the node-side tests and benchmarks, so that a failing seed can be replayed (the
// page's tests have the same generator in desktop/src/store/testing/randomSource.ts).

/** A small seeded generator (mulberry32): numbers in [0, 1), the same for the same seed. */
export function randomSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), 1 | state);
    mixed = (mixed + Math.imul(mixed ^ (mixed >>> 7), 61 | mixed)) ^ mixed;
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}
