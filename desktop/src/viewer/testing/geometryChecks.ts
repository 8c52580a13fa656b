// The test page of the geometry pipeline (built with `vite build --mode checks`): chromium runs
// the real model and STEP workers through it. The STEP engine base is set as in the browser edition.

import '../../platform/platform';
import { loadModelGeometry } from '../modelGeometry';
import { writeBinaryStl } from '../stl';
import * as bracket from './bracket';

const fixtures: Record<string, [string, () => Uint8Array]> = {
  'binary STL': ['stl', bracket.bracketBinaryStl],
  'ASCII STL': ['stl', bracket.bracketAsciiStl],
  OBJ: ['obj', bracket.bracketObj],
  '3MF': ['3mf', () => bracket.bracket3mf()],
  AMF: ['amf', bracket.bracketAmf],
  'ZIP-packed AMF': ['amf', bracket.bracketZippedAmf],
  'ASCII PLY': ['ply', bracket.bracketAsciiPly],
  'binary PLY': ['ply', bracket.bracketBinaryPly],
  STEP: ['step', bracket.bracketStep],
};

/** A binary STL of `count` small triangles in rows, none sharing a corner. */
function manyTriangles(count: number): Uint8Array {
  const list = new Float32Array(count * 9);
  for (let t = 0; t < count; t += 1) {
    const x = t % 1000, y = Math.floor(t / 1000);
    list.set([x, y, 0, x + 1, y, 0, x, y + 1, 1], t * 9);
  }
  return writeBinaryStl(list);
}

async function load(name: string) {
  const [ext, make] = fixtures[name]!;
  const { geometry, measurements } = await loadModelGeometry(make(), ext);
  const result = {
    measurements,
    corners: geometry.getAttribute('position').count,
    box: [...geometry.boundingBox!.min.toArray(), ...geometry.boundingBox!.max.toArray()],
  };
  geometry.dispose();
  return result;
}

/** Loads a large STL while counting animation frames; answers the frames seen and the longest gap. */
async function framesWhileLoading(count: number) {
  const bytes = manyTriangles(count);
  const stamps: number[] = [];
  let loading = true;
  const tick = (time: number) => {
    stamps.push(time);
    if (loading) requestAnimationFrame(tick);
  };
  await new Promise((resolve) => requestAnimationFrame(resolve));
  requestAnimationFrame(tick);
  const started = performance.now();
  const { measurements } = await loadModelGeometry(bytes, 'stl');
  const loadMs = performance.now() - started;
  loading = false;
  const gaps = stamps.slice(1).map((stamp, i) => stamp - stamps[i]!);
  return { triangles: measurements.triangles, frames: stamps.length, longestGapMs: Math.max(0, ...gaps), loadMs };
}

Object.assign(window, { geometryChecks: { names: Object.keys(fixtures), load, framesWhileLoading } });
document.getElementById('status')!.textContent = 'ready';
