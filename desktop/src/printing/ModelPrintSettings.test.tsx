import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { useLibraryData } from '../library/libraryContext';
import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { BED_CHOICE_KEY } from '../printRecords/printerProfiles';
import { SNAPSHOT } from '../printRecords/snapshots';
import { SPOOL } from '../printRecords/spools';
import { libraryOfModels, type TestModel } from '../printRecords/testing/modelsWithPrints';
import { listActivity } from '../records/activity';
import { ITEM } from '../records/itemView';
import { listPresets, seedStarterPresets, setDefaultPreset } from '../records/presets';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { openTestLibrary } from '../store/testing/testLibrary';
import { freezeDateAt } from '../ui/testing/frozenDate';
import { ModelPrintSettings } from './ModelPrintSettings';

const NOW = Date.parse('2026-03-01T10:00:00.000Z');
freezeDateAt(NOW);
afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

const GEAR: TestModel = [
  'gear',
  { displayName: 'Gear bracket', category: 'Functional', tags: ['functional'], measurements: { triangles: 1_200_000, invalid: 3, degenerate: 0, size: [20, 20, 20], volume: 1 } },
];
const CUBE: TestModel = ['cube', { displayName: 'Cube', category: 'Other', measurements: { triangles: 12, invalid: 0, degenerate: 0, size: [20, 20, 20], volume: 8000 } }];

function Shown({ id, readOnly }: { id: string; readOnly: boolean }) {
  const item = useLibraryData().live.find((each) => each.id === id)!;
  return <ModelPrintSettings item={item} readOnly={readOnly} />;
}

const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));

async function show(store: LibraryStore, id: string, readOnly = false) {
  const view = (shownId: string) => (
    <TestLibraryProvider store={store}>
      <Shown id={shownId} readOnly={readOnly} />
    </TestLibraryProvider>
  );
  const { rerender } = render(view(id));
  await settle();
  return async (other: string) => {
    rerender(view(other));
    await settle();
  };
}

/** The library of the two models with the starters, "PLA Standard" the default. */
async function withDefault(models: TestModel[] = [GEAR, CUBE]) {
  const store = await libraryOfModels(models);
  await seedStarterPresets(store, NOW);
  await setDefaultPreset(store, listPresets(store).find((preset) => preset.name === 'PLA Standard')!, true, NOW);
  return store;
}

const section = () => screen.getByTestId('print-settings');
const press = (name: string | RegExp) => fireEvent.click(within(section()).getByRole('button', { name }));
const query = (name: string | RegExp) => within(section()).queryByRole('button', { name });
const rows = () => [...section().querySelectorAll('dt')].map((term) => `${term.textContent} ${term.nextElementSibling!.textContent}`);
const hint = () => screen.queryByTestId('filament-hint')?.textContent ?? null;
const choose = (label: string, value: string) => fireEvent.change(within(screen.getByTestId('settings-fields')).getByLabelText(label), { target: { value } });
const type = (label: string, value: string) => fireEvent.change(within(screen.getByTestId('settings-fields')).getByRole('textbox', { name: label }), { target: { value } });
const field = (label: string) => (within(screen.getByTestId('settings-fields')).getByLabelText(label) as HTMLInputElement).value;
const suggestionLines = () => screen.queryAllByTestId('suggestion').map((entry) => entry.firstElementChild!.textContent);
const ownSettings = (store: LibraryStore, id: string) => store.get(ITEM, id)!.fields.printSettings?.v as Record<string, Json> | undefined;

describe('the settings shown', () => {
  it('shows dashes and "Not set" for a model without settings and no default', async () => {
    const store = await libraryOfModels([CUBE]);
    await show(store, 'cube');
    expect(rows()).toEqual(['Material —', 'Layer height —', 'Infill —', 'Supports —', 'Print time Not set']);
    expect(hint()).toBeNull();
    expect(screen.queryByText(/Using your default preset/)).toBeNull();
  });

  it('shows the default preset’s settings with the line that says so and the filament hint', async () => {
    await show(await withDefault(), 'cube');
    expect(rows()).toEqual(['Material PLA', 'Layer height 0.2mm', 'Infill 20%', 'Supports None', 'Print time Not set']);
    expect(screen.getByText('Using your default preset, PLA Standard. Edit to set values for this model.')).toBeTruthy();
    expect(hint()).toBe('PLA: nozzle about 210 °C, bed 55 °C.');
  });

  it.each([
    [{ printSettings: { material: 'PETG' } }, 'PETG: nozzle about 240 °C, bed 80 °C, dry at 65 °C for 6 hours.'],
    [{ material: 'pc' }, 'PC: nozzle about 290 °C, bed 120 °C, dry at 90 °C for 6 hours, in an enclosure.'],
    [{ material: 'PLA Silk' }, null],
  ])('hints the material of %j', async (fields, expected) => {
    const store = await libraryOfModels([['m', fields]]);
    await show(store, 'm');
    expect(hint()).toBe(expected);
  });

  it('stores an empty set when every field is "Not set", after which the default line goes', async () => {
    const store = await withDefault();
    await show(store, 'cube');
    press('Edit');
    for (const label of ['Material', 'Layer height', 'Supports']) choose(label, '');
    type('Infill (%)', '');
    press('Save');
    await settle();
    expect(ownSettings(store, 'cube')).toEqual({});
    expect(rows()).toEqual(['Material —', 'Layer height —', 'Infill —', 'Supports —', 'Print time Not set']);
    expect(screen.queryByText(/Using your default preset/)).toBeNull();
    expect(hint()).toBeNull();
  });
});

describe('editing the settings', () => {
  it('suggests from the mesh and the rules, scores the risk, and applies all of them', async () => {
    const store = await withDefault();
    await show(store, 'gear');
    press('Edit');
    expect(suggestionLines()).toEqual(['meshLayer height:0.1 mmApply', 'meshPrint time:check mesh', 'ruleInfill:40%Apply', 'ruleMaterial:PETGApply']);
    const risk = screen.getByTestId('failure-risk');
    expect(within(risk).getByTestId('risk-level').textContent).toBe('Moderate risk');
    expect(risk.textContent).toContain('2 risk factors');
    fireEvent.click(within(risk).getByRole('button', { expanded: false }));
    expect(screen.getAllByTestId('risk-factor').map((factor) => factor.textContent)).toEqual([
      expect.stringContaining('Mesh errors detected+30 pts'),
      expect.stringContaining('Very high triangle count+5 pts'),
    ]);
    press('Apply All');
    expect([field('Layer height'), field('Infill (%)'), field('Material')]).toEqual(['0.1mm', '40', 'PETG']);
    expect(suggestionLines()).toEqual(['meshPrint time:check mesh']);
    expect(screen.getByTestId('failure-risk').textContent).toContain('Layer height too fine for PETG');
    press('Save');
    await settle();
    expect(ownSettings(store, 'gear')).toEqual({ layerHeight: '0.1mm', infill: 40, supports: false, material: 'PETG' });
    expect(listActivity(store).map((entry) => [entry.kind, entry.fileID, entry.detail])).toEqual([['settings_change', 'gear', '0.1mm · 40% infill · PETG']]);
    expect(query('Save')).toBeNull();
  });

  it('applies one suggestion, and keeps them hidden until another model is shown', async () => {
    const store = await withDefault();
    const showModel = await show(store, 'gear');
    press('Edit');
    press('Apply infill 40%');
    expect(field('Infill (%)')).toBe('40');
    expect(suggestionLines()).not.toContain('ruleInfill:40%Apply');
    press('Hide');
    expect(screen.queryByTestId('suggestions')).toBeNull();
    press('Cancel');
    press('Edit');
    expect(screen.queryByTestId('suggestions')).toBeNull();
    await showModel('cube');
    await showModel('gear');
    press('Edit');
    expect(screen.getByTestId('suggestions')).toBeTruthy();
  });

  it('fills the draft from a preset, the default marked with a star', async () => {
    await show(await withDefault(), 'cube');
    press('Edit');
    const chooser = screen.getByRole('combobox', { name: 'Fill these settings from a preset' }) as HTMLSelectElement;
    expect([...chooser.options].map((option) => option.text).slice(0, 3)).toEqual(['Fill from a preset…', 'PLA Draft · 0.3mm · 15% infill · PLA', '★ PLA Standard · 0.2mm · 20% infill · PLA']);
    fireEvent.change(chooser, { target: { value: 'starter-petg-strong' } });
    expect([field('Material'), field('Infill (%)'), chooser.value]).toEqual(['PETG', '40', '']);
  });

  it('hides the suggestions and the risk while the draft does not convert, and keeps the draft at Save', async () => {
    const store = await withDefault();
    await show(store, 'gear');
    press('Edit');
    press(/^Snapshots/);
    type('Infill (%)', '101');
    expect(screen.queryByTestId('suggestions')).toBeNull();
    expect(screen.queryByTestId('failure-risk')).toBeNull();
    expect((within(screen.getByTestId('snapshots')).getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(section()).getAllByRole('button', { name: 'Save' }).find((button) => !screen.getByTestId('snapshots').contains(button))!);
    await settle();
    expect(within(section()).getByRole('alert').textContent).toBe('Type the infill as a percentage from 0 to 100, such as 20.');
    expect(field('Infill (%)')).toBe('101');
    expect(ownSettings(store, 'gear')).toBeUndefined();
    press('Cancel');
    expect(within(section()).queryByRole('alert')).toBeNull();
  });

  it.each([
    [null, '0.1 mm'],
    ['a-bed-of-nails', '0.1 mm'],
    ['prusa-mini', '0.15 mm'],
  ])('reads the bed %j when the draft opens', async (bed, layer) => {
    if (bed !== null) localStorage.setItem(BED_CHOICE_KEY, bed);
    await show(await withDefault(), 'gear');
    press('Edit');
    expect(suggestionLines()[0]).toBe(`meshLayer height:${layer}Apply`);
  });
});

describe('the spool and the snapshots', () => {
  const spools = async (store: LibraryStore) => {
    await store.put(SPOOL, 'sp-red', { material: 'PLA', colorName: 'Red', totalWeightG: 1000, usedWeightG: 750.4 });
    await store.put(SPOOL, 'sp-old', { brand: 'Acme', material: 'PETG', totalWeightG: 1000, isEmpty: true });
  };

  it('lists the spools with their grams, assigns one and clears it with "None"', async () => {
    const store = await libraryOfModels([CUBE]);
    await spools(store);
    await show(store, 'cube');
    const chooser = screen.getByTestId('assigned-spool') as HTMLSelectElement;
    expect([...chooser.options].map((option) => option.text)).toEqual(['None', 'Generic Red (PLA) · 250 g left', 'Acme PETG (PETG) · empty']);
    fireEvent.change(chooser, { target: { value: 'sp-red' } });
    await settle();
    expect(store.get(ITEM, 'cube')!.fields.assignedSpoolID?.v).toBe('sp-red');
    fireEvent.change(chooser, { target: { value: '' } });
    await settle();
    expect(store.get(ITEM, 'cube')!.fields.assignedSpoolID?.v ?? null).toBeNull();
  });

  it('shows no spool chooser without spools', async () => {
    await show(await libraryOfModels([CUBE]), 'cube');
    expect(screen.queryByTestId('assigned-spool')).toBeNull();
  });

  it('keeps ten snapshots, labels a blank one by its number, and puts one back without an activity', async () => {
    const store = await withDefault();
    await show(store, 'cube');
    press(/^Snapshots/);
    const label = within(screen.getByTestId('snapshots')).getByRole('textbox', { name: 'Snapshot label' });
    const save = within(screen.getByTestId('snapshots')).getByRole('button', { name: 'Save' });
    for (const text of ['a', 'b', 'c']) {
      fireEvent.change(label, { target: { value: text } });
      fireEvent.click(save);
      await settle();
      vi.setSystemTime(Date.now() + 1000);
    }
    fireEvent.click(save);
    fireEvent.click(save);
    await settle();
    expect(screen.getAllByTestId('snapshot').map((entry) => entry.querySelector('span')!.textContent)).toEqual(['v4', 'c', 'b', 'a']);
    expect(screen.getAllByTestId('snapshot')[0]!.textContent).toContain('Mar 1, 2026');
    for (let at = 0; at < 7; at += 1) {
      vi.setSystemTime(Date.now() + 1000);
      fireEvent.click(save);
      await settle();
    }
    expect(store.records(SNAPSHOT)).toHaveLength(10);
    expect(within(section()).getByRole('button', { name: /^Snapshots/ }).textContent).toBe('Snapshots (10) ▲');
    expect(screen.getAllByTestId('snapshot').at(-1)!.querySelector('span')!.textContent).toBe('b');
    fireEvent.click(within(screen.getAllByTestId('snapshot').at(-1)!).getByRole('button', { name: 'Use' }));
    await settle();
    expect(ownSettings(store, 'cube')).toEqual({ layerHeight: '0.2mm', infill: 20, supports: false, material: 'PLA' });
    expect(listActivity(store)).toEqual([]);
    fireEvent.click(within(section()).getByRole('button', { name: 'Delete the snapshot b' }));
    await settle();
    expect(store.records(SNAPSHOT)).toHaveLength(9);
  });

  it('shows no date for a time stamp that reads as none', async () => {
    const store = await libraryOfModels([CUBE]);
    await store.put(SNAPSHOT, 'sn-1', { fileID: 'cube', label: 'Odd', timestamp: 'yesterday', settings: { infill: 10 } });
    await show(store, 'cube');
    press(/^Snapshots/);
    const entry = screen.getByTestId('snapshot');
    expect(entry.querySelector('span + span')!.textContent).toBe('');
    expect(entry.textContent).toContain('10% infill');
  });
});

describe('a library opened for viewing only', () => {
  it('shows the settings, the spools disabled and the snapshots, with nothing to change', async () => {
    const { store: writable, files } = await openTestLibrary();
    await writable.put(ITEM, 'cube', { sha256: '1'.padStart(64, '0'), ext: 'stl', byteCount: 10, displayName: 'Cube', printSettings: { material: 'PLA' } });
    await writable.put(SPOOL, 'sp-red', { material: 'PLA', colorName: 'Red', totalWeightG: 1000 });
    await writable.put(SNAPSHOT, 'sn-1', { fileID: 'cube', label: 'Kept', timestamp: new Date(NOW).toISOString(), settings: { infill: 10 } });
    await files.writeText('corvantile.json', '{"libraryID": "x", "minReaderVersion": 2}');
    const { store } = await openTestLibrary(files);
    await show(store, 'cube', true);
    expect(rows()[0]).toBe('Material PLA');
    expect(query('Edit')).toBeNull();
    expect((screen.getByTestId('assigned-spool') as HTMLSelectElement).disabled).toBe(true);
    press(/^Snapshots/);
    expect(screen.getByTestId('snapshot').textContent).toContain('Kept');
    expect(within(section()).queryByRole('textbox')).toBeNull();
    expect(within(screen.getByTestId('snapshots')).queryAllByRole('button')).toEqual([]);
  });
});
