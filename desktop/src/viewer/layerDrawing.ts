// Drawing tool-path layers seen from above onto a canvas: the layers below the chosen one dimmed in
// an off-screen picture that only adds what it lacks, the chosen one in the accent colour on top.
// The off-screen picture is a pixel buffer that draws its own lines: the canvas took about 2 s to
// stroke the 1.5 million segments of a 50 MB G-code file here, these lines about 0.1 s.

import type { Toolpath, ToolpathLayer } from '../printing/toolpath';

export const BACKGROUND = '#06060d';
export const LOWER_LAYERS = '#2a2a3a';
export const ACCENT_FALLBACK = '#f97316';
/** CSS pixels of margin around the drawing. */
const MARGIN = 10;
/** The chosen layer's line width against the lower layers'. */
const CHOSEN_WIDTH = 1.4;

/** The theme's accent colour, which appearance keeps on the root element, or the fallback when the theme gives none. */
export function accentColour(): string {
  return getComputedStyle(document.documentElement).getPropertyValue('--color-accent').trim() || ACCENT_FALLBACK;
}

export interface Placement {
  scale: number;
  /** Pixel = offset + millimetres × scale; Y is flipped so that it grows upwards. */
  offsetX: number;
  offsetY: number;
}

/** Fits the toolpath's bounds into `width` × `height` device pixels, centred, with the margin. */
export function placement(toolpath: Pick<Toolpath, 'minX' | 'minY' | 'maxX' | 'maxY'>, width: number, height: number, ratio: number): Placement {
  const margin = MARGIN * ratio;
  const spanX = Math.max(toolpath.maxX - toolpath.minX, 1);
  const spanY = Math.max(toolpath.maxY - toolpath.minY, 1);
  const scale = Math.min((width - 2 * margin) / spanX, (height - 2 * margin) / spanY);
  const offsetX = (width - spanX * scale) / 2 - toolpath.minX * scale;
  const offsetY = (height + spanY * scale) / 2 + toolpath.minY * scale;
  return { scale, offsetX, offsetY };
}

/** Strokes the layer's segments as one path; a segment that starts where the last one ended continues its line. */
function strokeLayer(context: CanvasRenderingContext2D, layer: ToolpathLayer, { scale, offsetX, offsetY }: Placement): void {
  const { segments } = layer;
  context.beginPath();
  let lastX = Number.NaN;
  let lastY = Number.NaN;
  for (let i = 0; i + 3 < segments.length; i += 4) {
    if (segments[i] !== lastX || segments[i + 1] !== lastY) context.moveTo(offsetX + segments[i]! * scale, offsetY - segments[i + 1]! * scale);
    lastX = segments[i + 2]!;
    lastY = segments[i + 3]!;
    context.lineTo(offsetX + lastX * scale, offsetY - lastY * scale);
  }
  context.stroke();
}

/** A "#rrggbb" colour as one opaque pixel of an RGBA buffer seen as 32-bit words. */
export function pixelOf(colour: string): number {
  const bytes = Uint8Array.from([1, 3, 5].map((at) => parseInt(colour.slice(at, at + 2), 16)).concat(255));
  return new Uint32Array(bytes.buffer)[0]!;
}

const BACKGROUND_PIXEL = pixelOf(BACKGROUND);
const LOWER_PIXEL = pixelOf(LOWER_LAYERS);

export interface Pixels {
  data: Uint32Array<ArrayBuffer>;
  width: number;
  height: number;
}

/** Draws a layer's segments into the pixels as lines of `pen` × `pen` pixels. */
export function rasterLayer(pixels: Pixels, segments: Float32Array, { scale, offsetX, offsetY }: Placement, pen: number, colour: number): void {
  const { data, width, height } = pixels;
  const back = pen >> 1;
  const dot = (px: number, py: number) => {
    for (let row = py - back; row < py - back + pen; row += 1) {
      if (row < 0 || row >= height) continue;
      for (let column = px - back; column < px - back + pen; column += 1) {
        if (column >= 0 && column < width) data[row * width + column] = colour;
      }
    }
  };
  for (let i = 0; i + 3 < segments.length; i += 4) {
    let x = Math.floor(offsetX + segments[i]! * scale);
    let y = Math.floor(offsetY - segments[i + 1]! * scale);
    const toX = Math.floor(offsetX + segments[i + 2]! * scale);
    const toY = Math.floor(offsetY - segments[i + 3]! * scale);
    // Bresenham's line, every step one pixel along the longer axis.
    const dx = Math.abs(toX - x);
    const dy = -Math.abs(toY - y);
    const stepX = x < toX ? 1 : -1;
    const stepY = y < toY ? 1 : -1;
    let error = dx + dy;
    for (;;) {
      dot(x, y);
      if (x === toX && y === toY) break;
      const twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x += stepX;
      }
      if (twice <= dx) {
        error += dx;
        y += stepY;
      }
    }
  }
}

/** Draws one toolpath onto one canvas, layer by layer; the layers below are kept in a picture of their own. */
export class LayerPainter {
  /** The background and the layers below, as drawn so far. */
  private lower: Pixels | null = null;
  /** How many layers from the bottom the lower picture holds. */
  private held = 0;

  constructor(private readonly toolpath: Toolpath) {}

  /** Draws the layer `chosen` (an index) over the layers below it, on a canvas already sized. */
  draw(canvas: HTMLCanvasElement, chosen: number, ratio: number, accent: string): void {
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    if (!context || width === 0 || height === 0) return;
    const place = placement(this.toolpath, width, height, ratio);
    if (this.lower === null || this.lower.width !== width || this.lower.height !== height || chosen < this.held) {
      this.lower = { data: new Uint32Array(width * height).fill(BACKGROUND_PIXEL), width, height };
      this.held = 0;
    }
    const pen = Math.max(1, Math.round(ratio));
    for (; this.held < chosen; this.held += 1) rasterLayer(this.lower, this.toolpath.layers[this.held]!.segments, place, pen, LOWER_PIXEL);
    context.putImageData(new ImageData(new Uint8ClampedArray(this.lower.data.buffer), width, height), 0, 0);
    const layer = this.toolpath.layers[chosen];
    if (!layer) return;
    context.strokeStyle = accent;
    context.lineWidth = CHOSEN_WIDTH * ratio;
    context.lineCap = 'round';
    context.lineJoin = 'round';
    strokeLayer(context, layer, place);
  }
}

/** "Layer 3 of 100 · Z 0.60 mm", or "no layers". */
export function layerLabel(toolpath: Toolpath, chosen: number): string {
  const layer = toolpath.layers[chosen];
  if (!layer) return 'no layers';
  return `Layer ${chosen + 1} of ${toolpath.layers.length} · Z ${layer.z.toFixed(2)} mm`;
}
