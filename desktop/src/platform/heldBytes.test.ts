import { afterEach, describe, expect, it, vi } from 'vitest';

import { fetchHeldBytes, NOT_PASSED } from './heldBytes';
import { counting, HELD_ADDRESS as ADDRESS, serveHeld as serve } from './testing/heldServer';

afterEach(() => vi.unstubAllGlobals());

describe('fetching held bytes', () => {
  it.each([
    ['one short part', 5, 8, [0]],
    ['exactly one part', 8, 8, [0]],
    ['two whole parts', 16, 8, [0, 1]],
    ['three parts, the last short', 21, 8, [0, 1, 2]],
    ['many parts', 8 * 7 + 1, 8, [0, 1, 2, 3, 4, 5, 6, 7]],
  ])('takes %s byte for byte, each part once and none past the last, at most two in flight', async (_, size, step, parts) => {
    const whole = counting(size);
    const served = serve(whole, step);
    expect(await fetchHeldBytes(ADDRESS)).toEqual(whole);
    expect([...served.asked].sort((a, b) => a - b)).toEqual(parts);
    expect(served.mostInFlight).toBeLessThanOrEqual(2);
  });

  it.each([
    ['a part refused', (part: number, response: Response) => (part === 2 ? new Response('', { status: 404 }) : response)],
    ['a part that fails to come', (part: number, response: Response) => (part === 1 ? Promise.reject(new TypeError('network')) : response)],
    ['a size that changes', (part: number, response: Response) => (part === 1 ? new Response(new Uint8Array(8), { headers: { 'x-corvantile-size': '30' } }) : response)],
    ['an empty part', (part: number, response: Response) => (part === 1 ? new Response(new Uint8Array(0), { headers: { 'x-corvantile-size': '21' } }) : response)],
    ['a part too long', (part: number, response: Response) => (part === 2 ? new Response(new Uint8Array(8), { headers: { 'x-corvantile-size': '21' } }) : response)],
    ['a first part without a size', (part: number, response: Response) => (part === 0 ? new Response(new Uint8Array(8)) : response)],
    ['a middle part short of the whole', (part: number, response: Response) => (part === 1 ? new Response(new Uint8Array(3), { headers: { 'x-corvantile-size': '21' } }) : response)],
  ])('fails with the sentence the user can act on for %s', async (_, answer) => {
    serve(counting(21), 8, answer);
    await expect(fetchHeldBytes(ADDRESS)).rejects.toThrow(NOT_PASSED);
  });
});
