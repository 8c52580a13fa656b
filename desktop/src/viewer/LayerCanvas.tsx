// The tool-path drawing with its layer slider: the chosen layer (the top one at first) in the
// accent colour over the dimmed layers below it, sized to the box it fills.

import { useEffect, useMemo, useRef, useState, type RefObject } from 'react';

import type { Toolpath } from '../printing/toolpath';
import { keepArrows } from '../ui/keepArrows';
import { accentColour, LayerPainter, layerLabel } from './layerDrawing';

export interface LayerCanvasProps {
  toolpath: Toolpath;
  /** Fills the space left, in place of the 3D view; else 240 pixels high. */
  large?: boolean;
}

export const SAMPLED_NOTE = 'A large file: every second move is drawn.';

/** The canvas's size in device pixels, following its box. */
function useDevicePixels(box: RefObject<HTMLElement | null>) {
  const [size, setSize] = useState({ width: 0, height: 0, ratio: 1 });
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const measure = () => {
      const ratio = window.devicePixelRatio || 1;
      const { width, height } = element.getBoundingClientRect();
      setSize({ width: Math.round(width * ratio), height: Math.round(height * ratio), ratio });
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [box]);
  return size;
}

export function LayerCanvas({ toolpath, large = false }: LayerCanvasProps) {
  const last = toolpath.layers.length - 1;
  const [chosen, setChosen] = useState(Math.max(last, 0));
  const box = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const { width, height, ratio } = useDevicePixels(box);
  const painter = useMemo(() => new LayerPainter(toolpath), [toolpath]);

  useEffect(() => {
    const element = canvas.current;
    if (!element || width === 0 || height === 0) return;
    if (element.width !== width) element.width = width;
    if (element.height !== height) element.height = height;
    painter.draw(element, chosen, ratio, accentColour());
  }, [painter, chosen, width, height, ratio]);

  const label = layerLabel(toolpath, chosen);
  return (
    <div className={`flex flex-col gap-2 ${large ? 'min-h-0 flex-1' : ''}`}>
      <div ref={box} className={`relative overflow-hidden rounded-lg ${large ? 'min-h-0 flex-1' : 'h-[240px]'}`}>
        <canvas ref={canvas} role="img" aria-label={`Toolpath preview, ${label}`} data-testid="layer-canvas" className="absolute inset-0 h-full w-full" />
      </div>
      <div className="flex items-center gap-3">
        {last > 0 && (
          <input
            type="range"
            min={0}
            max={last}
            step={1}
            value={chosen}
            aria-label="Layer"
            aria-valuetext={label}
            data-testid="layer-slider"
            onChange={(event) => setChosen(Number(event.target.value))}
            onKeyDown={keepArrows}
            className="min-w-0 flex-1 accent-accent"
          />
        )}
        <span data-testid="layer-label" className="shrink-0 text-xs text-fg-muted tabular-nums">
          {label}
        </span>
      </div>
      {toolpath.isSampled && <p className="text-xs text-fg-subtle">{SAMPLED_NOTE}</p>}
    </div>
  );
}
