// Standard Base64 with padding, worked in pieces: no call gets more arguments than an engine
// allows, and no binary string as large as the model is ever made.

// A multiple of 3 whose bytes stay far below the argument count engines allow one call.
const PIECE = 3 * 8_192;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

export function encodeBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let at = 0; at < bytes.length; at += PIECE) {
    pieces.push(btoa(String.fromCharCode(...bytes.subarray(at, at + PIECE))));
  }
  return pieces.join('');
}

/** The bytes of standard Base64 text; null for text that is not valid Base64. */
export function decodeBase64(text: string): Uint8Array | null {
  if (text.length % 4 !== 0 || !BASE64.test(text)) return null;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const bytes = new Uint8Array((text.length / 4) * 3 - padding);
  const step = (PIECE / 3) * 4;
  let filled = 0;
  try {
    for (let at = 0; at < text.length; at += step) {
      const binary = atob(text.slice(at, at + step));
      for (let i = 0; i < binary.length; i += 1) bytes[filled + i] = binary.charCodeAt(i);
      filled += binary.length;
    }
  } catch {
    return null;
  }
  return filled === bytes.length ? bytes : null;
}
