import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { cube3mf, cubeGcode } from '../printing/testing/slicedCube';
import { binaryGcodeFile, HOSTILE_NAME, slicedProject } from '../printing/testing/slicedFixtures';
import type { Toolpath } from '../printing/toolpath';
import { fakeWorkers, type FakeWorker } from '../ui/testing/fakeWorker';
import { LayerCanvas } from './LayerCanvas';
import { ACCENT_FALLBACK, LOWER_LAYERS, pixelOf, placement } from './layerDrawing';
import { installFakeCanvas, type FakeCanvas } from './testing/fakeCanvas';
import { toolpathWorkers } from './testing/fakeWorker';
import { ToolpathPreview, type ToolpathPreviewProps } from './ToolpathPreview';

const encoder = new TextEncoder();
let canvas: FakeCanvas;
let workers: { made: FakeWorker[]; start: () => Worker };

/** `new Worker(…)` of the view starts workers from `made`, running the tool-path worker's work. */
function useWorkers(made = toolpathWorkers()) {
  workers = made;
  vi.stubGlobal('Worker', function StartedWorker() {
    return made.start();
  });
}

beforeEach(() => {
  canvas = installFakeCanvas();
  useWorkers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  document.documentElement.style.removeProperty('--color-accent');
});

const preview = (props: Partial<ToolpathPreviewProps>) => <ToolpathPreview fileKey="a" load={async () => null} {...props} />;
const label = () => screen.getByTestId('layer-label').textContent;
const ready = () => vi.waitFor(() => screen.getByTestId('layer-canvas'));
const statusText = () => screen.queryByRole('status')?.textContent ?? null;

const twoPlates = () =>
  slicedProject({
    model: cube3mf(),
    objects: { '1': 'cube' },
    plates: [
      { index: 1, name: HOSTILE_NAME, objects: ['1'], gcode: encoder.encode('G1 Z.2\nG1 X1 Y1 E1\n'), prediction: 90, weight: 1.25, filaments: [{ type: 'PLA', usedM: 0.4, usedG: 1.25 }] },
      { index: 2, objects: ['1'], gcode: encoder.encode('G1 Z.2\nG1 X1 Y1 E1\nG1 Z.4\nG1 X2 Y2 E2\n') },
    ],
  });

describe('ToolpathPreview', () => {
  it.each<[string, Partial<ToolpathPreviewProps>, string]>([
    ['a file not in the library folder', { load: async () => null }, 'The file is not in the library folder yet.'],
    ['a file only in the cloud drive', { load: () => Promise.reject('online-only') }, 'The file is in your cloud drive and not on this PC; open the model once to see its layers.'],
    ['a load that fails', { load: () => Promise.reject(new Error('disk gone')) }, 'The sliced file could not be read.'],
    ['G-code without extruding moves', { load: async () => encoder.encode('G28\nG1 X5 Y5\n') }, 'No extrusion moves found in this file.'],
    [
      'binary G-code that does not unpack',
      { load: async () => binaryGcodeFile([{ type: 1, compression: 6, data: new Uint8Array(3) }]) },
      'This binary G-code could not be unpacked. An ASCII export previews too (PrusaSlicer: Printer Settings › General › Supports binary G-code off).',
    ],
    ['a project that is no archive', { load: async () => encoder.encode('G1 X1 E1\n'), project: true }, 'No toolpath found in this file.'],
  ])('shows %s under "Layers"', async (_, props, text) => {
    render(preview(props));
    await vi.waitFor(() => expect(screen.getByTestId('layer-preview').textContent).toBe(`Layers${text}`));
  });

  it('shows nothing at all for a project with no sliced plate', async () => {
    const project = slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates: [{ index: 1, objects: ['1'] }] });
    const load = vi.fn(async () => project);
    const { container } = render(preview({ load, project: true }));
    await vi.waitFor(() => expect(container.innerHTML).toBe(''));
  });

  it.each([
    ['its default text', undefined, 'Reading the toolpath…'],
    ['the text it is given', 'Downloading from your cloud drive…', 'Downloading from your cloud drive…'],
  ])('says %s while it reads, and the slow text after a minute', async (_, readingText, shown) => {
    vi.useFakeTimers();
    render(preview({ load: () => new Promise(() => {}), readingText, slowText: 'Not arrived yet.' }));
    expect(statusText()).toBe(shown);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(statusText()).toBe('Not arrived yet.');
  });

  it('draws the cube from its top layer and steps down the layers with its slider', async () => {
    render(preview({ load: async () => cubeGcode(), large: true }));
    await ready();
    expect(label()).toBe('Layer 100 of 100 · Z 20.00 mm');
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Toolpath preview, Layer 100 of 100 · Z 20.00 mm');
    const slider = screen.getByRole('slider', { name: 'Layer' });
    expect([slider.getAttribute('max'), slider.getAttribute('aria-valuetext')]).toEqual(['99', 'Layer 100 of 100 · Z 20.00 mm']);
    fireEvent.change(slider, { target: { value: '0' } });
    expect(label()).toBe('Layer 1 of 100 · Z 0.20 mm');
    expect(screen.queryByText('A large file: every second move is drawn.')).toBeNull();
    expect(workers.made).toHaveLength(1);
    expect(workers.made[0]!.terminated).toBe(true);
  });

  it('offers two sliced plates, shows the first with its summary, and reads the one chosen', async () => {
    const load = vi.fn(async () => twoPlates());
    render(preview({ load, project: true }));
    await ready();
    const [first, second] = [screen.getByTestId('layer-plate-1'), screen.getByTestId('layer-plate-2')];
    expect(screen.getByRole('group', { name: 'Plate to show' })).toBeTruthy();
    expect([first.textContent, first.title, first.getAttribute('aria-pressed')]).toEqual([HOSTILE_NAME, `Show the layers of ${HOSTILE_NAME}`, 'true']);
    expect(first.querySelector('img')).toBeNull();
    expect([second.textContent, second.getAttribute('aria-pressed')]).toEqual(['Plate 2', 'false']);
    expect(screen.getByText('This plate: 1m · 1.3 g · PLA')).toBeTruthy();
    expect(label()).toBe('Layer 1 of 1 · Z 0.20 mm');
    fireEvent.click(second);
    await vi.waitFor(() => expect(label()).toBe('Layer 2 of 2 · Z 0.40 mm'));
    expect(screen.getByTestId('layer-plate-2').getAttribute('aria-pressed')).toBe('true');
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('forgets the chosen plate for a new file', async () => {
    const { rerender } = render(preview({ load: async () => twoPlates(), project: true }));
    await ready();
    fireEvent.click(screen.getByTestId('layer-plate-2'));
    await vi.waitFor(() => expect(label()).toBe('Layer 2 of 2 · Z 0.40 mm'));
    rerender(preview({ fileKey: 'b', load: async () => twoPlates(), project: true }));
    await vi.waitFor(() => expect(label()).toBe('Layer 1 of 1 · Z 0.20 mm'));
    expect(screen.getByTestId('layer-plate-1').getAttribute('aria-pressed')).toBe('true');
  });

  it('stops the older reading’s worker when a newer one starts, and drops its answer', async () => {
    const first = fakeWorkers();
    const second = toolpathWorkers();
    const made: FakeWorker[] = [];
    vi.stubGlobal('Worker', function StartedWorker() {
      const worker = (made.length === 0 ? first : second).start() as unknown as FakeWorker;
      made.push(worker);
      return worker;
    });
    const { rerender } = render(preview({ fileKey: 'old', load: async () => encoder.encode('G1 X1 E1\n') }));
    await vi.waitFor(() => expect(made[0]?.sent).toHaveLength(1));
    rerender(preview({ fileKey: 'new', load: async () => encoder.encode('G1 Z.3\nG1 X1 E1\n') }));
    await ready();
    expect(made[0]!.terminated).toBe(true);
    made[0]!.terminated = false;
    made[0]!.answer({ id: 1, ok: true, result: { toolpath: null, plates: [], plate: null, problem: null } });
    await act(() => new Promise((done) => setTimeout(done, 0)));
    expect(label()).toBe('Layer 1 of 1 · Z 0.30 mm');
  });
});

/** `layers` layers, each one line 10 mm long at Y equal to its number. */
const toolpath = (layers: number, isSampled = false): Toolpath => ({
  layers: Array.from({ length: layers }, (_, i) => ({ z: (i + 1) * 0.2, segments: Float32Array.from([0, i, 10, i]) })),
  minX: 0,
  minY: 0,
  maxX: 10,
  maxY: Math.max(layers - 1, 0),
  isSampled,
});

describe('LayerCanvas', () => {
  const drawnCanvas = () => screen.getByTestId('layer-canvas') as HTMLCanvasElement;
  const chosenStrokes = () => canvas.strokes.filter((stroke) => stroke.canvas === drawnCanvas());
  /** The layers whose line shows in the lower layers' colour in the picture last put on the canvas. */
  const lowerLayersShown = (shown: Toolpath) => {
    const { data, width } = canvas.pictures.get(drawnCanvas())!;
    const words = new Uint32Array(data.buffer);
    const place = placement(shown, drawnCanvas().width, drawnCanvas().height, 1);
    return shown.layers
      .map((_, i) => i)
      .filter((i) => words[Math.floor(place.offsetY - i * place.scale) * width + Math.floor(place.offsetX + 5 * place.scale)] === pixelOf(LOWER_LAYERS));
  };

  it('draws the chosen layer in the accent colour over the layers below it, dimmed', () => {
    const shown = toolpath(5);
    render(<LayerCanvas toolpath={shown} />);
    expect(chosenStrokes().map((stroke) => [stroke.colour, stroke.width, stroke.lines])).toEqual([[ACCENT_FALLBACK, 1.4, 1]]);
    expect(lowerLayersShown(shown)).toEqual([0, 1, 2, 3]);
    const slider = screen.getByTestId('layer-slider');
    fireEvent.change(slider, { target: { value: '1' } });
    expect(lowerLayersShown(shown)).toEqual([0]);
    fireEvent.change(slider, { target: { value: '3' } });
    expect(lowerLayersShown(shown)).toEqual([0, 1, 2]);
    expect(chosenStrokes()).toHaveLength(3);
  });

  it('takes the theme’s accent colour', () => {
    document.documentElement.style.setProperty('--color-accent', '#22aa88');
    render(<LayerCanvas toolpath={toolpath(2)} />);
    expect(chosenStrokes().at(-1)!.colour).toBe('#22aa88');
  });

  it.each([
    ['one layer: no slider', toolpath(1), false, 'Layer 1 of 1 · Z 0.20 mm', false],
    ['no layers', toolpath(0), false, 'no layers', false],
    ['a sampled file: the note', toolpath(3, true), true, 'Layer 3 of 3 · Z 0.60 mm', true],
  ])('%s', (_, drawnPath, slider, text, note) => {
    render(<LayerCanvas toolpath={drawnPath} />);
    expect(screen.queryByTestId('layer-slider') !== null).toBe(slider);
    expect(label()).toBe(text);
    expect(screen.queryByText('A large file: every second move is drawn.') !== null).toBe(note);
  });

  it('keeps the arrow keys of its slider from the page around it', () => {
    const heard = vi.fn();
    window.addEventListener('keydown', heard);
    render(<LayerCanvas toolpath={toolpath(3)} />);
    fireEvent.keyDown(screen.getByTestId('layer-slider'), { key: 'ArrowLeft' });
    fireEvent.keyDown(screen.getByTestId('layer-slider'), { key: 'Escape' });
    window.removeEventListener('keydown', heard);
    expect(heard.mock.calls.map(([event]) => (event as KeyboardEvent).key)).toEqual(['Escape']);
  });
});
