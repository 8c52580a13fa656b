import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { useLibraryData } from '../library/libraryContext';
import type { OpenLibrary } from '../library/openLibrary';
import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { ITEM, itemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import { sha256Hex } from '../store/files';
import type { LibraryStore } from '../store/store';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { measureTriangles } from '../viewer/measurements';
import { repairStl } from '../viewer/repair';
import { readStlTriangles } from '../viewer/stl';
import { bracket3mf, bracketBinaryStl, bracketMeasurements, damagedBracketStl } from '../viewer/testing/bracket';
import { installHandlerWorker } from '../viewer/testing/fakeWorker';
import { defaultTransformOptions, transformMatrix, transformStl } from '../viewer/transform';
import { OPENING_TEXT, SLOW_TEXT } from '../viewer/viewerTexts';
import { replaceModelFile } from './fileReplacement';
import { ModelPage, type ModelPageProps } from './ModelPage';
import { CLOUD_LOADING_TEXT, CLOUD_SLOW_TEXT } from './ModelPageView';

// WebGL is not there: a stand-in session draws nothing and keeps the previews it was given.
const FakeSession = vi.hoisted(
  () =>
    class {
      static made: { previews: unknown[]; disposed: boolean }[] = [];
      previews: unknown[] = [];
      disposed = false;
      constructor() {
        FakeSession.made.push(this);
      }
      setBed() {}
      reset() {}
      setRotating() {}
      setDrawMode() {}
      setPreview(preview: unknown) {
        this.previews.push(preview);
        return preview ? [80, 60, 10] : null;
      }
      dispose() {
        this.disposed = true;
      }
    },
);
vi.mock('../viewer/viewerSession', () => ({ ViewerSession: FakeSession }));

beforeAll(installHandlerWorker);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  FakeSession.made.length = 0;
});

const damaged = damagedBracketStl();
const tags = ['a', 'b', 'c', 'd', 'e', 'f', 'g'];

/** A library of the bracket (clean, measured), the damaged bracket, an unmeasured one, a linked one, a sliced project and a G-code file. */
async function library() {
  const { store } = await openTestLibrary();
  const blob = async (bytes: Uint8Array, name: string) => {
    const { sha256, size } = await store.addBlob(bytes, name);
    return { sha256, byteCount: size, originalFilename: name, ext: name.split('.').pop()! };
  };
  const models: Record<string, Record<string, Json>> = {
    bracket: { displayName: 'Bracket', ...(await blob(bracketBinaryStl(), 'bracket.stl')), measurements: bracketMeasurements, tags, category: 'Functional' },
    damaged: { displayName: 'Damaged', ...(await blob(damaged, 'damaged.stl')), measurements: measureTriangles(readStlTriangles(damaged)) as unknown as Json },
    fresh: { displayName: 'Fresh', ...(await blob(bracketBinaryStl(), 'fresh.stl')) },
    linked: { displayName: 'Pin', originalFilename: 'pin.stl', ext: 'stl', sha256: '', byteCount: 1084, linkID: 'ln-1', linkPath: 'Prints/pin.stl' },
    plate: { displayName: 'Plate', ...(await blob(bracket3mf(), 'plate.gcode.3mf')), ext: '3mf' },
    cube: { displayName: 'Cube print', ...(await blob(new TextEncoder().encode('G1 X1\n'), 'cube.gcode')) },
  };
  await store.apply(Object.entries(models).map(([id, changes]) => ({ kind: ITEM, id, changes: { importedAt: '2025-03-05T15:05:00.000Z', ...changes } })));
  return store;
}

/** The library view's part: the page of one model, following the store. */
function Page({ id, deleted = false, ...props }: { id: string; deleted?: boolean } & Partial<ModelPageProps>) {
  const data = useLibraryData();
  const item = [...data.live, ...data.deleted].find((model) => model.id === id)!;
  return <ModelPage item={item} deleted={deleted} sameFile={[]} onClose={() => {}} onStatus={() => {}} {...props} />;
}

interface ShowOptions {
  deleted?: boolean;
  /** The store the page works in, when not the one holding the models. */
  shownIn?: LibraryStore;
  library?: Partial<OpenLibrary>;
  props?: Partial<ModelPageProps>;
}

function show(store: LibraryStore, id: string, { deleted = false, shownIn, library: change = {}, props = {} }: ShowOptions = {}) {
  const handlers = { onClose: vi.fn(), onStep: { previous: vi.fn(), next: vi.fn() } };
  const inStore = shownIn ?? store;
  const opened = testOpenLibrary(inStore, change);
  const page = (shownId: string, shownDeleted = deleted) => (
    <TestLibraryProvider store={store} library={opened}>
      <Page id={shownId} deleted={shownDeleted} {...handlers} {...props} />
    </TestLibraryProvider>
  );
  const view = render(page(id));
  return { ...handlers, showModel: (next: string, nowDeleted = deleted) => view.rerender(page(next, nowDeleted)) };
}

const viewer = () => screen.getByTestId('model-viewer');
const ready = () => vi.waitFor(() => expect(viewer().dataset.state).toBe('ready'));
const button = (name: string | RegExp) => screen.queryByRole('button', { name });
const press = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const escape = () => fireEvent.keyDown(window, { key: 'Escape' });
const lastPreview = () => FakeSession.made.at(-1)!.previews.at(-1) ?? null;
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const spaced = (text: string | null | undefined) => text?.replace(/[\u202f\u00a0]/g, ' ');

describe('the 3D view on the model page', () => {
  it.each<[string, string, ShowOptions, boolean, boolean]>([
    ['a library STL', 'bracket', {}, true, true],
    ['a G-code file', 'cube', {}, false, false],
    ['a sliced project', 'plate', {}, true, false],
    ['a linked STL', 'linked', { library: { openModel: async () => bracketBinaryStl() } }, true, false],
    ['a deleted STL', 'bracket', { deleted: true }, true, false],
    ['an STL of a read-only library', 'bracket', { library: { openModel: async () => bracketBinaryStl() } }, true, false],
  ])('draws %s with the buttons it may have', async (_, id, options, drawn, transformable) => {
    const store = await library();
    if (options.deleted) await store.setDeleted(ITEM, id, true);
    const shownIn = _.includes('read-only') ? (await openReadOnlyLibrary()).store : undefined;
    show(store, id, { ...options, shownIn });
    expect(screen.queryByTestId('model-viewer') !== null).toBe(drawn);
    if (!drawn) return;
    await ready();
    expect(button('⤢ Transform') !== null).toBe(transformable);
    expect(button('⛶ Full Screen')).toBeTruthy();
  });

  it.each<[string, boolean, string]>([
    ['keeps the SHA-256 of a linked file read for the first time, without loading again', false, 'filled'],
    ['keeps no SHA-256 for a linked model in Recently Deleted', true, ''],
  ])('%s', async (_, deleted, expected) => {
    const store = await library();
    if (deleted) await store.setDeleted(ITEM, 'linked', true);
    const openModel = vi.fn(async () => bracketBinaryStl());
    show(store, 'linked', { deleted, library: { openModel } });
    await ready();
    await settle();
    const record = deleted ? store.deletedRecords(ITEM).find((found) => found.id === 'linked')! : store.get(ITEM, 'linked')!;
    expect(itemView(record).sha256).toBe(expected === 'filled' ? await sha256Hex(bracketBinaryStl()) : '');
    expect(openModel).toHaveBeenCalledTimes(1);
  });

  it('draws a linked file whose SHA-256 cannot be kept, and shows no failure', async () => {
    const store = await library();
    vi.spyOn(store, 'put').mockRejectedValue(new Error('The drive is full.'));
    show(store, 'linked', { library: { openModel: async () => bracketBinaryStl() } });
    await ready();
    await settle();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByText('The drive is full.')).toBeNull();
  });

  it.each<[string, ShowOptions, boolean]>([
    ['keeps the measurements of a live model', {}, true],
    ['keeps no measurements of a deleted model', { deleted: true }, false],
    ['keeps no measurements in a read-only library', { library: { openModel: async () => bracketBinaryStl() } }, false],
  ])('%s', async (name, options, kept) => {
    const store = await library();
    if (options.deleted) await store.setDeleted(ITEM, 'fresh', true);
    const shownIn = name.includes('read-only') ? (await openReadOnlyLibrary()).store : undefined;
    const put = vi.spyOn(shownIn ?? store, 'put');
    show(store, 'fresh', { ...options, shownIn });
    await ready();
    await settle();
    expect(put).toHaveBeenCalledTimes(kept ? 1 : 0);
    if (kept) expect(itemView(store.get(ITEM, 'fresh')!).measurements).toEqual(bracketMeasurements);
  });

  it.each<[string, string, ReadonlySet<string>, string, string]>([
    ['a linked file not on this PC', 'linked', new Set(['linked']), CLOUD_LOADING_TEXT, CLOUD_SLOW_TEXT],
    ['a linked file on this PC', 'linked', new Set(), OPENING_TEXT, CLOUD_SLOW_TEXT],
    ['a library file', 'bracket', new Set(['linked']), OPENING_TEXT, SLOW_TEXT],
  ])('says what it waits for, for %s, and what a minute without an answer means', async (_, id, offline, loading, slow) => {
    const store = await library();
    vi.useFakeTimers();
    show(store, id, { library: { offline, openModel: () => new Promise(() => {}) } });
    await act(() => vi.advanceTimersByTimeAsync(59_999));
    expect(within(viewer()).getByRole('status').textContent).toBe(loading);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(within(viewer()).getByRole('status').textContent).toContain(slow);
  });
});

describe('full screen', () => {
  it('shows the model on the whole window with its keys, and Escape leaves full screen only', async () => {
    const store = await library();
    const { onClose } = show(store, 'bracket');
    await ready();
    fireEvent.keyDown(window, { key: '2' });
    expect(button('Wireframe')!.getAttribute('aria-pressed')).toBe('false');
    press('⛶ Full Screen');
    const layer = screen.getByTestId('fullscreen');
    expect(layer.getAttribute('aria-label')).toBe('Bracket, full screen');
    expect(document.activeElement).toBe(layer);
    expect(screen.getAllByTestId('model-viewer')).toHaveLength(1);
    expect(within(layer).getByRole('heading').textContent).toBe('Bracket');
    expect(within(layer).getByText('Functional')).toBeTruthy();
    expect(within(layer).getByText('1 Solid · 2 Wireframe · 3 X-Ray · R Rotate')).toBeTruthy();
    expect(within(layer).getAllByRole('listitem').map((tag) => tag.textContent)).toEqual(['#a', '#b', '#c', '#d', '#e', '#f']);
    const figures = [...layer.querySelectorAll('dt')].map((term) => [term.textContent, spaced(term.nextElementSibling!.textContent)]);
    expect(figures).toEqual([
      ['Dimensions', '40 × 30 × 5 mm'],
      ['Volume', '3 cm³'],
      ['File size', '1.1 KB'],
      ['Material', '—'],
    ]);
    await vi.waitFor(() => expect(within(layer).getByTestId('model-viewer').dataset.state).toBe('ready'));
    fireEvent.keyDown(window, { key: '2' });
    expect(within(layer).getByRole('button', { name: 'Wireframe' }).getAttribute('aria-pressed')).toBe('true');
    escape();
    expect(screen.queryByTestId('fullscreen')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(screen.getByTestId('detail'));
    await ready();
    escape();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('leaves full screen on "Esc to exit"', async () => {
    const store = await library();
    show(store, 'bracket');
    await ready();
    press('⛶ Full Screen');
    press('Esc to exit');
    expect(screen.queryByTestId('fullscreen')).toBeNull();
    expect(FakeSession.made[0]!.disposed).toBe(true);
  });
});

describe('the transform panel on the page', () => {
  it('opens and closes from "⤢ Transform", and the view previews the options while they change the model', async () => {
    const store = await library();
    show(store, 'bracket');
    await ready();
    press('⤢ Transform');
    expect(button('⤢ Transform')!.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('region', { name: 'Transform' })).toBeTruthy();
    press('Center on bed');
    expect(lastPreview()).toBeNull();
    press('200%');
    expect(lastPreview()).toEqual(transformMatrix({ ...defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 }));
    press('⤢ Transform');
    expect(screen.queryByRole('region', { name: 'Transform' })).toBeNull();
    expect(lastPreview()).toBeNull();
  });

  it('drops the panel and its preview when the model is deleted meanwhile', async () => {
    const store = await library();
    const { showModel, onClose } = show(store, 'bracket');
    await ready();
    press('⤢ Transform');
    press('200%');
    await act(() => store.setDeleted(ITEM, 'bracket', true));
    showModel('bracket', true);
    expect(screen.queryByRole('region', { name: 'Transform' })).toBeNull();
    expect(lastPreview()).toBeNull();
    escape();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('takes Escape for full screen, then editing, then the panel with its options, then the page', async () => {
    const store = await library();
    const { onClose } = show(store, 'bracket');
    await ready();
    press('⤢ Transform');
    press('200%');
    fireEvent.click(screen.getAllByRole('button', { name: 'Edit' }).find((found) => found.closest('[data-testid="print-settings"]') === null)!);
    press('⛶ Full Screen');
    const open = () => [screen.queryByTestId('fullscreen'), screen.queryByRole('form', { name: 'Edit details' }), screen.queryByRole('region', { name: 'Transform' })].map(Boolean);
    expect(open()).toEqual([true, true, true]);
    escape();
    expect(open()).toEqual([false, true, true]);
    escape();
    expect(open()).toEqual([false, false, true]);
    await ready();
    escape();
    expect(open()).toEqual([false, false, false]);
    expect(lastPreview()).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    press('⤢ Transform');
    expect((screen.getByLabelText('Scale in percent') as HTMLInputElement).value).toBe('100');
    press('⤢ Transform');
    escape();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('closes the panel and the repair dialog for another model, and drops the options', async () => {
    const store = await library();
    const { showModel } = show(store, 'damaged');
    await ready();
    press('⤢ Transform');
    press('200%');
    press('Repair…');
    expect(screen.getByTestId('repair')).toBeTruthy();
    showModel('bracket');
    expect(screen.queryByTestId('repair')).toBeNull();
    expect(screen.queryByRole('region', { name: 'Transform' })).toBeNull();
    await ready();
    expect(lastPreview()).toBeNull();
    showModel('damaged');
    await ready();
    expect(button('⤢ Transform')!.getAttribute('aria-pressed')).toBe('false');
  });
});

describe('repair and undo on the page', () => {
  it.each<[string, string, ShowOptions, boolean]>([
    ['a damaged model', 'damaged', {}, true],
    ['a clean model', 'bracket', {}, false],
    ['a damaged model in Recently Deleted', 'damaged', { deleted: true }, false],
    ['a damaged model of a read-only library', 'damaged', {}, false],
  ])('offers "Repair…" or not for %s', async (name, id, options, offered) => {
    const store = await library();
    if (options.deleted) await store.setDeleted(ITEM, id, true);
    const shownIn = name.includes('read-only') ? (await openReadOnlyLibrary()).store : undefined;
    show(store, id, { ...options, shownIn });
    expect(screen.getByTestId('mesh-health')).toBeTruthy();
    expect(button('Repair…') !== null).toBe(offered);
  });

  it('repairs the model, transforms it, and one undo puts the repaired file back and leaves none', async () => {
    const store = await library();
    show(store, 'damaged');
    expect(button('Repair…')!.getAttribute('title')).toBe('Remove broken triangles and join corners that sit in the same place');
    press('Repair…');
    press('Repair Now');
    fireEvent.click(await screen.findByRole('button', { name: 'Save Repaired File' }));
    await vi.waitFor(() => expect(screen.queryByTestId('repair')).toBeNull());
    const health = screen.getByTestId('mesh-health');
    expect(health.querySelector('.font-semibold')!.textContent).toBe('Clean');
    expect(button('Repair…')).toBeNull();
    expect(screen.getByTestId('file-changed').textContent).toMatch(/^ChangedRepaired, .+Undo$/);
    const repaired = await sha256Hex(repairStl(damaged).bytes);
    expect(itemView(store.get(ITEM, 'damaged')!).sha256).toBe(repaired);

    await ready();
    press('⤢ Transform');
    press('200%');
    press('Apply & Save');
    await screen.findByText('Saved. Undo under Info puts the earlier file back.');
    expect(screen.getByTestId('file-changed').textContent).toMatch(/^ChangedTransformed, /);
    expect(itemView(store.get(ITEM, 'damaged')!).measurements?.size).toEqual([80, 60, 10]);

    expect(button('Undo')!.getAttribute('title')).toBe('Put back the file the model had before this change');
    press('Undo');
    await vi.waitFor(() => expect(screen.queryByTestId('file-changed')).toBeNull());
    const undone = itemView(store.get(ITEM, 'damaged')!);
    expect([undone.sha256, undone.measurements, undone.previousFile]).toEqual([repaired, bracketMeasurements, null]);
  });

  it.each<[string, (store: LibraryStore) => void, string | null]>([
    ['a slow write', (store) => void vi.spyOn(store, 'put').mockImplementationOnce(() => new Promise(() => {})), null],
    ['a write that fails without a message', (store) => void vi.spyOn(store, 'put').mockRejectedValueOnce(new Error('')), 'The earlier file could not be put back.'],
    ['a write that fails with its reason', (store) => void vi.spyOn(store, 'put').mockRejectedValueOnce(new Error('The drive is full.')), 'The drive is full.'],
  ])('keeps "Undo" disabled while its call runs, through %s', async (_, fault, failure) => {
    const store = await library();
    const item = itemView(store.get(ITEM, 'bracket')!);
    const mirrored = transformStl(bracketBinaryStl(), { ...defaultTransformOptions, mirrorX: true });
    await replaceModelFile(store, item, { bytes: mirrored, measurements: measureTriangles(readStlTriangles(mirrored)), from: item.sha256 }, 'transform');
    show(store, 'bracket');
    fault(store);
    press('Undo');
    expect(button('Undo')!.hasAttribute('disabled')).toBe(true);
    await settle();
    if (failure === null) {
      expect(button('Undo')!.hasAttribute('disabled')).toBe(true);
      return;
    }
    expect(within(screen.getByTestId('file-changed')).getByRole('alert').textContent).toBe(failure);
    expect(button('Undo')!.hasAttribute('disabled')).toBe(false);
  });

  it('closes only the repair dialog on Escape, and the arrows do not step behind it', async () => {
    const store = await library();
    const { onClose, onStep } = show(store, 'damaged');
    press('Repair…');
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(onStep.next).not.toHaveBeenCalled();
    escape();
    expect(screen.queryByTestId('repair')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(onStep.next).toHaveBeenCalledOnce();
  });
});
