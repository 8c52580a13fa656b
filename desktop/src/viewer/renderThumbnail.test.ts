import { BufferAttribute, BufferGeometry, Sphere, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';

import { drawingParts, TRIANGLES_PER_TURN } from './renderThumbnail';

/** Non-indexed triangles whose coordinates count up, bounded by a sphere. */
function triangles(count: number): BufferGeometry {
  const geometry = new BufferGeometry();
  geometry.setAttribute('position', new BufferAttribute(Float32Array.from({ length: count * 9 }, (_, i) => i), 3));
  geometry.setAttribute('normal', new BufferAttribute(Float32Array.from({ length: count * 9 }, (_, i) => -i), 3));
  geometry.boundingSphere = new Sphere(new Vector3(1, 2, 3), 4);
  return geometry;
}

describe('the parts a picture is drawn in', () => {
  it.each([
    ['one triangle', 1, [1]],
    ['exactly one turn of triangles', TRIANGLES_PER_TURN, [TRIANGLES_PER_TURN]],
    ['one triangle over two turns', 2 * TRIANGLES_PER_TURN + 1, [TRIANGLES_PER_TURN, TRIANGLES_PER_TURN, 1]],
  ])('splits %s into runs of at most one turn, in order, over the same arrays', (_, count, sizes) => {
    const geometry = triangles(count);
    const parts = drawingParts(geometry);
    expect(parts.map((part) => part.getAttribute('position').count / 3)).toEqual(sizes);
    if (parts.length === 1) expect(parts[0]).toBe(geometry);
    for (const name of ['position', 'normal']) {
      const whole = geometry.getAttribute(name).array as Float32Array;
      const arrays = parts.map((part) => part.getAttribute(name).array as Float32Array);
      expect(arrays.every((array) => array.buffer === whole.buffer)).toBe(true);
      const joined = new Float32Array(whole.length);
      arrays.reduce((at, array) => (joined.set(array, at), at + array.length), 0);
      expect(joined.every((value, i) => value === whole[i])).toBe(true);
    }
    expect(parts.every((part) => part.boundingSphere === geometry.boundingSphere)).toBe(true);
  });

  it('draws an indexed geometry whole', () => {
    const geometry = triangles(TRIANGLES_PER_TURN + 1);
    geometry.setIndex([0, 1, 2]);
    expect(drawingParts(geometry)).toEqual([geometry]);
  });
});
