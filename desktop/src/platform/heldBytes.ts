// Bytes the desktop program holds at its loopback address, fetched where they are needed (a worker
// too), a few MiB at a time: part N of "<address>?part=N" answers with the whole size in
// "X-Corvantile-Size", each part once. The shell's own `invoke` takes raw answers the same way.

/** The sentence of any failure to take the bytes, as the shell's `invoke` gives it. */
export const NOT_PASSED = "Corvantile could not pass the answer's bytes to the window. Try again.";

/** Parts asked for before the first of them has come. */
const IN_FLIGHT = 2;

interface Part {
  size: number;
  bytes: Uint8Array;
}

async function fetchPart(address: string, part: number): Promise<Part> {
  try {
    const response = await fetch(`${address}?part=${part}`, { cache: 'no-store' });
    if (response.ok) return { size: Number(response.headers.get('x-corvantile-size')), bytes: new Uint8Array(await response.arrayBuffer()) };
  } catch {
    // told below, in words the user can act on
  }
  throw new Error(NOT_PASSED);
}

/** Every part in order into one buffer of the size they name; fails with `NOT_PASSED`. */
export async function fetchHeldBytes(address: string): Promise<Uint8Array> {
  const first = await fetchPart(address, 0);
  if (first.size === first.bytes.length) return first.bytes;
  const { size } = first;
  const step = first.bytes.length;
  if (step === 0 || !Number.isSafeInteger(size) || size < step) throw new Error(NOT_PASSED);
  const parts = Math.ceil(size / step);
  const whole = new Uint8Array(size);
  const asked = new Map<number, Promise<Part>>();
  const ask = (part: number) => {
    if (part < parts && !asked.has(part)) asked.set(part, fetchPart(address, part));
  };
  try {
    let part = first;
    for (let at = 0, index = 0; ; index += 1) {
      if (part.bytes.length === 0 || part.size !== size || at + part.bytes.length > size) throw new Error(NOT_PASSED);
      whole.set(part.bytes, at);
      at += part.bytes.length;
      if (at === size) return whole;
      for (let next = index + 1; next <= index + IN_FLIGHT; next += 1) ask(next);
      const next = asked.get(index + 1);
      if (next === undefined) throw new Error(NOT_PASSED);
      part = await next;
    }
  } finally {
    // Not waited for once a part fails.
    for (const pending of asked.values()) pending.catch(() => undefined);
  }
}
