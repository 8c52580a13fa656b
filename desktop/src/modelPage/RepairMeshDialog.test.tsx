import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { MODEL_FILE_CHANGED } from '../platform/edition';
import type { ModelItem } from '../platform/types';
import { addItem } from '../records/items';
import { ITEM, itemView } from '../records/itemView';
import { openTestLibrary } from '../store/testing/testLibrary';
import { measureTriangles } from '../viewer/measurements';
import { readStlTriangles, writeBinaryStl } from '../viewer/stl';
import { bracketBinaryStl, bracketMeasurements, damagedBracketStl } from '../viewer/testing/bracket';
import { installHandlerWorker } from '../viewer/testing/fakeWorker';
import { RepairMeshDialog } from './RepairMeshDialog';

beforeAll(installHandlerWorker);
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openDialog({ bytes = damagedBracketStl(), measured = true, missing = false } = {}) {
  const { store } = await openTestLibrary();
  const { item } = await addItem(store, await store.addBlob(bytes, 'bracket.stl'));
  const shown = measured ? itemView(await store.put(ITEM, item.id, { measurements: measureTriangles(readStlTriangles(bytes)) as never })) : item;
  const onClose = vi.fn();
  const readModel = async (model: ModelItem) => (missing ? null : store.readBlob(model.sha256, model.ext));
  render(
    <TestLibraryProvider store={store} library={testOpenLibrary(store, { readModel })}>
      <RepairMeshDialog item={shown} onClose={onClose} />
    </TestLibraryProvider>,
  );
  return { store, item: shown, onClose };
}

const dialog = () => screen.getByTestId('repair');
const tiles = () => within(screen.getByTestId('repair-result')).getAllByText(/^[\d,]+$/).map((tile) => tile.textContent);

describe('RepairMeshDialog', () => {
  it('shows the count and health, repairs, and saves the repaired file with an undo', async () => {
    const { store, item, onClose } = await openDialog();
    expect(dialog().getAttribute('aria-label')).toBe('Repair mesh');
    expect(dialog().textContent).toContain('Triangles24');
    expect(dialog().textContent).toContain('Problems› 1 invalid triangles');
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    expect(screen.getByRole('status').textContent).toBe('Repairing… This can take a moment for a large model.');
    await screen.findByTestId('repair-result');
    expect(tiles()).toEqual(['24', '20', '4']);
    fireEvent.click(screen.getByRole('button', { name: 'Save Repaired File' }));
    expect(screen.getByRole('button', { name: 'Saving…' }).hasAttribute('disabled')).toBe(true);
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    const saved = itemView(store.get(ITEM, item.id)!);
    expect(saved.measurements).toEqual(bracketMeasurements);
    expect(saved.previousFile).toMatchObject({ sha256: item.sha256, change: 'repair' });
  });

  it.each<[string, Uint8Array, string[], string]>([
    ['a clean model', bracketBinaryStl(), ['20', '20', '0'], 'Nothing needed fixing: every triangle has an area and no corners needed joining. The file stays as it is.'],
    ['a model of broken triangles only', writeBinaryStl([0, 0, 0, 1, 0, 0, 2, 0, 0, Number.NaN, 0, 0, 1, 1, 1, 2, 2, 2]), ['2', '0', '2'], 'The repair would leave no triangles, so it cannot be saved.'],
  ])('offers only "Close" for %s', async (_, bytes, counts, text) => {
    await openDialog({ bytes });
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    await screen.findByTestId('repair-result');
    expect(tiles()).toEqual(counts);
    expect(dialog().textContent).toContain(text);
    expect(screen.queryByRole('button', { name: 'Save Repaired File' })).toBeNull();
    expect(within(dialog()).getAllByRole('button').map((button) => button.textContent || button.getAttribute('aria-label'))).toEqual(['Close', 'Close']);
  });

  it('repairs a model that was never measured', async () => {
    await openDialog({ measured: false });
    expect(dialog().textContent).toContain('This model has not been measured yet.');
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    await screen.findByTestId('repair-result');
  });

  it('says when the file is missing, and tries again', async () => {
    await openDialog({ missing: true });
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    expect((await screen.findByRole('alert')).textContent).toBe("This model's file is not in the library folder.");
    expect(screen.getByRole('button', { name: 'Cancel' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(await screen.findByRole('alert')).toBeTruthy();
  });

  it("shows the STL reading's own message", async () => {
    await openDialog({ bytes: bracketBinaryStl().subarray(0, 300), measured: false });
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    expect((await screen.findByRole('alert')).textContent).toBe('This STL file ends early. It may be damaged or incomplete.');
  });

  it('shows the general sentence when saving fails without a message', async () => {
    const { store } = await openDialog();
    vi.spyOn(store, 'addBlob').mockRejectedValue(new Error(''));
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Save Repaired File' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The repaired file could not be saved.');
  });

  it('writes nothing when the file changed between the repair and the save', async () => {
    const { store, item, onClose } = await openDialog();
    fireEvent.click(screen.getByRole('button', { name: 'Repair Now' }));
    const save = await screen.findByRole('button', { name: 'Save Repaired File' });
    const other = await store.addBlob(bracketBinaryStl(), 'other.stl');
    await store.put(ITEM, item.id, { sha256: other.sha256, byteCount: other.size });
    fireEvent.click(save);
    expect((await screen.findByRole('alert')).textContent).toBe(MODEL_FILE_CHANGED);
    expect(itemView(store.get(ITEM, item.id)!)).toMatchObject({ sha256: other.sha256, previousFile: null });
    expect(onClose).not.toHaveBeenCalled();
  });

  it('closes on Escape without the page seeing it, and on a press outside the dialog only', async () => {
    const { onClose } = await openDialog();
    const pageEscape = vi.fn();
    window.addEventListener('keydown', pageEscape);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Repair Now' }), { key: 'Escape' });
    window.removeEventListener('keydown', pageEscape);
    expect([onClose.mock.calls.length, pageEscape.mock.calls.length]).toEqual([1, 0]);
    fireEvent.mouseDown(dialog());
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog().parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
