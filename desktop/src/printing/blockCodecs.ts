// The codecs of binary G-code blocks: zlib through the platform's deflate stream, heatshrink and
// MeatPack. Each answers fresh bytes, or null where the data does not decode; none trusts a size
// the file states further than the data could yield.

import { joinBytes } from '../platform/bytes';

/** The inflated bytes of a zlib stream, or null when it fails or inflates past `limit` bytes. */
export async function inflateZlib(data: Uint8Array, limit = Infinity): Promise<Uint8Array | null> {
  const chunks: Uint8Array[] = [];
  let total = 0;
  try {
    const stream = new Blob([data as BlobPart]).stream().pipeThrough(new DecompressionStream('deflate'));
    const reader = stream.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.length;
      if (total > limit) {
        await reader.cancel().catch(() => undefined);
        return null;
      }
      chunks.push(value);
    }
  } catch {
    return null;
  }
  return joinBytes(chunks, total);
}

/** Bytes written one at a time into room that doubles when full. */
class ByteWriter {
  bytes: Uint8Array;
  length = 0;

  constructor(room: number) {
    this.bytes = new Uint8Array(room);
  }

  put(byte: number): void {
    if (this.length === this.bytes.length) {
      const grown = new Uint8Array(this.bytes.length * 2);
      grown.set(this.bytes);
      this.bytes = grown;
    }
    this.bytes[this.length++] = byte;
  }

  /** The bytes written, cut to their length. */
  done(): Uint8Array {
    return this.bytes.length === this.length ? this.bytes : this.bytes.slice(0, this.length);
  }
}

/** A heatshrink back-reference of at most 16 bytes costs at least 16 bits: no more than 8 bytes out per byte in. */
const HEATSHRINK_MAX_RATIO = 8;

/**
 * Heatshrink with `windowBits`/`lookaheadBits`, bits read from each byte's most significant one.
 * With `expectedSize` above 0 the output is exactly that long or the answer is null; a size the
 * data could not yield is refused before anything is allocated.
 */
export function heatshrinkDecode(data: Uint8Array, windowBits: number, lookaheadBits: number, expectedSize = 0): Uint8Array | null {
  if (expectedSize > data.length * HEATSHRINK_MAX_RATIO) return null;
  const output = new ByteWriter(Math.max(expectedSize, 1024));
  let at = 0;
  let held = 0;
  let heldBits = 0;
  const bitsLeft = () => (data.length - at) * 8 + heldBits;
  const bits = (count: number): number => {
    while (heldBits < count) {
      held = (held << 8) | data[at++]!;
      heldBits += 8;
    }
    heldBits -= count;
    const value = (held >>> heldBits) & ((1 << count) - 1);
    held &= (1 << heldBits) - 1;
    return value;
  };
  const wanted = expectedSize > 0 ? expectedSize : Infinity;
  while (output.length < wanted) {
    if (bitsLeft() < 1) break;
    if (bits(1) === 1) {
      if (bitsLeft() < 8) break;
      output.put(bits(8));
      continue;
    }
    if (bitsLeft() < windowBits + lookaheadBits) break;
    const back = bits(windowBits) + 1;
    const count = bits(lookaheadBits) + 1;
    for (let i = 0; i < count && output.length < wanted; i += 1) output.put(output.length >= back ? output.bytes[output.length - back]! : 0);
  }
  if (output.length < wanted && expectedSize > 0) return null;
  return output.done();
}

// MeatPack's command bytes, each after two 0xFF.
const PACKING_ON = 0xfb;
const PACKING_OFF = [0xfa, 0xf9];
const NO_SPACES_ON = 0xf7;
const NO_SPACES_OFF = 0xf6;
const SIGNAL = 0xff;
const WHOLE_BYTE = 15;

const LINE_FEED = 0x0a;
const BLANK = 0x20;
const PACKED = [...'0123456789. \nGX'].map((character) => character.charCodeAt(0));
const E = 0x45;
const G = 0x47;
/** The letters before which the no-spaces mode puts the blank back on a "G" line. */
const SPACED_LETTERS = new Set([...'XYZEFIJRSGPWHCA'].map((character) => character.charCodeAt(0)));

/** MeatPack-packed G-code unpacked; the output grows from the input's length. */
export function meatpackDecode(data: Uint8Array): Uint8Array {
  const output = new ByteWriter(Math.max(64, data.length * 2));
  let packing = false;
  let noSpaces = false;
  let lineStart = 0;
  const put = (byte: number) => {
    const { bytes, length } = output;
    if (noSpaces && SPACED_LETTERS.has(byte) && length > lineStart && bytes[lineStart] === G && bytes[length - 1] !== BLANK) output.put(BLANK);
    output.put(byte);
    if (byte === LINE_FEED) lineStart = output.length;
  };
  const character = (code: number) => (noSpaces && code === 11 ? E : PACKED[code]!);
  let i = 0;
  while (i < data.length) {
    const byte = data[i]!;
    if (byte === SIGNAL && data[i + 1] === SIGNAL) {
      const command = data[i + 2];
      i += 3;
      if (command === PACKING_ON) packing = true;
      else if (command !== undefined && PACKING_OFF.includes(command)) packing = false;
      else if (command === NO_SPACES_ON) noSpaces = true;
      else if (command === NO_SPACES_OFF) noSpaces = false;
      continue;
    }
    i += 1;
    if (!packing) {
      put(byte);
      continue;
    }
    const low = byte & 0x0f;
    const high = byte >> 4;
    if (low === WHOLE_BYTE) {
      if (i < data.length) put(data[i++]!);
    } else {
      put(character(low));
      if (character(low) === LINE_FEED) continue;
    }
    if (high === WHOLE_BYTE) {
      if (i < data.length) put(data[i++]!);
    } else {
      put(character(high));
    }
  }
  return output.done();
}
