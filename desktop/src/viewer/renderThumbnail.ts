// Model pictures: one off-screen renderer for the page's life draws each model once, lit and
// framed as in the 3D view, and encodes it as a JPEG.

import { type BufferGeometry, PerspectiveCamera, WebGLRenderer } from 'three';

import { buildModelScene, frameCamera } from './modelScene';

export const THUMBNAIL_WIDTH = 480;
export const THUMBNAIL_HEIGHT = 360;
export const THUMBNAIL_BACKGROUND = 0x0d0d18;
export const THUMBNAIL_NOT_ENCODED = 'the thumbnail could not be encoded';
const JPEG_QUALITY = 0.86;
const FIELD_OF_VIEW = 40;

let shared: { renderer: WebGLRenderer; canvas: HTMLCanvasElement } | null = null;

function sharedRenderer() {
  if (shared) return shared;
  const canvas = document.createElement('canvas');
  const renderer = new WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setSize(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, false);
  shared = { renderer, canvas };
  return shared;
}

function jpegOf(canvas: HTMLCanvasElement): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => {
        if (blob === null || blob.size === 0) reject(new Error(THUMBNAIL_NOT_ENCODED));
        else blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), () => reject(new Error(THUMBNAIL_NOT_ENCODED)));
      },
      'image/jpeg',
      JPEG_QUALITY,
    );
  });
}

/** The model's picture as JPEG bytes; the geometry stays the caller's. */
export function renderThumbnail(geometry: BufferGeometry): Promise<Uint8Array> {
  const { renderer, canvas } = sharedRenderer();
  const model = buildModelScene(geometry, { grid: false, background: THUMBNAIL_BACKGROUND });
  try {
    const aspect = THUMBNAIL_WIDTH / THUMBNAIL_HEIGHT;
    const camera = new PerspectiveCamera(FIELD_OF_VIEW, aspect, 0.1, 1000);
    frameCamera(camera, model, aspect);
    renderer.render(model.scene, camera);
  } finally {
    model.dispose();
  }
  return jpegOf(canvas);
}
