import { describe, expect, it } from 'vitest';

import { isAsciiStl, readStlTriangles, STL_ENDS_EARLY, STL_TOO_SHORT, StlError, stlHeaderFor, writeBinaryStl } from './stl';
import { bracketAsciiStl, bracketTriangles } from './testing/bracket';

const encode = (text: string) => new TextEncoder().encode(text);

/** A binary STL of `records` zeroed records that declares `count`, its header beginning with `start`. */
function binary(count: number, records: number, start = ''): Uint8Array {
  const bytes = new Uint8Array(84 + 50 * records);
  bytes.set(encode(start));
  new DataView(bytes.buffer).setUint32(80, count, true);
  return bytes;
}

function padded(text: string, length: number): Uint8Array {
  const bytes = new Uint8Array(length).fill(0x20);
  bytes.set(encode(text));
  return bytes;
}

describe('reading STL', () => {
  it.each([
    ['a short file that does not begin with "solid"', new Uint8Array(60), false],
    ['an 80-byte file that begins with "solid"', padded('solid x', 80), true],
    ['a binary file whose header begins with "solid" and whose length matches its count', binary(2, 2, 'solid part'), false],
    ['the same file with one byte more', new Uint8Array([...binary(2, 2, 'solid part'), 0]), true],
    ['"Solid" in capitals', padded('Solid x', 80), false],
  ])('takes %s as text: %s', (_, bytes, text) => {
    expect(isAsciiStl(bytes)).toBe(text);
  });

  it.each([
    ['shorter than 84 bytes', new Uint8Array(83), STL_TOO_SHORT],
    ['with a count of 10 and room for 9', binary(10, 9), STL_ENDS_EARLY],
    ['declaring 100,000,000 triangles in 184 bytes', binary(100_000_000, 2), STL_ENDS_EARLY],
  ])('refuses a binary file %s', (_, bytes, message) => {
    expect(() => readStlTriangles(bytes)).toThrow(new StlError(message));
  });

  it('reads a count of 10 with room for 11, ignoring the rest', () => {
    expect(readStlTriangles(binary(10, 11)).length).toBe(90);
  });

  it('reads a text file with one extra byte as text, giving no triangles', () => {
    expect(readStlTriangles(new Uint8Array([...binary(2, 2, 'solid part'), 0])).length).toBe(0);
  });

  it('counts only well-formed vertex lines, three corners a triangle', () => {
    const lines = [
      'solid odd',
      'vertex 1 2 3',
      'vertex 4 5 6',
      'vertex 7 8', // two numbers
      'vertex 1 two 3', // a word
      'VERTEX 1 1 1', // the keyword in capitals
      '\tvertex   7   8  9',
      'vertex nan 1 1',
      'vertex -NaN 2 2',
      'facet normal 1 2 3',
      'vertex 1e2 +2 -.5',
      'vertex 3 3 3',
      'vertex 4 4 4', // a seventh accepted line: dropped with the incomplete last triangle
      'endsolid',
    ];
    const list = readStlTriangles(encode(lines.join('\r\n')));
    expect(list.length).toBe(18);
    expect([...list.subarray(0, 9)]).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(list[9]).toBeNaN();
    expect(list[12]).toBeNaN();
    expect([...list.subarray(15)]).toEqual([100, 2, -0.5]);
  });

  it('reads text and binary forms of the bracket alike', () => {
    expect(readStlTriangles(bracketAsciiStl())).toEqual(bracketTriangles);
    expect(readStlTriangles(writeBinaryStl(bracketTriangles))).toEqual(bracketTriangles);
  });
});

describe('writing STL', () => {
  it('writes 84 + 50 bytes a triangle, the unit normal, and the corners', () => {
    const bytes = writeBinaryStl([0, 0, 0, 2, 0, 0, 0, 2, 0, 5]);
    const view = new DataView(bytes.buffer);
    expect(bytes.length).toBe(134);
    expect(view.getUint32(80, true)).toBe(1);
    expect([0, 4, 8].map((at) => view.getFloat32(84 + at, true))).toEqual([0, 0, 1]);
    expect(view.getFloat32(84 + 12 + 12, true)).toBe(2);
    expect(view.getUint16(84 + 48, true)).toBe(0);
  });

  it('gives a triangle with three equal corners the normal (0, 0, 0)', () => {
    const view = new DataView(writeBinaryStl([1, 1, 1, 1, 1, 1, 1, 1, 1]).buffer);
    expect([0, 4, 8].map((at) => view.getFloat32(84 + at, true))).toEqual([0, 0, 0]);
  });

  it.each([
    ['a binary source passes its own header on', writeBinaryStl(bracketTriangles, encode('made by a CAD program')), 'made by a CAD program'],
    ['a text source gets the text', bracketAsciiStl(), 'Corvantile transformed'],
    ['a short source gets the text', new Uint8Array(10), 'Corvantile transformed'],
  ])('chooses the header: %s', (_, source, text) => {
    const header = stlHeaderFor(source, 'Corvantile transformed');
    expect(header.length).toBe(80);
    expect(new TextDecoder().decode(header).replace(/\0+$/, '')).toBe(text);
  });

  it('cuts a long header text at 80 bytes', () => {
    expect(stlHeaderFor(new Uint8Array(0), 'x'.repeat(100))).toEqual(new Uint8Array(80).fill(0x78));
  });
});
