import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { MODEL_UNREADABLE } from './modelErrors';
import { ModelViewer, type ModelViewerProps } from './ModelViewer';
import { bracketBinaryStl, bracketMeasurements } from './testing/bracket';
import { installHandlerWorker } from './testing/fakeWorker';
import { NO_WEBGL_TEXT, NOT_IN_LIBRARY_TEXT, SLOW_TEXT } from './viewerTexts';

beforeAll(installHandlerWorker);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const viewer = () => screen.getByTestId('model-viewer');
const settled = () => vi.waitFor(() => expect(viewer().dataset.state).not.toBe('loading'));
const view = (props: Partial<ModelViewerProps>) =>
  render(<ModelViewer modelKey="a.stl" ext="stl" load={async () => null} {...props} />);

describe('ModelViewer before drawing', () => {
  it.each<[string, Partial<ModelViewerProps>, string, boolean]>([
    ['a kind it cannot draw', { ext: 'gcode' }, 'Corvantile keeps GCODE files but cannot draw them yet.', false],
    ['a file not in the library folder', { load: async () => null }, NOT_IN_LIBRARY_TEXT, false],
    ['a load that fails', { load: async () => Promise.reject('online-only') }, "The model's file could not be read. online-only.", true],
    ['a load that fails without a message', { load: async () => Promise.reject(new Error('')) }, "The model's file could not be read.", true],
    ['a file that is not a model', { load: async () => new Uint8Array(10) }, MODEL_UNREADABLE, false],
  ])('shows %s as a message', async (_, props, text, retry) => {
    view(props);
    await settled();
    expect(viewer().dataset.state).toBe('message');
    expect(screen.getByRole('status').textContent).toContain(text);
    expect(screen.queryByRole('button', { name: 'Try Again' }) !== null).toBe(retry);
    expect(screen.queryByRole('group', { name: 'How the model is drawn' })).toBeNull();
  });

  it('does not ask for the bytes of a kind it cannot draw', async () => {
    const load = vi.fn(async () => null);
    view({ ext: 'gcode', load });
    await settled();
    expect(load).not.toHaveBeenCalled();
  });

  it('loads again on "Try Again" and for a new model key', async () => {
    const load = vi.fn<() => Promise<Uint8Array | null>>().mockRejectedValueOnce(new Error('busy')).mockResolvedValue(null);
    const { rerender } = view({ load });
    await settled();
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(NOT_IN_LIBRARY_TEXT));
    rerender(<ModelViewer modelKey="b.stl" ext="stl" load={load} />);
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(3));
  });

  it.each([
    ['its own slow text', 'The file has not arrived from your cloud drive yet.', 'The file has not arrived from your cloud drive yet.'],
    ['the general slow text', undefined, SLOW_TEXT],
  ])('shows %s once a load takes 60 seconds, and passes over a late answer', async (_, slowText, shown) => {
    vi.useFakeTimers();
    let answer: (bytes: Uint8Array | null) => void = () => {};
    view({ load: () => new Promise((resolve) => (answer = resolve)), slowText, loadingText: 'Downloading from your cloud drive…' });
    await act(() => vi.advanceTimersByTimeAsync(59_999));
    expect(screen.getByRole('status').textContent).toBe('Downloading from your cloud drive…');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole('status').textContent).toContain(shown);
    expect(screen.getByRole('button', { name: 'Try Again' })).toBeTruthy();
    await act(async () => answer(null));
    expect(screen.getByRole('status').textContent).toContain(shown);
  });

  it('says "Opening model…" while it loads', () => {
    view({ load: () => new Promise(() => {}) });
    expect(screen.getByRole('status').textContent).toBe('Opening model…');
  });

  it('measures the model once before drawing, and says so when this computer cannot draw', async () => {
    const onMeasured = vi.fn();
    // three reports the missing WebGL context on the console.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    view({ load: async () => bracketBinaryStl(), onMeasured });
    await settled();
    expect(onMeasured).toHaveBeenCalledTimes(1);
    expect(onMeasured).toHaveBeenCalledWith(bracketMeasurements);
    expect(screen.getByRole('status').textContent).toBe(NO_WEBGL_TEXT);
    expect(viewer().querySelector('canvas')).toBeNull();
  });
});
