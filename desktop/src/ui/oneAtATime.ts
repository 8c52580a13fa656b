// Changes a section starts from its buttons, run one at a time; the last failure's text stays
// until the next change starts or the section clears it.

import { useCallback, useRef, useState } from 'react';

import { failureText } from './failureText';

/**
 * Runs a change unless one is running (then answers false at once); true when it worked. It never
 * fails: a change's failure shows as `problem`.
 */
export type RunChange = (change: () => Promise<unknown>) => Promise<boolean>;

/** `fallback` stands in for a failure that has no text of its own. */
export function useOneAtATime(fallback: string): { busy: boolean; problem: string | null; run: RunChange; clear: () => void } {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const run = useCallback<RunChange>(
    async (change) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      setProblem(null);
      try {
        await change();
        return true;
      } catch (error) {
        setProblem(failureText(error, fallback) || fallback);
        return false;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [fallback],
  );
  const clear = useCallback(() => setProblem(null), []);
  return { busy, problem, run, clear };
}
