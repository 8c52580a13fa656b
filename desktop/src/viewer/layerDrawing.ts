// Drawing tool-path layers seen from above onto a canvas: the layers below the chosen one dimmed in
// an off-screen picture that only adds what it lacks, the chosen one in the accent colour on top.

import type { Toolpath, ToolpathLayer } from './toolpath';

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

function strokeLayer(context: CanvasRenderingContext2D, layer: ToolpathLayer, { scale, offsetX, offsetY }: Placement): void {
  const { segments } = layer;
  context.beginPath();
  for (let i = 0; i + 3 < segments.length; i += 4) {
    context.moveTo(offsetX + segments[i]! * scale, offsetY - segments[i + 1]! * scale);
    context.lineTo(offsetX + segments[i + 2]! * scale, offsetY - segments[i + 3]! * scale);
  }
  context.stroke();
}

function lineStyle(context: CanvasRenderingContext2D, colour: string, width: number): void {
  context.strokeStyle = colour;
  context.lineWidth = width;
  context.lineCap = 'round';
}

/** Draws one toolpath onto one canvas, layer by layer; the lower layers are kept in a picture of their own. */
export class LayerPainter {
  private readonly lower: HTMLCanvasElement;
  /** How many layers from the bottom the lower picture holds. */
  private held = 0;

  constructor(
    private readonly toolpath: Toolpath,
    makeCanvas: () => HTMLCanvasElement = () => document.createElement('canvas'),
  ) {
    this.lower = makeCanvas();
  }

  /** Draws the layer `chosen` (an index) over the layers below it, on a canvas already sized. */
  draw(canvas: HTMLCanvasElement, chosen: number, ratio: number, accent: string): void {
    const context = canvas.getContext('2d');
    const lowerContext = this.lower.getContext('2d');
    if (!context || !lowerContext) return;
    const { width, height } = canvas;
    const place = placement(this.toolpath, width, height, ratio);
    if (this.lower.width !== width || this.lower.height !== height || chosen < this.held) {
      this.lower.width = width;
      this.lower.height = height;
      lowerContext.clearRect(0, 0, width, height);
      this.held = 0;
    }
    lineStyle(lowerContext, LOWER_LAYERS, ratio);
    for (; this.held < chosen; this.held += 1) strokeLayer(lowerContext, this.toolpath.layers[this.held]!, place);
    context.fillStyle = BACKGROUND;
    context.fillRect(0, 0, width, height);
    if (width > 0 && height > 0) context.drawImage(this.lower, 0, 0);
    const layer = this.toolpath.layers[chosen];
    if (!layer) return;
    lineStyle(context, accent, CHOSEN_WIDTH * ratio);
    strokeLayer(context, layer, place);
  }
}

/** "Layer 3 of 100 · Z 0.60 mm", or "no layers". */
export function layerLabel(toolpath: Toolpath, chosen: number): string {
  const layer = toolpath.layers[chosen];
  if (!layer) return 'no layers';
  return `Layer ${chosen + 1} of ${toolpath.layers.length} · Z ${layer.z.toFixed(2)} mm`;
}
