// Work started in order and kept a few items ahead of the one being taken: the program copies
// several files at once while their answers are taken one by one, in order.

/** Calls to the program under way at once: one a processor. */
export const IN_FLIGHT = Math.max(1, globalThis.navigator?.hardwareConcurrency ?? 4);

export type Settled<R> = { value: R } | { error: unknown };

/**
 * Answers `take(index)`, the settled work of item `index`, once the work of every item up to
 * `index + inFlight - 1` has been started.
 */
export function startedAhead<T, R>(items: readonly T[], inFlight: number, work: (item: T) => Promise<R>): (index: number) => Promise<Settled<R>> {
  const started: Promise<Settled<R>>[] = [];
  return (index) => {
    while (started.length < Math.min(items.length, index + Math.max(1, inFlight))) {
      started.push(
        work(items[started.length]!).then(
          (value) => ({ value }),
          (error: unknown) => ({ error }),
        ),
      );
    }
    return started[index]!;
  };
}
