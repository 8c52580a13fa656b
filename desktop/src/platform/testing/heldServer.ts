// A stand-in for the program's loopback server of held bytes, over a stubbed `fetch`; the test
// calls `vi.unstubAllGlobals()` after.

import { vi } from 'vitest';

import type { FileAddress } from '../../store/files';

export const HELD_ADDRESS = 'http://127.0.0.1:4000/ticket';

/** The numbers 0, 1, 2… as bytes, so that a part out of place shows. */
export function counting(size: number): Uint8Array {
  return Uint8Array.from({ length: size }, (_, at) => at % 251);
}

export interface Served {
  /** The address to hand out. */
  held: FileAddress;
  asked: number[];
  /** The most parts asked for and not yet answered at once. */
  mostInFlight: number;
}

/** Serves `whole` in parts of `step`, each once; `answer` may change a part's answer. */
export function serveHeld(whole: Uint8Array, step = 8, answer: (part: number, response: Response) => Response | Promise<never> = (_, r) => r): Served {
  const served: Served = { held: { address: HELD_ADDRESS }, asked: [], mostInFlight: 0 };
  let inFlight = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const part = Number(new URL(url).searchParams.get('part'));
      served.asked.push(part);
      inFlight += 1;
      served.mostInFlight = Math.max(served.mostInFlight, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 0));
      inFlight -= 1;
      const bytes = whole.slice(part * step, (part + 1) * step);
      const ok = served.asked.indexOf(part) === served.asked.lastIndexOf(part) && part * step < whole.length;
      const response = ok
        ? new Response(bytes, { headers: { 'x-corvantile-size': String(whole.length) } })
        : new Response('', { status: 404 });
      return answer(part, response);
    }),
  );
  return served;
}
