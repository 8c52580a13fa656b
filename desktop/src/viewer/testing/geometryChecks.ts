// The test page of the geometry pipeline (built with `vite build --mode checks`): chromium runs
// the real model and STEP workers through it. The STEP engine base is set as in the browser edition.

import '../../platform/platform';
import { loadModelGeometry } from '../modelGeometry';
import { writeBinaryStl } from '../stl';
import * as bracket from './bracket';
import { triangleRows } from './shapes';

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
  const bytes = writeBinaryStl(triangleRows(count));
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

/** Milliseconds from the bytes of a binary STL of `count` triangles to the drawable geometry, per run. */
async function timeLoads(count: number, runs: number) {
  const bytes = writeBinaryStl(triangleRows(count));
  const times: number[] = [];
  for (let run = 0; run < runs; run += 1) {
    const copy = bytes.slice();
    const started = performance.now();
    const { geometry } = await loadModelGeometry(copy, 'stl');
    times.push(performance.now() - started);
    geometry.dispose();
  }
  return times;
}

Object.assign(window, { geometryChecks: { names: Object.keys(fixtures), load, framesWhileLoading, timeLoads } });
document.getElementById('status')!.textContent = 'ready';
