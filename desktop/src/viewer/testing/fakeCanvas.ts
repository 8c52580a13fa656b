// A 2D canvas and a ResizeObserver for views tested without a browser: every box measures the size
// the test gives, and each canvas records what it strokes.

import { vi } from 'vitest';

export interface Stroke {
  canvas: HTMLCanvasElement;
  colour: string;
  width: number;
  /** Line segments in the stroked path. */
  lines: number;
}

export interface FakeCanvas {
  strokes: Stroke[];
  /** The pixels last put on each canvas. */
  pictures: Map<HTMLCanvasElement, ImageData>;
}

function recordingContext(canvas: HTMLCanvasElement, drawn: FakeCanvas): CanvasRenderingContext2D {
  let lines = 0;
  const context = {
    strokeStyle: '',
    lineWidth: 1,
    lineCap: 'butt',
    lineJoin: 'miter',
    beginPath: () => (lines = 0),
    moveTo: () => undefined,
    lineTo: () => (lines += 1),
    stroke: () => drawn.strokes.push({ canvas, colour: String(context.strokeStyle), width: context.lineWidth, lines }),
    putImageData: (picture: ImageData) => drawn.pictures.set(canvas, picture),
  };
  return context as unknown as CanvasRenderingContext2D;
}

/** Installs the fakes until the test's end; boxes measure `width` × `height` CSS pixels. */
export function installFakeCanvas(width = 400, height = 240): FakeCanvas {
  const drawn: FakeCanvas = { strokes: [], pictures: new Map() };
  const contexts = new WeakMap<HTMLCanvasElement, CanvasRenderingContext2D>();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    if (!contexts.has(this)) contexts.set(this, recordingContext(this, drawn));
    return contexts.get(this)!;
  } as unknown as HTMLCanvasElement['getContext']);
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width, height, x: 0, y: 0, top: 0, left: 0, right: width, bottom: height, toJSON: () => ({}) });
  vi.stubGlobal(
    'ImageData',
    class {
      constructor(
        readonly data: Uint8ClampedArray,
        readonly width: number,
        readonly height: number,
      ) {}
    },
  );
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(private readonly changed: ResizeObserverCallback) {}
      observe() {
        this.changed([], this as unknown as ResizeObserver);
      }
      disconnect() {}
      unobserve() {}
    },
  );
  return drawn;
}
