// Takes a held raw answer's address and fetches its parts in order, as the model worker does;
// answers each part's length and size header, and the SHA-256 of the whole.
self.onmessage = async ({ data: address }) => {
  const lengths = [];
  const sizes = [];
  const parts = [];
  for (let part = 0, taken = 0, size = 1; taken < size; part += 1) {
    const response = await fetch(`${address}?part=${part}`, { cache: 'no-store' });
    const bytes = new Uint8Array(await response.arrayBuffer());
    size = Number(response.headers.get('x-corvantile-size'));
    lengths.push(bytes.length);
    sizes.push(size);
    parts.push(bytes);
    taken += bytes.length;
    if (bytes.length === 0) break;
  }
  const whole = new Uint8Array(await new Blob(parts).arrayBuffer());
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', whole));
  self.postMessage({ lengths, sizes, sha256: Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('') });
};
