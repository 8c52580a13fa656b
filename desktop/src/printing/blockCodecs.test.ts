import { deflateSync } from 'node:zlib';

import { afterEach, describe, expect, it } from 'vitest';

import { heatshrinkDecode, inflateZlib, meatpackDecode } from './blockCodecs';
import { heatshrinkEncode, meatpackEncode } from './testing/slicedFixtures';

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const text = (bytes: Uint8Array | null) => (bytes === null ? null : decoder.decode(bytes));

/** Bits written from the most significant one, padded with zeros: "1 01000001" is the literal "A". */
function bitsToBytes(bits: string): Uint8Array {
  const clean = bits.replace(/ /g, '');
  const bytes = new Uint8Array(Math.ceil(clean.length / 8));
  for (let i = 0; i < clean.length; i += 1) if (clean[i] === '1') bytes[i >> 3]! |= 0x80 >> (i & 7);
  return bytes;
}

const literal = (character: string) => `1 ${character.charCodeAt(0).toString(2).padStart(8, '0')}`;
/** A back-reference of an 11-bit window and a 4-bit lookahead. */
const back11 = (distance: number, count: number) => `0 ${(distance - 1).toString(2).padStart(11, '0')} ${(count - 1).toString(2).padStart(4, '0')}`;

describe('heatshrinkDecode', () => {
  it.each<[string, string, number, string | null]>([
    ['literals', `${literal('G')} ${literal('1')}`, 0, 'G1'],
    ['a back-reference copying past its start', `${literal('a')} ${literal('b')} ${back11(2, 5)}`, 0, 'abababa'],
    ['a back-reference before the output gives zero bytes', `${literal('a')} ${back11(3, 3)}`, 0, 'a\0\0a'],
    ['the expected size cuts a copy short', `${literal('a')} ${back11(1, 16)}`, 4, 'aaaa'],
    ['an output shorter than expected fails', `${literal('a')} ${literal('b')}`, 3, null],
    ['padding bits too few for a back-reference end the data', `${literal('x')} 0000000`, 0, 'x'],
  ])('%s', (_, bits, expected, output) => {
    expect(text(heatshrinkDecode(bitsToBytes(bits), 11, 4, expected))).toBe(output);
  });

  it.each([
    [11, 4],
    [12, 4],
  ])('gives back what the test encoder packs with a %s-bit window', (windowBits, lookaheadBits) => {
    const source = encoder.encode('G1 X10.5 Y20 E.04612\nG1 X10.5 Y21 E.04612\n'.repeat(2000) + 'M84\n');
    const packed = heatshrinkEncode(source, windowBits, lookaheadBits);
    expect(packed.length).toBeLessThan(source.length / 4);
    expect(Buffer.compare(heatshrinkDecode(packed, windowBits, lookaheadBits, source.length)!, source)).toBe(0);
  });

  describe('a stated size the data cannot yield', () => {
    const made: number[] = [];
    const original = globalThis.Uint8Array;
    afterEach(() => {
      globalThis.Uint8Array = original;
      made.length = 0;
    });

    it.each([
      ['2 GiB in 100 bytes', 100, 2 ** 31, null],
      ['one byte past 8 per byte in', 100, 801, null],
    ])('%s is refused before anything is allocated', (_, length, stated, answer) => {
      globalThis.Uint8Array = new Proxy(original, {
        construct(target, args: [number]) {
          if (typeof args[0] === 'number') made.push(args[0]);
          return Reflect.construct(target, args);
        },
      });
      const data = new original(length).fill(0xff);
      expect(heatshrinkDecode(data, 11, 4, stated)).toBe(answer);
      expect(made).toEqual([]);
    });

    it('decodes the most the data can yield: 8 bytes out per byte in', () => {
      const data = bitsToBytes(`${literal('z')} ${back11(1, 16)}`);
      expect(data.length).toBe(4);
      expect(text(heatshrinkDecode(data, 11, 4, 17))).toBe('z'.repeat(17));
      expect(heatshrinkDecode(data, 11, 4, 33)).toBeNull();
    });
  });
});

describe('inflateZlib', () => {
  const source = encoder.encode('G1 X1 Y1 E.5\n'.repeat(1000));
  const packed = new Uint8Array(deflateSync(source));

  it.each<[string, Uint8Array, number | undefined, Uint8Array | null]>([
    ['a zlib stream', packed, undefined, source],
    ['a stream within its limit', packed, source.length, source],
    ['a stream past its limit', packed, source.length - 1, null],
    ['bytes that are no zlib stream', Uint8Array.from([1, 2, 3, 4, 5]), undefined, null],
    ['a stream cut short', packed.subarray(0, packed.length >> 1), undefined, null],
  ])('%s', async (_, data, limit, answer) => {
    expect(await inflateZlib(data, limit)).toEqual(answer);
  });
});

const FF = 0xff;

describe('meatpackDecode', () => {
  it.each<[string, number[], string]>([
    ['bytes as they are while packing is off', [...encoder.encode('M84\n')], 'M84\n'],
    ['packed pairs, the low code first', [FF, FF, 0xfb, 0x1d, 0xeb, 0x5a], 'G1 X.5'],
    ['a whole byte after a low code of 15', [FF, FF, 0xfb, 0x1f, 0x4d], 'M1'],
    ['a whole byte after a high code of 15', [FF, FF, 0xfb, 0xf1, 0x59], '1Y'],
    ['two whole bytes after a byte of 15s', [FF, FF, 0xfb, FF, 0x4d, 0x38], 'M8'],
    ['the high code dropped after a line feed', [FF, FF, 0xfb, 0x9c, 0x1d], '\nG1'],
    ['packing turned off by 0xFA and 0xF9', [FF, FF, 0xfb, 0x1d, FF, FF, 0xfa, 0x41, FF, FF, 0xfb, FF, FF, 0xf9, 0x42], 'G1AB'],
    ['a single 0xFF while packing is off as data', [FF, 0x41], '\xffA'],
    ['an unknown command byte ignored', [FF, FF, 0x01, 0x41], 'A'],
    ['E for code 11 and blanks put back on a G line in the no-spaces mode', [FF, FF, 0xfb, FF, FF, 0xf7, 0x1d, 0x2e, 0xab, 0xc5, FF, 0x4d, 0x59, 0xbf, 0x20], 'G1 X2 E.5\nMY E'],
    ['no blank doubled, none before a line’s first letter', [FF, FF, 0xf7, ...encoder.encode('G1 X1Y2\nX3\n')], 'G1 X1 Y2\nX3\n'],
    ['the no-spaces mode turned off', [FF, FF, 0xf7, FF, FF, 0xf6, ...encoder.encode('G1X1\n')], 'G1X1\n'],
  ])('%s', (_, data, output) => {
    expect(new TextDecoder('latin1').decode(meatpackDecode(Uint8Array.from(data)))).toBe(output);
  });

  it.each([
    ['with its blanks', false],
    ['in the no-spaces mode', true],
  ])('gives back what the test packer packs %s', (_, noSpaces) => {
    const source = 'G1 Z.2 F720\nG1 X60 E9 F1000\nG1 E-.8 F2100\nM221 S95\nG92 E0\n'.repeat(500);
    const unpacked = decoder.decode(meatpackDecode(meatpackEncode(source, { noSpaces })));
    expect(unpacked).toBe(source);
  });

  it('grows its output past twice the input when blanks are put back', () => {
    const packed = Uint8Array.from([FF, FF, 0xfb, FF, FF, 0xf7, 0xed, ...new Array(100).fill(0xee)]);
    expect(decoder.decode(meatpackDecode(packed))).toBe(`G${' X'.repeat(201)}`);
  });
});
