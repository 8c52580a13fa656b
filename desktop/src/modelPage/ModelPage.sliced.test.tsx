import { act, cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { OpenLibrary } from '../library/openLibrary';
import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { cube3mf, cubeGcode } from '../printing/testing/slicedCube';
import { cubeProject, slicedProject } from '../printing/testing/slicedFixtures';
import { ITEM, itemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { installFakeCanvas } from '../viewer/testing/fakeCanvas';
import { installHandlerWorker } from '../viewer/testing/fakeWorker';
import { ModelPage } from './ModelPage';
import { CLOUD_LOADING_TEXT, CLOUD_SLOW_TEXT, toolpathKey } from './ModelPageView';

// WebGL is not there: the 3D view's session draws nothing.
vi.mock('../viewer/viewerSession', () => ({
  ViewerSession: class {
    setBed() {}
    reset() {}
    setRotating() {}
    setDrawMode() {}
    setPreview() {
      return null;
    }
    dispose() {}
  },
}));

beforeEach(() => {
  installHandlerWorker();
  installFakeCanvas();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

/** The cube's G-code and its sliced project, a linked G-code file and an unsliced project of two plates. */
async function library() {
  const { store } = await openTestLibrary();
  const blob = async (bytes: Uint8Array, name: string) => {
    const { sha256, size } = await store.addBlob(bytes, name);
    return { sha256, byteCount: size, originalFilename: name, ext: name.split('.').pop()! };
  };
  const twoUnsliced = slicedProject({ model: cube3mf(), objects: { '1': 'cube' }, plates: [{ index: 1, objects: ['1'] }, { index: 2, objects: ['1'] }] });
  const models: Record<string, Record<string, Json>> = {
    gcode: { displayName: 'Cube', ...(await blob(cubeGcode(), 'cube.gcode')) },
    project: { displayName: 'Cube project', ...(await blob(cubeProject(cubeGcode(), cube3mf()), 'cube.gcode.3mf')) },
    plates: { displayName: 'Two plates', ...(await blob(twoUnsliced, 'plates.3mf')) },
    linked: { displayName: 'Linked cube', originalFilename: 'cube.gcode', ext: 'gcode', sha256: '', byteCount: 647_782, linkID: 'ln-1', linkPath: 'Prints/cube.gcode' },
  };
  await store.apply(Object.entries(models).map(([id, changes]) => ({ kind: ITEM, id, changes: { importedAt: '2025-03-05T15:05:00.000Z', ...changes } })));
  return store;
}

function show(store: LibraryStore, id: string, { deleted = false, library: change = {} }: { deleted?: boolean; library?: Partial<OpenLibrary> } = {}) {
  const record = deleted ? store.deletedRecords(ITEM).find((found) => found.id === id)! : store.get(ITEM, id)!;
  return render(
    <TestLibraryProvider store={store} library={testOpenLibrary(store, change)}>
      <ModelPage item={itemView(record)} deleted={deleted} sameFile={[]} onClose={() => {}} onStatus={() => {}} />
    </TestLibraryProvider>,
  );
}

const panel = () => screen.getByTestId('detail-panel');
const layerLabels = () => screen.queryAllByTestId('layer-label').map((label) => label.textContent);
const facts = async () => {
  const list = await within(panel()).findByTestId('gcode-facts');
  return Object.fromEntries([...list.querySelectorAll('dt')].map((term) => [term.textContent, term.nextElementSibling!.textContent]));
};

describe('a sliced file on the model page', () => {
  it('gives a G-code file the large tool-path preview in place of the 3D view, and its print facts', async () => {
    const store = await library();
    show(store, 'gcode');
    expect(screen.queryByTestId('model-viewer')).toBeNull();
    const preview = screen.getByTestId('layer-preview');
    expect(panel().contains(preview)).toBe(false);
    await vi.waitFor(() => expect(layerLabels()).toEqual(['Layer 100 of 100 · Z 20.00 mm']));
    expect(within(panel()).getByText('Print facts')).toBeTruthy();
    expect(await facts()).toMatchObject({ 'Print time': '28m', Filament: '3.7 g · 1.25 m', 'Sliced with': 'PrusaSlicer' });
    expect(screen.queryByTestId('detail-plates')).toBeNull();
  });

  it('gives a sliced project the 3D view, its chosen plate’s facts, its layers by plate and its plates', async () => {
    const store = await library();
    show(store, 'project');
    expect(screen.getByTestId('model-viewer')).toBeTruthy();
    expect(await facts()).toMatchObject({ 'Print time': '28m', 'Sliced with': 'Bambu Studio' });
    const layers = within(panel()).getByTestId('layer-preview');
    await vi.waitFor(() => expect(within(layers).getAllByRole('button').map((plate) => plate.dataset.testid)).toEqual(['layer-plate-1', 'layer-plate-2']));
    expect(within(layers).getByText('This plate: 28m · 3.7 g · PLA')).toBeTruthy();
    expect((await within(panel()).findByTestId('detail-plates')).getAttribute('aria-label')).toBe('Plates, 3');
  });

  it('shows a project in Recently Deleted without its layers and plates, and still with its facts', async () => {
    const store = await library();
    await store.setDeleted(ITEM, 'project', true);
    show(store, 'project', { deleted: true });
    expect(await facts()).toMatchObject({ Material: 'PLA' });
    await act(() => new Promise((done) => setTimeout(done, 50)));
    expect(screen.queryByTestId('layer-preview')).toBeNull();
    expect(screen.queryByTestId('detail-plates')).toBeNull();
  });

  it('gives an unsliced 3MF its plates and no print facts or layers', async () => {
    const store = await library();
    show(store, 'plates');
    expect((await screen.findByTestId('detail-plates')).getAttribute('aria-label')).toBe('Plates, 2');
    expect(within(panel()).queryByText('Print facts')).toBeNull();
    expect(screen.queryByTestId('layer-preview')).toBeNull();
  });

  it.each<[string, ReadonlySet<string>, string]>([
    ['not on this PC', new Set(['linked']), CLOUD_LOADING_TEXT],
    ['on this PC', new Set(), 'Reading the toolpath…'],
  ])('says what the preview of a linked G-code file %s waits for, and what a minute without it means', async (_, offline, reading) => {
    const store = await library();
    vi.useFakeTimers();
    show(store, 'linked', { library: { offline, openModel: () => new Promise(() => {}) } });
    const preview = screen.getByTestId('layer-preview');
    expect(within(preview).getByRole('status').textContent).toBe(reading);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(within(preview).getByRole('status').textContent).toBe(CLOUD_SLOW_TEXT);
  });

  it.each([
    ['a linked file by its model and size', { id: 'm1', linkID: 'ln-1', byteCount: 512, sha256: 'abc' }, 'link:m1:512'],
    ['a library file by its SHA-256', { id: 'm1', linkID: null, byteCount: 512, sha256: 'abc' }, 'abc'],
    ['a file without a SHA-256 by its model', { id: 'm1', linkID: null, byteCount: 512, sha256: '' }, 'm1'],
  ])('keys the preview of %s', (_, item, key) => {
    expect(toolpathKey(item)).toBe(key);
  });
});
