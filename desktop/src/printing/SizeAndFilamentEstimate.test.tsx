import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { ITEM, itemView } from '../records/itemView';
import { listPresets, seedStarterPresets, setDefaultPreset } from '../records/presets';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { SizeAndFilamentEstimate } from './SizeAndFilamentEstimate';

afterEach(cleanup);

const measured = (size: [number, number, number], volume: number, triangles = 12) => ({ triangles, size, volume, invalid: 0, degenerate: 0 });

/** The 20 mm cube, a 10 × 20 × 40 mm box of PETG with its own 50% settings, an open shape, and an unmeasured model. */
async function library({ defaultPreset }: { defaultPreset?: string } = {}) {
  const { store } = await openTestLibrary();
  const models: Record<string, Record<string, Json>> = {
    cube: { displayName: 'Cube', ext: 'stl', measurements: measured([20, 20, 20], 8000) },
    box: { displayName: 'Box', ext: 'stl', material: 'pla', measurements: measured([10, 20, 40], 8000), printSettings: { infill: 50, material: ' petg ' } },
    open: { displayName: 'Open', ext: 'stl', measurements: measured([20, 20, 20], 0) },
    flat: { displayName: 'Flat', ext: 'stl', measurements: measured([0, 0, 0], 0, 0) },
    unmeasured: { displayName: 'Unmeasured', ext: 'stl' },
  };
  await store.apply(Object.entries(models).map(([id, changes]) => ({ kind: ITEM, id, changes: { sha256: id, originalFilename: `${id}.stl`, ...changes } })));
  if (defaultPreset) {
    await seedStarterPresets(store);
    await setDefaultPreset(store, listPresets(store).find((preset) => preset.name === defaultPreset)!, true);
  }
  return store;
}

function view(store: LibraryStore, id: string) {
  return <TestLibraryProvider store={store}><SizeAndFilamentEstimate item={itemView(store.get(ITEM, id)!)} /></TestLibraryProvider>;
}

const tiles = () => within(screen.getByTestId('filament')).getAllByText(/ g$| m$|^\$/).map((tile) => tile.textContent);
const line = () => screen.getByText(/An estimate; your slicer has the real figure\.$/).textContent;
const typeLength = (text: string) => fireEvent.change(screen.getByRole('textbox', { name: /^New .* in millimeters$/ }), { target: { value: text } });
const typeCost = (text: string) => fireEvent.change(screen.getByRole('textbox', { name: 'Filament cost per gram in dollars' }), { target: { value: text } });

describe('the size and filament estimate', () => {
  it.each([
    ['no settings and no default preset', undefined, 'PLA at 20% infill', ['4 g', '1.33 m', '$0.10']],
    ['a default preset of 20%', 'PLA Standard', 'PLA at 20% infill', ['4 g', '1.33 m', '$0.10']],
    ['PLA Draft as the default', 'PLA Draft', 'PLA at 15% infill', ['3.6 g', '1.21 m', '$0.09']],
    ['PETG Strong as the default', 'PETG Strong', 'PETG at 40% infill', ['5.6 g', '1.83 m', '$0.14']],
  ])('estimates the 20 mm cube with %s', async (_, preset, material, figures) => {
    render(view(await library({ defaultPreset: preset }), 'cube'));
    expect(line()).toBe(`${material}. An estimate; your slicer has the real figure.`);
    expect(tiles()).toEqual(figures);
    expect(screen.getByRole('slider', { name: 'Infill percent' })).toHaveProperty('value', material.match(/(\d+)%/)![1]);
  });

  it('takes the model’s own settings over the default preset, and their material over the model’s', async () => {
    render(view(await library({ defaultPreset: 'PLA Draft' }), 'box'));
    expect(line()).toBe('PETG at 50% infill. An estimate; your slicer has the real figure.');
    expect(tiles()).toEqual(['6.4 g', '2.08 m', '$0.16']);
  });

  it('scales every side by the typed length and the volume by its cube', async () => {
    render(view(await library(), 'cube'));
    expect(screen.getByRole('textbox', { name: 'New width in millimeters' })).toHaveProperty('placeholder', '20');
    typeLength('40');
    expect(screen.getByTestId('scale-percent').textContent).toBe('200%');
    expect(screen.getByTestId('scaled-size').textContent).toBe('40 × 40 × 40 mm');
    expect(line()).toBe('PLA at 20% infill, at 200% size. An estimate; your slicer has the real figure.');
    expect(tiles()).toEqual(['31.7 g', '10.64 m', '$0.79']);
    typeLength('25,5');
    expect(screen.getByTestId('scale-percent').textContent).toBe('127.5%');
    for (const unscaled of ['0', '-4', 'big', '']) {
      typeLength(unscaled);
      expect(screen.queryByTestId('scale-percent')).toBeNull();
      expect(screen.queryByTestId('scaled-size')).toBeNull();
      expect(tiles()).toEqual(['4 g', '1.33 m', '$0.10']);
    }
  });

  it('resizes by the chosen side', async () => {
    render(view(await library(), 'box'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Side to resize' }), { target: { value: '2' } });
    expect(screen.getByRole('textbox', { name: 'New height in millimeters' })).toHaveProperty('placeholder', '40');
    typeLength('20');
    expect(screen.getByTestId('scaled-size').textContent).toBe('5 × 10 × 20 mm');
    expect(screen.getByTestId('scale-percent').textContent).toBe('50%');
  });

  it('counts a quarter of the volume at 0% infill and all of it at 100%', async () => {
    render(view(await library(), 'cube'));
    const slider = screen.getByRole('slider', { name: 'Infill percent' });
    fireEvent.change(slider, { target: { value: '0' } });
    expect(tiles()).toEqual(['2.5 g', '0.83 m', '$0.06']);
    fireEvent.change(slider, { target: { value: '100' } });
    expect(tiles()[0]).toBe('9.9 g');
    expect(line()).toBe('PLA at 100% infill. An estimate; your slicer has the real figure.');
  });

  it.each(['', 'free', '1e999', 'Infinity', '0x10'])('costs $0.00 for the cost text %j', async (cost) => {
    render(view(await library(), 'cube'));
    typeCost(cost);
    expect(tiles()[2]).toBe('$0.00');
  });

  it('keeps the side and the cost on another model, clears the typed length, and takes the new model’s infill', async () => {
    const store = await library();
    const { rerender } = render(view(store, 'cube'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Side to resize' }), { target: { value: '1' } });
    typeLength('40');
    typeCost('0.05');
    fireEvent.change(screen.getByRole('slider', { name: 'Infill percent' }), { target: { value: '80' } });
    rerender(view(store, 'box'));
    expect(screen.getByRole('combobox', { name: 'Side to resize' })).toHaveProperty('value', '1');
    expect(screen.getByRole('textbox', { name: 'New depth in millimeters' })).toHaveProperty('value', '');
    expect(screen.getByRole('textbox', { name: 'Filament cost per gram in dollars' })).toHaveProperty('value', '0.05');
    expect(line()).toBe('PETG at 50% infill. An estimate; your slicer has the real figure.');
    expect(tiles()[2]).toBe('$0.32');
  });

  it('follows a change of the model’s infill', async () => {
    const store = await library();
    const { rerender } = render(view(store, 'box'));
    await store.put(ITEM, 'box', { printSettings: { infill: 10, material: 'PETG' } });
    rerender(view(store, 'box'));
    expect(line()).toBe('PETG at 10% infill. An estimate; your slicer has the real figure.');
  });

  it('shows only the resize part for an open shape, and nothing without measurements or triangles', async () => {
    const store = await library();
    const { rerender, container } = render(view(store, 'open'));
    expect(screen.getByText('This model’s shape is not closed, so its volume, and the filament it needs, cannot be worked out.')).toBeTruthy();
    expect(screen.getByText('Resize')).toBeTruthy();
    expect(screen.queryByTestId('filament')).toBeNull();
    expect(screen.queryByRole('slider')).toBeNull();
    expect(screen.queryByRole('textbox', { name: 'Filament cost per gram in dollars' })).toBeNull();
    for (const id of ['flat', 'unmeasured']) {
      rerender(view(store, id));
      expect(container.textContent).toBe('');
    }
  });
});
