import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { describe, expect, it } from 'vitest';

import { MODEL_UNREADABLE } from '../modelErrors';
import { writeBinaryStl } from '../stl';
import { box, wedge } from '../testing/shapes';
import { readStl } from './meshReaders';

function loaderCorners(bytes: Uint8Array): Float32Array {
  return new STLLoader().parse(bytes.slice().buffer).getAttribute('position').array as Float32Array;
}

describe('reading an STL', () => {
  const odd = [1e38, -0, 3.4e-39, NaN, Infinity, -5.5, 0.1, 1 / 3, -1e-7];
  it.each<[string, Uint8Array]>([
    ['a box', writeBinaryStl(box([-1, -2, -3], [4, 5, 6]))],
    ['corners that are not finite or are tiny', writeBinaryStl([...wedge(), ...odd])],
    // Its header begins with "solid", but its length is what its count declares.
    ['a binary file whose header says solid', writeBinaryStl(box([0, 0, 0], [1, 1, 1]), new TextEncoder().encode('solid binary'))],
    ['a binary file with bytes after its last triangle', new Uint8Array([...writeBinaryStl(wedge()), 7, 7, 7])],
  ])('reads %s as binary with the corners the scene library reads', async (_name, bytes) => {
    expect(Array.from((await readStl(bytes)).positions)).toEqual(Array.from(loaderCorners(bytes)));
  });

  it('refuses a binary file shorter than its count declares', async () => {
    await expect(readStl(writeBinaryStl(wedge()).subarray(0, 100))).rejects.toThrow(MODEL_UNREADABLE);
  });

  it('reads a text file through the scene library', async () => {
    const text = 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n';
    expect(Array.from((await readStl(new TextEncoder().encode(text))).positions)).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  });
});
