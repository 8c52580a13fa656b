// Model pictures: one off-screen renderer for the page's life draws each model once, lit and
// framed as in the 3D view, and a worker encodes it as a JPEG. A large model is drawn a part per
// turn; each part and the reading of the pixels wait, turn by turn, until GL has drawn what came
// before, so no frame waits for a whole drawing.

import { BufferAttribute, BufferGeometry, type MeshStandardMaterial, PerspectiveCamera, WebGLRenderer } from 'three';

import { buildModelScene, frameCamera, modelMaterial } from './modelScene';
import { PictureEncoder } from './pictureEncoder';

export { THUMBNAIL_NOT_ENCODED } from './pictureEncoder';
export const THUMBNAIL_WIDTH = 480;
export const THUMBNAIL_HEIGHT = 360;
export const THUMBNAIL_BACKGROUND = 0x0d0d18;
const JPEG_QUALITY = 0.86;
const FIELD_OF_VIEW = 40;
/** At most this many triangles are drawn in one turn. */
export const TRIANGLES_PER_TURN = 25_000;
/** A wait for GL ends after this many turns; what comes next then waits for GL on the page's thread. */
const MOST_TURNS_WAITED = 30;

interface Shared {
  renderer: WebGLRenderer;
  /** Kept for the page's life, so its shader is built once. */
  material: MeshStandardMaterial;
  encoder: PictureEncoder;
}

let shared: Shared | null = null;
/** The drawing before this one; the renderer draws one model at a time. */
let previous: Promise<unknown> = Promise.resolve();

function startPictureWorker(): Worker {
  return new Worker(new URL('../workers/pictureWorker.ts', import.meta.url), { type: 'module' });
}

function sharedRenderer(): Shared {
  if (shared) return shared;
  const canvas = document.createElement('canvas');
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, false);
  shared = { renderer, material: modelMaterial(), encoder: new PictureEncoder(startPictureWorker) };
  return shared;
}

/**
 * The geometry's triangles in runs of at most `TRIANGLES_PER_TURN`, each over the same arrays and
 * bounded by the whole's sphere; the geometry itself when it is one run or indexed.
 */
export function drawingParts(geometry: BufferGeometry): BufferGeometry[] {
  const position = geometry.getAttribute('position');
  const normal = geometry.getAttribute('normal');
  if (geometry.index !== null || !(position instanceof BufferAttribute) || !(normal instanceof BufferAttribute)) return [geometry];
  const triangles = Math.floor(position.count / 3);
  if (triangles <= TRIANGLES_PER_TURN) return [geometry];
  const parts: BufferGeometry[] = [];
  for (let first = 0; first < triangles; first += TRIANGLES_PER_TURN) {
    const [from, to] = [first * 9, Math.min(triangles, first + TRIANGLES_PER_TURN) * 9];
    const part = new BufferGeometry();
    part.setAttribute('position', new BufferAttribute(position.array.subarray(from, to), 3));
    part.setAttribute('normal', new BufferAttribute(normal.array.subarray(from, to), 3));
    part.boundingSphere = geometry.boundingSphere;
    parts.push(part);
  }
  return parts;
}

/** Waits turn by turn until GL has drawn what it was given, so that nothing after it waits on the page's thread. */
async function drawnByGl(gl: WebGL2RenderingContext, nextTurn: () => Promise<void>): Promise<void> {
  const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  try {
    for (let turn = 0; turn < MOST_TURNS_WAITED; turn += 1) {
      await nextTurn();
      if (fence === null || gl.clientWaitSync(fence, 0, 0) !== gl.TIMEOUT_EXPIRED) return;
    }
  } finally {
    gl.deleteSync(fence);
  }
}

async function draw(geometry: BufferGeometry, nextTurn: () => Promise<void>): Promise<Uint8Array> {
  const { renderer, material, encoder } = sharedRenderer();
  const model = buildModelScene(geometry, { grid: false, background: THUMBNAIL_BACKGROUND, material });
  const parts = drawingParts(geometry);
  const pixels = new Uint8Array(THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT * 4);
  try {
    const aspect = THUMBNAIL_WIDTH / THUMBNAIL_HEIGHT;
    const camera = new PerspectiveCamera(FIELD_OF_VIEW, aspect, 0.1, 1000);
    frameCamera(camera, model, aspect);
    const gl = renderer.getContext() as WebGL2RenderingContext;
    await nextTurn();
    for (const [at, part] of parts.entries()) {
      model.mesh.geometry = part;
      // The first part clears to the background; the rest draw over it.
      if (at === 1) {
        renderer.autoClear = false;
        model.scene.background = null;
      }
      renderer.render(model.scene, camera);
      await drawnByGl(gl, nextTurn);
    }
    gl.readPixels(0, 0, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  } finally {
    renderer.autoClear = true;
    model.mesh.geometry = geometry;
    for (const part of parts) if (part !== geometry) part.dispose();
    model.dispose();
  }
  return encoder.encode(pixels, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, JPEG_QUALITY);
}

/** The model's picture as JPEG bytes, drawn after the drawings asked for before it; the geometry stays the caller's. */
export function renderThumbnail(geometry: BufferGeometry, nextTurn: () => Promise<void>): Promise<Uint8Array> {
  const drawing = previous.then(() => draw(geometry, nextTurn));
  previous = drawing.catch(() => undefined);
  return drawing;
}
