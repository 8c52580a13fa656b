import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useLibraryData } from '../library/libraryContext';
import type { OpenLibrary } from '../library/openLibrary';
import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { OPENING_IN_USUAL_PROGRAM } from '../platform/edition';
import type { BlobRecord, SliceOutcome, SlicerInfo } from '../platform/types';
import { listActivity } from '../records/activity';
import { ITEM, itemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { openTestLibrary, reopenReadOnly } from '../store/testing/testLibrary';
import { gcodeNameHint, ModelToolsSection, type LayerPreviewProps, type ToolsAdapter } from './ModelToolsSection';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const PRUSA: SlicerInfo = { id: 'prusaslicer', name: 'PrusaSlicer' };
const ORCA: SlicerInfo = { id: 'orca', name: 'OrcaSlicer' };
const EXPORT_SENTENCE = ' Export the G-code with its suggested name and Corvantile keeps it with this model, for the next week.';
const WAITING =
  'Asked another PC to slice this model. A PC on this library that has PrusaSlicer slices it the next time Corvantile is open there, and the G-code appears here.';
const FOUR_SLICERS = 'PrusaSlicer, Bambu Studio, OrcaSlicer and UltiMaker Cura get their own button here when they are installed.';

interface Setup {
  desktop?: boolean;
  slicers?: SlicerInfo[];
  slicing?: boolean;
}

function fakeAdapter({ desktop = true, slicers = [], slicing = false }: Setup = {}) {
  return {
    isDesktop: desktop,
    slicers: vi.fn(async () => slicers),
    slicingAvailable: vi.fn(async () => slicing),
    openIn: vi.fn<ToolsAdapter['openIn']>(async () => undefined),
    sliceModel: vi.fn<ToolsAdapter['sliceModel']>(),
    saveCopy: vi.fn<ToolsAdapter['saveCopy']>(async (_library, item) => `${item.displayName}.${item.ext}`),
    saveShare: vi.fn<ToolsAdapter['saveShare']>(async (_text, suggested) => suggested),
    reveal: vi.fn(async () => undefined),
  } satisfies ToolsAdapter;
}
type FakeAdapter = ReturnType<typeof fakeAdapter>;

const slicedFile = (name: string, ext: string) => ({ sha256: `s-${name}`, ext, name, byteCount: 2048, attachedAt: '2025-03-05T15:05:00.000Z' });

const MODELS: Record<string, Record<string, Json>> = {
  stl: { displayName: 'Cube', originalFilename: 'Cube.stl', ext: 'stl' },
  '3mf': { displayName: 'Plate', originalFilename: 'Plate.3mf', ext: '3mf' },
  obj: { displayName: 'Vase', originalFilename: 'Vase.obj', ext: 'obj' },
  ply: { displayName: 'Scan', originalFilename: 'Scan.ply', ext: 'ply' },
  gcode: { displayName: 'part', originalFilename: 'part.gcode', ext: 'gcode' },
  project: { displayName: 'part', originalFilename: 'part.gcode.3mf', ext: '3mf' },
  sliced: { displayName: 'Bracket', originalFilename: 'Bracket.v2.stl', ext: 'stl', slicedFile: slicedFile('part.gcode.3mf', '3mf') },
  waiting: { displayName: 'Cube', originalFilename: 'Cube.stl', ext: 'stl', sliceRequestedAt: '2025-03-05T15:05:00.000Z', sliceResult: '' },
  done: { displayName: 'Cube', originalFilename: 'Cube.stl', ext: 'stl', sliceRequestedAt: '2025-03-05T15:05:00.000Z', sliceResult: 'ok' },
  failed: { displayName: 'Cube', originalFilename: 'Cube.stl', ext: 'stl', sliceRequestedAt: '2025-03-05T15:05:00.000Z', sliceResult: 'Slicing failed.' },
};

/** The models above, sharing one 1 KiB file; read-only as a newer version marks a library. */
async function library({ readOnly = false } = {}) {
  const { store, files } = await openTestLibrary();
  const blob = await store.addBlob(new Uint8Array(1024).fill(7), 'Cube.stl');
  await store.apply(Object.entries(MODELS).map(([id, changes]) => ({ kind: ITEM, id, changes: { sha256: blob.sha256, byteCount: 1024, ...changes } })));
  return readOnly ? (await reopenReadOnly(files)).store : store;
}

function LayerStub({ fileKey, project }: LayerPreviewProps) {
  return <p data-testid="layer-stub">{`${fileKey} ${project ? 'project' : 'file'}`}</p>;
}

/** The section of the model as the store has it now, as the model page gives it. */
function Live({ id, adapter }: { id: string; adapter: ToolsAdapter }) {
  const { live } = useLibraryData();
  return <ModelToolsSection item={live.find((item) => item.id === id)!} LayerPreview={LayerStub} adapter={adapter} />;
}

function show(store: LibraryStore, id: string, adapter: ToolsAdapter, change: Partial<OpenLibrary> = {}) {
  const page = (shown: string) => (
    <TestLibraryProvider store={store} library={testOpenLibrary(store, change)}>
      <Live id={shown} adapter={adapter} />
    </TestLibraryProvider>
  );
  const { rerender } = render(page(id));
  return { showModel: (other: string) => rerender(page(other)) };
}

const settle = () => act(async () => new Promise((done) => setTimeout(done, 0)));
const tools = () => screen.getByTestId('detail-tools');
/** The buttons, the waiting note and the alert line, in order. */
const shownParts = () =>
  [...tools().querySelectorAll('button, [data-testid="slice-requested"], [role="alert"]')].map((part) => part.textContent);
const note = () => screen.queryByTestId('tools-note')?.textContent ?? null;
const press = async (name: string) => {
  fireEvent.click(within(tools()).getByRole('button', { name }));
  await settle();
};
const record = (store: LibraryStore, id: string) => itemView(store.get(ITEM, id)!);

const BOTH = [PRUSA, ORCA];
const COPIES = ['Save a Copy…', 'Share as a File…'];
const DESKTOP_END = ['Open in Another Program', ...COPIES, 'Show in File Manager'];
const USUAL_END = ['Open in Its Usual Program', ...COPIES, 'Show in File Manager'];
const OPEN_BOTH = ['Open in PrusaSlicer', 'Open in OrcaSlicer'];
const ASK = 'Ask a PC with PrusaSlicer to Slice';
const SLICED_FILE = ['Save G-code Copy…', 'Remove G-code'];

describe('what Tools shows', () => {
  it.each<[string, Setup & { readOnly?: boolean }, string, (string | null)[]]>([
    ['slicing here, stl', { slicers: BOTH, slicing: true }, 'stl', [...OPEN_BOTH, 'Slice with PrusaSlicer', ...DESKTOP_END]],
    ['slicing here, 3mf', { slicers: BOTH, slicing: true }, '3mf', [...OPEN_BOTH, 'Slice with PrusaSlicer', ...DESKTOP_END]],
    ['slicing here, obj', { slicers: BOTH, slicing: true }, 'obj', [...OPEN_BOTH, 'Slice with PrusaSlicer', ...DESKTOP_END]],
    ['slicing here, ply', { slicers: BOTH, slicing: true }, 'ply', [...OPEN_BOTH, ...DESKTOP_END]],
    ['slicing here, gcode', { slicers: BOTH, slicing: true }, 'gcode', [...OPEN_BOTH, ...DESKTOP_END]],
    ['slicing here, a sliced file', { slicers: BOTH, slicing: true }, 'sliced', [...OPEN_BOTH, 'Slice Again with PrusaSlicer', ...DESKTOP_END, ...SLICED_FILE]],
    ['slicing here, a waiting request', { slicers: [PRUSA], slicing: true }, 'waiting', ['Open in PrusaSlicer', 'Slice with PrusaSlicer', ...DESKTOP_END]],
    ['no slicer, stl', {}, 'stl', [ASK, ...USUAL_END]],
    ['no slicer, ply', {}, 'ply', USUAL_END],
    ['no slicing, OrcaSlicer only', { slicers: [ORCA] }, 'stl', ['Open in OrcaSlicer', ASK, ...DESKTOP_END]],
    ['no slicing, waiting', {}, 'waiting', [WAITING, ...USUAL_END]],
    ['no slicing, done', {}, 'done', [ASK, ...USUAL_END]],
    ['no slicing, failed', {}, 'failed', ['The other PC could not slice it: Slicing failed.', 'Ask Again', ...USUAL_END]],
    ['no slicing, gcode with a request', {}, 'gcode', USUAL_END],
    ['browser, stl', { desktop: false }, 'stl', COPIES],
    ['browser, a sliced file', { desktop: false }, 'sliced', [...COPIES, ...SLICED_FILE]],
    ['read-only, slicing here', { slicers: [PRUSA], slicing: true, readOnly: true }, 'sliced', ['Open in PrusaSlicer', ...DESKTOP_END, 'Save G-code Copy…']],
    ['read-only, no slicing', { readOnly: true }, 'failed', USUAL_END],
  ])('%s', async (_, { readOnly, ...setup }, id, parts) => {
    const store = await library({ readOnly });
    show(store, id, fakeAdapter(setup));
    await settle();
    expect(shownParts()).toEqual(parts);
    const fourSlicers = screen.queryByText(FOUR_SLICERS) !== null;
    expect(fourSlicers).toBe(setup.desktop !== false && (setup.slicers ?? []).length === 0);
  });

  it('titles the slicing, asking, sharing and showing buttons', async () => {
    const store = await library();
    const titles = async (setup: Setup) => {
      cleanup();
      show(store, 'stl', fakeAdapter(setup));
      await settle();
      return within(tools()).getAllByRole('button').map((button) => [button.textContent, button.title]).filter(([, title]) => title !== '');
    };
    expect(await titles({ slicing: true })).toEqual([
      ['Slice with PrusaSlicer', 'Slices in the background with the printer, print and filament presets selected in PrusaSlicer, and keeps the G-code with this model'],
      ['Share as a File…', "One file with the model, its details and print settings, for someone else's Corvantile on Linux, Windows, a Mac, iPhone or iPad"],
      ['Show in File Manager', 'The library keeps each file under a name made from its contents. Leave it where it is; use Save a Copy to get the file under its own name.'],
    ]);
    expect((await titles({}))[0]).toEqual([ASK, 'PrusaSlicer is not on this PC; a PC on this library that has it slices the model with its selected presets']);
  });
});

describe('answers', () => {
  it.each<[string, string, (adapter: FakeAdapter) => void, string | null]>([
    ['stl', 'Open in PrusaSlicer', () => undefined, `Opening a copy in PrusaSlicer.${EXPORT_SENTENCE}`],
    ['gcode', 'Open in PrusaSlicer', () => undefined, 'Opening a copy in PrusaSlicer.'],
    ['project', 'Open in PrusaSlicer', () => undefined, 'Opening a copy in PrusaSlicer.'],
    ['stl', 'Open in Another Program', () => undefined, OPENING_IN_USUAL_PROGRAM],
    ['stl', 'Save a Copy…', () => undefined, 'Saved a copy as Cube.stl.'],
    ['stl', 'Save a Copy…', (adapter) => adapter.saveCopy.mockResolvedValue(null), null],
    ['stl', 'Show in File Manager', () => undefined, null],
    ['stl', 'Open in PrusaSlicer', (adapter) => adapter.openIn.mockRejectedValue('That slicer was not found on this computer.'), 'That slicer was not found on this computer.'],
    ['stl', 'Open in Another Program', (adapter) => adapter.openIn.mockRejectedValue({}), 'The file could not be opened.'],
    ['stl', 'Open in PrusaSlicer', (adapter) => adapter.openIn.mockRejectedValue(new Error('')), 'The file could not be opened.'],
    ['stl', 'Save a Copy…', (adapter) => adapter.saveCopy.mockRejectedValue(new Error('The disk is full.')), 'The disk is full.'],
    ['stl', 'Save a Copy…', (adapter) => adapter.saveCopy.mockRejectedValue(' '), 'The copy could not be saved.'],
    ['stl', 'Share as a File…', (adapter) => adapter.saveShare.mockRejectedValue({}), 'The model could not be shared.'],
    ['stl', 'Show in File Manager', (adapter) => adapter.reveal.mockRejectedValue(new Error('')), 'The file manager could not be opened.'],
    ['stl', 'Slice with PrusaSlicer', (adapter) => adapter.sliceModel.mockRejectedValue(''), 'The model could not be sliced.'],
    ['sliced', 'Save G-code Copy…', (adapter) => adapter.saveCopy.mockRejectedValue({}), 'The copy could not be saved.'],
  ])('%s: %s gives %j', async (id, button, arrange, answer) => {
    const store = await library();
    const adapter = fakeAdapter({ slicers: [PRUSA], slicing: true });
    arrange(adapter);
    show(store, id, adapter);
    await settle();
    await press(button);
    expect(note()).toBe(answer);
    if (answer !== null) expect(screen.getByTestId('tools-note').className.includes('text-bad')).toBe(!answer.startsWith('Opening') && !answer.startsWith('Saved'));
  });

  it('opens with the slicer’s id, and with none in the usual program', async () => {
    const store = await library();
    const adapter = fakeAdapter({ slicers: [PRUSA] });
    show(store, 'stl', adapter);
    await settle();
    await press('Open in PrusaSlicer');
    await press('Open in Another Program');
    expect(adapter.openIn.mock.calls.map(([item, slicer]) => [item.id, slicer])).toEqual([['stl', 'prusaslicer'], ['stl', null]]);
  });

  it('slices with PrusaSlicer, keeps the G-code and logs it', async () => {
    const store = await library();
    const adapter = fakeAdapter({ slicing: true });
    let finish: (outcome: SliceOutcome) => void = () => undefined;
    adapter.sliceModel.mockImplementation(() => new Promise((done) => (finish = done)));
    show(store, 'stl', adapter);
    await settle();
    await press('Slice with PrusaSlicer');
    expect(within(tools()).getByRole('button', { name: 'Slicing with PrusaSlicer…' })).toHaveProperty('disabled', true);
    expect(within(tools()).getByRole('button', { name: 'Save a Copy…' })).toHaveProperty('disabled', true);
    const blob: BlobRecord = await store.addBlob(new TextEncoder().encode('; G-code\n'), 'Cube_PLA.gcode');
    await act(async () => finish({ blob, summary: 'Fine · PLA · MK4' }));
    await settle();
    expect(note()).toBe('Sliced with PrusaSlicer (Fine · PLA · MK4). The G-code is kept with this model.');
    expect(record(store, 'stl').slicedFile).toMatchObject({ sha256: blob.sha256, ext: 'gcode', name: 'Cube_PLA.gcode', byteCount: blob.size });
    expect(listActivity(store).map(({ kind, fileID, fileName, detail }) => ({ kind, fileID, fileName, detail }))).toEqual([
      { kind: 'settings_change', fileID: 'stl', fileName: 'Cube', detail: 'sliced with PrusaSlicer: Fine · PLA · MK4' },
    ]);
    expect(within(tools()).getByRole('button', { name: 'Slice Again with PrusaSlicer' })).toHaveProperty('disabled', false);
  });

  it('asks another computer, then shows the waiting note', async () => {
    const store = await library();
    show(store, 'failed', fakeAdapter());
    await settle();
    await press('Ask Again');
    expect(note()).toBeNull();
    const asked = record(store, 'failed');
    expect(asked.sliceRequestedAt).not.toBe('2025-03-05T15:05:00.000Z');
    expect(asked.sliceResult).toBeNull();
    expect(screen.getByTestId('slice-requested').textContent).toBe(WAITING);
  });

  it('shares the model with its bytes, with the details only when its file cannot be read, and says nothing on a cancel', async () => {
    const store = await library();
    await store.put(ITEM, 'stl', { printSettings: { infill: 30 } });
    const adapter = fakeAdapter();
    show(store, 'stl', adapter);
    await settle();
    await press('Share as a File…');
    expect(note()).toBe('Saved Cube.cvpack. Send it to anyone with Corvantile; opening it adds the model with its details.');
    const [text, suggested, kind] = adapter.saveShare.mock.calls[0]!;
    const pack = JSON.parse(text) as Record<string, unknown>;
    expect([suggested, kind, typeof pack.stl, pack.settings]).toEqual(['Cube.cvpack', 'cvpack', 'string', { infill: 30 }]);

    cleanup();
    show(store, 'stl', adapter, { readModel: () => Promise.reject(new Error('gone')) });
    await settle();
    await press('Share as a File…');
    expect(note()).toBe("Saved Cube.cvpack with the details only, because the model's file is not on this PC.");
    expect(JSON.parse(adapter.saveShare.mock.calls[1]![0]) as object).not.toHaveProperty('stl');

    adapter.saveShare.mockResolvedValue(null);
    await press('Share as a File…');
    expect(note()).toBeNull();
  });
});

describe('the sliced file', () => {
  it.each([
    ['part.gcode.3mf', '3mf', 'part.gcode', true],
    ['Cube_PLA.gcode', 'gcode', 'Cube_PLA', false],
    ['.gcode', 'gcode', '.gcode', false],
    ['part', 'gcode', 'part', false],
  ])('saves a copy of %s as %s', async (name, ext, displayName, project) => {
    const store = await library();
    await store.put(ITEM, 'sliced', { slicedFile: slicedFile(name, ext) });
    const adapter = fakeAdapter();
    show(store, 'sliced', adapter);
    await settle();
    expect(screen.getByTestId('sliced-file').querySelector('p')!.textContent).toBe(`${name} · 2.0 KB`);
    expect(screen.getByTestId('layer-stub').textContent).toBe(`s-${name}.${ext} ${project ? 'project' : 'file'}`);
    await press('Save G-code Copy…');
    const [, copied] = adapter.saveCopy.mock.calls[0]!;
    expect(copied).toMatchObject({ id: 'sliced', sha256: `s-${name}`, ext, displayName, linkID: null, linkPath: null });
    expect(note()).toBe(`Saved a copy as ${displayName}.${ext}.`);
  });

  it('removes the G-code from the model and keeps its blob', async () => {
    const store = await library();
    const blob = await store.addBlob(new TextEncoder().encode('; G-code\n'), 'part.gcode');
    await store.put(ITEM, 'sliced', { slicedFile: { ...slicedFile('part.gcode', 'gcode'), sha256: blob.sha256 } });
    show(store, 'sliced', fakeAdapter());
    await settle();
    await press('Remove G-code');
    expect(note()).toBe('The G-code is no longer kept with this model.');
    expect(record(store, 'sliced').slicedFile).toBeNull();
    expect(store.hasBlob(blob.sha256, 'gcode')).toBe(true);
    expect(screen.queryByTestId('sliced-file')).toBeNull();
  });

  it.each([
    ['Bracket.v2.stl', 'Bracket.v2'],
    ['Cube.stl', 'Cube'],
    ['.stl', 'model'],
    ['', 'model'],
    ['noext', 'noext'],
  ])('hints a G-code name for %j', (original, stem) => {
    expect(gcodeNameHint(original)).toBe(
      `Add a G-code file whose name matches this model, such as ${stem}.gcode, and it is kept here instead of becoming a model of its own.`,
    );
  });
});

describe('the slicers and slicing of this computer', () => {
  it('are asked once for every model page, and a failure counts as none', async () => {
    const store = await library();
    const adapter = fakeAdapter({ slicing: true });
    adapter.slicers.mockRejectedValue('no listing');
    const { showModel } = show(store, 'stl', adapter);
    await settle();
    showModel('obj');
    await settle();
    cleanup();
    show(store, '3mf', adapter);
    await settle();
    expect([adapter.slicers.mock.calls.length, adapter.slicingAvailable.mock.calls.length]).toEqual([1, 1]);
    expect(shownParts()).toEqual(['Slice with PrusaSlicer', ...USUAL_END]);
  });
});

describe('an answer after the page moved on', () => {
  it('is not shown on the next model, whose buttons wait until it ends; its writes go to its own model', async () => {
    const store = await library();
    const adapter = fakeAdapter({ slicing: true });
    let finish: (outcome: SliceOutcome) => void = () => undefined;
    adapter.sliceModel.mockImplementation(() => new Promise((done) => (finish = done)));
    const { showModel } = show(store, 'stl', adapter);
    await settle();
    await press('Slice with PrusaSlicer');
    showModel('obj');
    await settle();
    expect(within(tools()).getByRole('button', { name: 'Slicing with PrusaSlicer…' })).toHaveProperty('disabled', true);
    expect(within(tools()).getByRole('button', { name: 'Save a Copy…' })).toHaveProperty('disabled', true);
    fireEvent.click(within(tools()).getByRole('button', { name: 'Save a Copy…' }));
    const blob = await store.addBlob(new TextEncoder().encode('; G-code\n'), 'Cube.gcode');
    await act(async () => finish({ blob, summary: 'Fine · PLA · MK4' }));
    await settle();
    expect(note()).toBeNull();
    expect(adapter.saveCopy).not.toHaveBeenCalled();
    expect(record(store, 'stl').slicedFile?.sha256).toBe(blob.sha256);
    expect(record(store, 'obj').slicedFile).toBeNull();
    expect(within(tools()).getByRole('button', { name: 'Slice with PrusaSlicer' })).toHaveProperty('disabled', false);
  });
});
