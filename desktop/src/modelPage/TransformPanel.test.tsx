import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider, testOpenLibrary } from '../library/testing/libraryProvider';
import { MODEL_FILE_CHANGED } from '../platform/edition';
import type { ModelItem, ModelReader } from '../platform/types';
import { addItem } from '../records/items';
import { ITEM, itemView, type ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { measureTriangles } from '../viewer/measurements';
import { readStlTriangles } from '../viewer/stl';
import { bracketBinaryStl, damagedBracketStl } from '../viewer/testing/bracket';
import { installHandlerWorker } from '../viewer/testing/fakeWorker';
import { defaultTransformOptions, transformStl, type TransformOptions } from '../viewer/transform';
import { replaceModelFile, undoReplace } from './fileReplacement';
import { TransformPanel } from './TransformPanel';

beforeAll(installHandlerWorker);
afterEach(cleanup);

/** The model page's part: it keeps the pending options and follows the stored item. */
function Page({ store, first, readModel, seen }: { store: LibraryStore; first: ItemView; readModel: ModelReader; seen: (options: TransformOptions) => void }) {
  const [options, setOptions] = useState<TransformOptions>({ ...defaultTransformOptions });
  const [item, setItem] = useState(first);
  useEffect(() => store.subscribe(() => setItem(itemView(store.get(ITEM, first.id)!))), [store, first.id]);
  useEffect(() => {
    seen(options);
  }, [options, seen]);
  return (
    <TestLibraryProvider store={store} library={testOpenLibrary(store, { readModel })}>
      <TransformPanel item={item} options={options} onOptionsChange={setOptions} onClose={() => {}} />
    </TestLibraryProvider>
  );
}

async function openPanel({ bytes = bracketBinaryStl(), measured = true, read }: { bytes?: Uint8Array; measured?: boolean; read?: () => Uint8Array | null } = {}) {
  const { store, files } = await openTestLibrary();
  const { item } = await addItem(store, await store.addBlob(bytes, 'bracket.stl'));
  const first = measured ? itemView(await store.put(ITEM, item.id, { measurements: { triangles: 20, size: [40, 150, 5], volume: 3000 } })) : item;
  const readModel = vi.fn(async (shown: ModelItem) => (read ? read() : await store.readBlob(shown.sha256, shown.ext)));
  let options: TransformOptions = { ...defaultTransformOptions };
  render(<Page store={store} first={first} readModel={readModel} seen={(given) => (options = given)} />);
  await screen.findByTestId('transform-size');
  return { store, files, item: first, readModel, options: () => options };
}

const scaleField = () => screen.getByLabelText('Scale in percent') as HTMLInputElement;
const applyButton = () => screen.getByRole('button', { name: 'Apply & Save' }) as HTMLButtonElement;
const press = (name: string, times = 1) => {
  for (let i = 0; i < times; i += 1) fireEvent.click(screen.getByRole('button', { name }));
};

describe('TransformPanel', () => {
  it.each<[string, number]>([
    ['150', 1.5],
    ['1,5', 0.015],
  ])('sets every scale from the typed %s', async (text, scale) => {
    const panel = await openPanel();
    fireEvent.change(scaleField(), { target: { value: text } });
    expect([panel.options().scaleX, panel.options().scaleY, panel.options().scaleZ]).toEqual([scale, scale, scale]);
  });

  it.each(['0', 'big', '20000'])('leaves the scales as they were for %s while the field shows it', async (text) => {
    const panel = await openPanel();
    fireEvent.change(scaleField(), { target: { value: '150' } });
    fireEvent.change(scaleField(), { target: { value: text } });
    expect(scaleField().value).toBe(text);
    expect(panel.options().scaleX).toBe(1.5);
  });

  it('types 133 on "Fit 200 mm" for a longest side of 150 and shows the size after it', async () => {
    await openPanel();
    fireEvent.click(screen.getByRole('button', { name: 'Fit 200 mm' }));
    expect(scaleField().value).toBe('133');
    expect(screen.getByTestId('transform-size').textContent).toBe('53.2 × 39.9 × 6.7 mm');
  });

  it('offers no "Fit 200 mm" without measurements', async () => {
    await openPanel({ measured: false });
    expect(screen.queryByRole('button', { name: 'Fit 200 mm' })).toBeNull();
  });

  it('turns in steps of 15 degrees and a quarter turn about Y three at a time', async () => {
    const panel = await openPanel();
    press('Turn about Z by minus 15 degrees');
    expect([panel.options().rotateZ, screen.getByTestId('rotate-z').textContent]).toEqual([-15, '-15°']);
    press('Turn about X by 15 degrees', 24);
    expect(screen.getByTestId('rotate-x').textContent).toBe('0°');
    press('Y 270°', 2);
    expect(panel.options().rotateY).toBe(180);
    expect(screen.getByTestId('transform-size').textContent).toBe('46.4 × 31.6 × 5 mm');
  });

  it('keeps "Apply & Save" off for "Center on bed" alone, and on "Reset" puts every value back', async () => {
    const panel = await openPanel();
    press('Center on bed');
    expect(panel.options().centerOnBed).toBe(false);
    expect(applyButton().disabled).toBe(true);
    press('X');
    expect(applyButton().disabled).toBe(false);
    fireEvent.change(scaleField(), { target: { value: '50' } });
    press('Reset');
    expect(panel.options()).toEqual(defaultTransformOptions);
    expect(scaleField().value).toBe('100');
  });

  it('lays the model flat on its largest face and centres it on the bed', async () => {
    const panel = await openPanel({ bytes: transformStl(bracketBinaryStl(), { ...defaultTransformOptions, rotateX: 180 }) });
    press('Center on bed');
    press('Lay flat');
    await waitFor(() => expect(panel.options().rotateX).toBe(180));
    expect(panel.options()).toMatchObject({ rotateY: 0, rotateZ: 0, centerOnBed: true });
  });

  it('saves the transform of the bytes read at the time, resets the options and shows the new size', async () => {
    let current = bracketBinaryStl();
    const panel = await openPanel({ read: () => current.slice() });
    press('200%');
    // The file changes after the panel read it.
    current = damagedBracketStl();
    press('Apply & Save');
    await screen.findByText('Saved. Undo under Info puts the earlier file back.');
    const saved = itemView(panel.store.get(ITEM, panel.item.id)!);
    const expected = transformStl(damagedBracketStl(), { ...defaultTransformOptions, scaleX: 2, scaleY: 2, scaleZ: 2 });
    expect(await panel.store.readBlob(saved.sha256, 'stl')).toEqual(expected);
    expect(saved.measurements).toEqual(measureTriangles(readStlTriangles(expected)));
    expect(saved.previousFile?.change).toBe('transform');
    expect(panel.options()).toEqual(defaultTransformOptions);
    expect(scaleField().value).toBe('100');
    await waitFor(() => expect(panel.readModel).toHaveBeenCalledTimes(3));
  });

  it.each<[string, (store: LibraryStore) => void, string]>([
    ['a store that fails without a message', (store) => vi.spyOn(store, 'addBlob').mockRejectedValue(new Error('')), 'The change could not be saved.'],
    ['a store that fails with its reason', (store) => vi.spyOn(store, 'addBlob').mockRejectedValue(new Error('The drive is full.')), 'The drive is full.'],
  ])('shows the failure of %s and keeps the options', async (_, breakIt, text) => {
    const panel = await openPanel();
    breakIt(panel.store);
    press('200%');
    press('Apply & Save');
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(panel.options().scaleX).toBe(2);
    expect(applyButton().disabled).toBe(false);
  });

  it('shows "Saved." while the model has the saved file, and no longer once an undo puts the earlier one back', async () => {
    const panel = await openPanel();
    press('200%');
    press('Apply & Save');
    await screen.findByText('Saved. Undo under Info puts the earlier file back.');
    await act(async () => void (await undoReplace(panel.store, itemView(panel.store.get(ITEM, panel.item.id)!))));
    await waitFor(() => expect(screen.queryByRole('status')).toBeNull());
  });

  it('writes nothing when another change replaced the file the transform was made from', async () => {
    const panel = await openPanel();
    press('200%');
    press('Apply & Save');
    // A mirror lands while the panel's scale is being made from the file before it.
    const mirror = transformStl(bracketBinaryStl(), { ...defaultTransformOptions, mirrorX: true });
    const landed = await replaceModelFile(panel.store, panel.item, { bytes: mirror, measurements: measureTriangles(readStlTriangles(mirror)), from: panel.item.sha256 }, 'transform');
    expect((await screen.findByRole('alert')).textContent).toBe(MODEL_FILE_CHANGED);
    expect(itemView(panel.store.get(ITEM, panel.item.id)!)).toMatchObject({ sha256: landed.sha256, previousFile: { sha256: panel.item.sha256 } });
    expect(panel.options().scaleX).toBe(2);
  });

  it("refuses bytes that are not an STL with the reading's sentence and stores nothing", async () => {
    let broken = false;
    const panel = await openPanel({ read: () => (broken ? new Uint8Array(40) : bracketBinaryStl()) });
    const count = panel.files.files.size;
    broken = true;
    press('200%');
    press('Apply & Save');
    expect((await screen.findByRole('alert')).textContent).toBe('This STL file is too short to hold a shape.');
    expect(panel.files.files.size).toBe(count);
  });

  it('says when the file is not in the library folder', async () => {
    let gone = false;
    await openPanel({ read: () => (gone ? null : bracketBinaryStl()) });
    gone = true;
    press('200%');
    await act(async () => press('Apply & Save'));
    expect((await screen.findByRole('alert')).textContent).toBe("This model's file is not in the library folder.");
  });
});
