import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { renderInLibrary } from '../library/testing/libraryHarness';
import { addPrinter } from '../printRecords/printers';
import { listActivity } from '../records/activity';
import { ITEM, itemView } from '../records/itemView';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { FAILED_WRITE, FailingFiles } from '../store/testing/failingFiles';
import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { ModelPage, type ModelPageProps } from './ModelPage';

beforeAll(() => vi.stubEnv('TZ', 'UTC'));
afterEach(cleanup);

const SHA = 'a'.repeat(64);
const measured = { triangles: 1200, size: [120, 45.5, 8], volume: 12_345, invalid: 0, degenerate: 0 };

const kinds: Record<string, Record<string, Json>> = {
  measuredStl: { displayName: 'Bracket', originalFilename: 'bracket.stl', ext: 'stl', sha256: SHA, byteCount: 2048, measurements: measured },
  unmeasuredStl: { displayName: 'Hook', originalFilename: 'hook.stl', ext: 'stl', sha256: SHA, byteCount: 100 },
  gcode: { displayName: 'Cube print', originalFilename: 'cube.gcode', ext: 'gcode', sha256: SHA, byteCount: 5000 },
  slicedProject: { displayName: 'Plate', originalFilename: 'plate.gcode.3mf', ext: '3mf', sha256: SHA, byteCount: 5000 },
  step: { displayName: 'Housing', originalFilename: 'housing.step', ext: 'step', sha256: SHA, byteCount: 9000, measurements: measured },
  linked: { displayName: 'Shelf pin', originalFilename: 'pin.stl', ext: 'stl', sha256: SHA, linkID: 'ln-1', linkPath: 'Prints/pin.stl' },
};

async function library(files = new FailingFiles()) {
  const opened = await openTestLibrary(files);
  await opened.store.apply(Object.entries(kinds).map(([id, changes]) => ({ kind: ITEM, id, changes: { importedAt: '2025-03-05T15:05:00.000Z', ...changes } })));
  return { ...opened, files };
}

function show(store: LibraryStore, id: string, props: Partial<ModelPageProps> = {}, offline: ReadonlySet<string> = new Set()) {
  const handlers = { onClose: vi.fn(), onStatus: vi.fn() };
  const page = (itemId: string, more: Partial<ModelPageProps> = {}) => (
    <ModelPage item={itemView(store.get(ITEM, itemId)!)} deleted={false} sameFile={[]} {...handlers} {...props} {...more} />
  );
  const view = renderInLibrary(store, page(id), { offline });
  return { ...handlers, showModel: (next: string, more?: Partial<ModelPageProps>) => view.rerender(page(next, more)) };
}

/** Lets every queued store write finish. */
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const spaced = (text: string | null | undefined) => text?.replace(/[\u202f\u00a0]/g, ' ');
const row = (label: string) => {
  const term = screen.queryAllByText(label, { selector: 'dt' })[0];
  return term ? spaced(term.nextElementSibling?.textContent) : null;
};
/** A button of the page itself; the print settings section has an "Edit" of its own. */
const button = (name: string | RegExp) => screen.queryAllByRole('button', { name }).find((found) => found.closest('[data-testid="print-settings"]') === null) ?? null;

describe('the model page by kind', () => {
  it.each([
    ['a measured STL', 'measuredStl', 'STL', '1,200 triangles', 'Clean', '120 × 45.5 × 8 mm'],
    ['an unmeasured STL', 'unmeasuredStl', 'STL', null, null, null],
    ['a G-code file', 'gcode', 'G-code', null, null, null],
    ['a sliced project', 'slicedProject', '3MF, sliced project', null, null, null],
    ['a STEP file', 'step', 'STEP', null, null, '120 × 45.5 × 8 mm'],
  ])('shows %s', async (_, id, format, mesh, health, dimensions) => {
    const { store } = await library();
    show(store, id);
    expect(screen.getByRole('dialog', { name: kinds[id]!.displayName as string })).toBeTruthy();
    expect(row('Format')).toBe(format);
    expect(row('Mesh')).toBe(mesh);
    expect(screen.queryByTestId('mesh-health')?.querySelector('.font-semibold')?.textContent ?? null).toBe(health);
    expect(row('Dimensions')).toBe(dimensions);
    expect(row('Added')).toBe('Mar 5, 2025, 3:05 PM');
    expect(row('Original')).toBe(kinds[id]!.originalFilename);
  });

  it('says where a linked file is kept, and that it is not on this PC yet', async () => {
    const { store } = await library();
    show(store, 'linked', {}, new Set(['linked']));
    expect(row('Kept in')).toBe('Linked folder: Prints/pin.stl');
    expect(screen.getByText('This file is in your cloud drive and not on this PC yet. Your cloud drive downloads it when the model is opened.')).toBeTruthy();
  });

  it('shows a changed file without an undo, and never in a read-only library', async () => {
    const { store } = await library();
    const previousFile = { sha256: 'b'.repeat(64), ext: 'stl', byteCount: 10, measurements: null, replacedAt: '2025-03-06T09:30:00.000Z', change: 'repair' };
    await store.put(ITEM, 'measuredStl', { previousFile });
    show(store, 'measuredStl');
    expect(spaced(screen.getByTestId('file-changed').textContent)).toBe('ChangedRepaired, Mar 6, 2025, 9:30 AM');
    expect(button('Undo')).toBeNull();
    cleanup();
    await store.put(ITEM, 'measuredStl', { previousFile: { ...previousFile, replacedAt: '', change: 'transform' } });
    show(store, 'measuredStl');
    expect(screen.getByTestId('file-changed').textContent).toBe('ChangedTransformed');
    cleanup();
    const readOnly = (await openReadOnlyLibrary()).store;
    renderInLibrary(readOnly, <ModelPage item={itemView(store.get(ITEM, 'measuredStl')!)} deleted={false} sameFile={[]} onClose={vi.fn()} onStatus={vi.fn()} />);
    expect(screen.queryByTestId('file-changed')).toBeNull();
  });
});

describe('the buttons of the model page', () => {
  const names = ['Star this model', 'Edit', 'Delete File', 'Remove from Corvantile', 'Restore', 'Delete Forever…', 'Remove this print'];
  const shown = () => names.filter((name) => button(name) !== null);

  it.each([
    ['a live model', false, false, 'measuredStl', ['Star this model', 'Edit', 'Delete File']],
    ['a linked model', false, false, 'linked', ['Star this model', 'Edit', 'Remove from Corvantile']],
    ['a deleted model', false, true, 'measuredStl', ['Restore', 'Delete Forever…']],
    ['a model of a read-only library', true, false, 'measuredStl', []],
    ['a deleted model of a read-only library', true, true, 'measuredStl', []],
  ])('for %s', async (_, readOnly, deleted, id, expected) => {
    const { store } = await library();
    const shownStore = readOnly ? (await openReadOnlyLibrary()).store : store;
    renderInLibrary(
      shownStore,
      <ModelPage item={itemView(store.get(ITEM, id)!)} deleted={deleted} sameFile={[]} onClose={vi.fn()} onStatus={vi.fn()} onPurge={vi.fn()} />,
    );
    expect(shown()).toEqual(expected);
    expect(screen.queryByTestId('prints') !== null).toBe(!deleted);
    expect(screen.queryByTestId('detail-discover') !== null).toBe(!deleted);
    expect(screen.queryByTestId('print-settings') !== null).toBe(!deleted);
  });

  it('stars and unstars the model', async () => {
    const { store } = await library();
    const { showModel } = show(store, 'measuredStl');
    fireEvent.click(button('Star this model')!);
    await settle();
    expect(itemView(store.get(ITEM, 'measuredStl')!).isStarred).toBe(true);
    showModel('measuredStl');
    expect(button('Remove the star')!.getAttribute('aria-pressed')).toBe('true');
  });
});

describe('sending to a printer', () => {
  it("stands after the model's prints and filing and before Discover, and not in Recently Deleted", async () => {
    const { store } = await library();
    await addPrinter(store, { name: 'Shelf', apiType: 'moonraker', url: '192.168.1.30' });
    const { showModel } = show(store, 'gcode');
    await settle();
    const sections = ['prints', 'send-to-printer', 'detail-discover'];
    const order = Array.from(screen.getByTestId('detail-panel').querySelectorAll('[data-testid]'), (element) => element.getAttribute('data-testid'));
    expect(order.filter((id) => sections.includes(id!))).toEqual(sections);
    await act(async () => void showModel('gcode', { deleted: true }));
    expect(screen.queryByTestId('send-to-printer')).toBeNull();
    await act(async () => void showModel('measuredStl'));
    expect(screen.queryByTestId('send-to-printer')).toBeNull();
  });
});

describe('editing the details', () => {
  const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;

  it('saves the fields and ends editing', async () => {
    const { store } = await library();
    show(store, 'measuredStl');
    fireEvent.click(button('Edit')!);
    expect(screen.getByRole('form', { name: 'Edit details' })).toBeTruthy();
    expect(document.activeElement).toBe(field('Name'));
    fireEvent.change(field('Name'), { target: { value: 'Shelf bracket' } });
    fireEvent.change(field('Tags'), { target: { value: 'shelf, Wall Mount' } });
    fireEvent.change(field('Material'), { target: { value: 'PETG' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Category' }), { target: { value: 'Functional' } });
    fireEvent.click(button('Save')!);
    await settle();
    const saved = itemView(store.get(ITEM, 'measuredStl')!);
    expect([saved.displayName, saved.tags, saved.material, saved.category]).toEqual(['Shelf bracket', ['shelf', 'wall-mount'], 'PETG', 'Functional']);
    expect(screen.queryByRole('form', { name: 'Edit details' })).toBeNull();
  });

  it.each([
    ['a blank name', (_: LibraryStore) => undefined, '   ', 'A model needs a name.'],
    ['a failure without a text', (store: LibraryStore) => void vi.spyOn(store, 'put').mockRejectedValue({}), 'New name', 'The details could not be saved.'],
    ['a failing drive', (_: LibraryStore, files?: FailingFiles) => void (files!.writesLeft = 0), 'New name', FAILED_WRITE],
  ])('shows %s and goes on editing', async (_, fault, name, text) => {
    const { store, files } = await library();
    show(store, 'measuredStl');
    fireEvent.click(button('Edit')!);
    fault(store, files);
    fireEvent.change(field('Name'), { target: { value: name } });
    fireEvent.click(button('Save')!);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(field('Name').value).toBe(name);
  });

  it('keeps the typed fields while editing, and follows the model otherwise', async () => {
    const { store } = await library();
    const { showModel } = show(store, 'measuredStl');
    fireEvent.click(button('Edit')!);
    fireEvent.change(field('Name'), { target: { value: 'Typed' } });
    await store.put(ITEM, 'measuredStl', { displayName: 'From another PC' });
    showModel('measuredStl');
    expect(field('Name').value).toBe('Typed');
    fireEvent.click(button('Cancel')!);
    await store.put(ITEM, 'measuredStl', { displayName: 'Later still' });
    showModel('measuredStl');
    fireEvent.click(button('Edit')!);
    expect(field('Name').value).toBe('Later still');
  });

  it('ends editing for another model and gives the dialog the focus', async () => {
    const { store } = await library();
    const { showModel } = show(store, 'measuredStl');
    fireEvent.click(button('Edit')!);
    showModel('gcode');
    showModel('measuredStl');
    expect(screen.getAllByTestId('prints')).toHaveLength(1);
    expect(screen.getAllByRole('button', { name: 'Delete File' })).toHaveLength(1);
    expect(screen.queryByRole('form', { name: 'Edit details' })).toBeNull();
    expect(document.activeElement).toBe(screen.getByTestId('detail'));
  });
});

describe('the keys of the model page', () => {
  it('ends editing on Escape, then closes', async () => {
    const { store } = await library();
    const { onClose } = show(store, 'measuredStl');
    fireEvent.click(button('Edit')!);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('form', { name: 'Edit details' })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('steps with the arrows, but not from a text field, a list or while editing', async () => {
    const { store } = await library();
    await store.put('collection', 'col-1', { name: 'Gifts' });
    const onStep = { previous: vi.fn(), next: vi.fn() };
    show(store, 'measuredStl', { onStep });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    expect([onStep.next.mock.calls.length, onStep.previous.mock.calls.length]).toEqual([1, 1]);
    fireEvent.keyDown(screen.getByLabelText('Folder to add this model to'), { key: 'ArrowRight' });
    fireEvent.keyDown(screen.getByRole('combobox', { name: 'Add this model to a collection' }), { key: 'ArrowRight' });
    fireEvent.click(button('Edit')!);
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Tags' }), { key: 'ArrowLeft' });
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect([onStep.next.mock.calls.length, onStep.previous.mock.calls.length]).toEqual([1, 1]);
  });

  it('disables the step at an end of the list', async () => {
    const { store } = await library();
    const onStep = { next: vi.fn() };
    show(store, 'measuredStl', { onStep });
    expect(button('Previous model')!.hasAttribute('disabled')).toBe(true);
    fireEvent.keyDown(window, { key: 'ArrowLeft' });
    fireEvent.click(button('Next model')!);
    expect(onStep.next).toHaveBeenCalledOnce();
  });
});

describe('deleting, restoring and purging', () => {
  it.each([
    ['a library model', 'measuredStl', 'Delete File', 'moved to Recently Deleted'],
    ['a linked model', 'linked', 'Remove from Corvantile', 'removed from Corvantile'],
  ])('deletes %s, closing at once, and logs it', async (_, id, label, detail) => {
    const { store } = await library();
    const { onClose } = show(store, id);
    fireEvent.click(button(label)!);
    expect(onClose).toHaveBeenCalledOnce();
    await settle();
    expect(store.get(ITEM, id)?.deleted?.v).toBe(true);
    expect(listActivity(store).map((entry) => [entry.kind, entry.fileID, entry.fileName, entry.detail])).toEqual([
      ['delete', id, kinds[id]!.displayName, detail],
    ]);
  });

  it.each([
    ['deleting', false, 'Delete File'],
    ['restoring', true, 'Restore'],
  ])('reports a failure of %s to the host after closing', async (_, deleted, label) => {
    const { store, files } = await library();
    if (deleted) await store.setDeleted(ITEM, 'measuredStl', true);
    const item = itemView(deleted ? store.deletedRecords(ITEM).find((record) => record.id === 'measuredStl')! : store.get(ITEM, 'measuredStl')!);
    const onClose = vi.fn();
    const onStatus = vi.fn();
    renderInLibrary(store, <ModelPage item={item} deleted={deleted} sameFile={[]} onClose={onClose} onStatus={onStatus} />);
    files.writesLeft = 0;
    fireEvent.click(button(label)!);
    expect(onClose).toHaveBeenCalledOnce();
    await settle();
    expect(onStatus).toHaveBeenCalledWith(FAILED_WRITE);
  });

  it('restores a deleted model and closes', async () => {
    const { store } = await library();
    await store.setDeleted(ITEM, 'measuredStl', true);
    const item = itemView(store.deletedRecords(ITEM)[0]!);
    const onClose = vi.fn();
    renderInLibrary(store, <ModelPage item={item} deleted sameFile={[]} onClose={onClose} onStatus={vi.fn()} />);
    fireEvent.click(button('Restore')!);
    expect(onClose).toHaveBeenCalledOnce();
    await settle();
    expect(store.get(ITEM, 'measuredStl')?.deleted?.v).toBe(false);
  });

  it.each([
    ['a library model', 'measuredStl', 'Delete this model and its file for good? This cannot be undone.'],
    ['a linked model', 'linked', 'Remove this model from Corvantile for good? Its file stays in its folder.'],
  ])('asks before purging %s', async (_, id, question) => {
    const { store } = await library();
    const onPurge = vi.fn();
    renderInLibrary(store, <ModelPage item={itemView(store.get(ITEM, id)!)} deleted sameFile={[]} onClose={vi.fn()} onStatus={vi.fn()} onPurge={onPurge} />);
    fireEvent.click(button('Delete Forever…')!);
    const confirmation = screen.getByRole('alertdialog', { name: 'Delete this model forever' });
    expect(within(confirmation).getByText(question)).toBeTruthy();
    expect(document.activeElement).toBe(within(confirmation).getByRole('button', { name: 'Keep It' }));
    fireEvent.click(within(confirmation).getByRole('button', { name: 'Keep It' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(button('Delete Forever…'));
    fireEvent.click(button('Delete Forever…')!);
    fireEvent.click(screen.getByRole('button', { name: 'Delete Forever' }));
    expect(onPurge).toHaveBeenCalledOnce();
  });
});

describe('the other models of the same file', () => {
  const others = (count: number) => Array.from({ length: count }, (_, i) => ({ id: `copy-${i}`, name: `Copy ${i}`, where: i === 0 ? 'Library' : 'Linked folder: a.stl' }));

  it.each([
    [1, 'The same file is also shown as:'],
    [3, 'The same file is also shown as 3 other models:'],
  ])('lists %i of them, each opening, with the merge', async (count, heading) => {
    const { store } = await library();
    const onOpenModel = vi.fn();
    const onMergeDuplicates = vi.fn();
    show(store, 'measuredStl', { sameFile: others(count), onOpenModel, onMergeDuplicates });
    const block = screen.getByTestId('same-file');
    expect(within(block).getByText(heading)).toBeTruthy();
    expect(within(block).getAllByRole('button').map((element) => element.textContent)).toEqual([
      ...others(count).map((other) => other.name),
      'Merge Duplicates…',
    ]);
    fireEvent.click(within(block).getByRole('button', { name: 'Copy 0' }));
    expect(onOpenModel).toHaveBeenCalledWith('copy-0');
    fireEvent.click(within(block).getByRole('button', { name: 'Merge Duplicates…' }));
    expect(onMergeDuplicates).toHaveBeenCalledOnce();
  });

  it('offers no merge for a deleted model, and shows nothing without other models', async () => {
    const { store } = await library();
    show(store, 'measuredStl', { sameFile: others(1), onMergeDuplicates: vi.fn(), deleted: true });
    expect(within(screen.getByTestId('same-file')).queryByRole('button', { name: 'Merge Duplicates…' })).toBeNull();
    cleanup();
    show(store, 'measuredStl');
    expect(screen.queryByTestId('same-file')).toBeNull();
  });
});

describe('the dialog', () => {
  it('closes on a press on its backdrop, not inside', async () => {
    const { store } = await library();
    const { onClose } = show(store, 'measuredStl');
    fireEvent.mouseDown(screen.getByTestId('detail'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('detail').parentElement!);
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('the side panel', () => {
  /** The test ids in the side panel, in order. */
  const sections = () => [...screen.getByTestId('detail-panel').querySelectorAll('[data-testid]')].map((section) => section.getAttribute('data-testid'));

  it.each([
    ['a model', false, ['detail-info', 'size-estimate', 'prints', 'detail-folders', 'detail-collections', 'detail-tools', 'detail-discover']],
    ['a model in Recently Deleted', true, ['detail-info', 'size-estimate']],
  ])('places the estimate before the prints and the tools after the filing, for %s', async (_, deleted, order) => {
    const { store } = await library();
    if (deleted) await store.setDeleted(ITEM, 'measuredStl', true);
    const record = deleted ? store.deletedRecords(ITEM).find((found) => found.id === 'measuredStl')! : store.get(ITEM, 'measuredStl')!;
    renderInLibrary(store, <ModelPage item={itemView(record)} deleted={deleted} sameFile={[]} onClose={() => {}} onStatus={() => {}} />);
    await settle();
    expect(sections().filter((id) => id !== null && order.includes(id))).toEqual(order);
  });
});
