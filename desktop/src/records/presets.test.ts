import { describe, expect, it } from 'vitest';

import { openReadOnlyLibrary, openTestLibrary } from '../store/testing/testLibrary';
import { ITEM, itemView } from './itemView';
import {
  defaultPreset,
  deletePreset,
  effectivePrintSettings,
  listPresets,
  PRESET,
  saveModelPrintSettings,
  savePreset,
  seedStarterPresets,
  setDefaultPreset,
} from './presets';
import { emptyPrintSettings, readPrintSettings, type PrintSettings } from './printSettings';

const NOW = Date.parse('2025-03-01T10:00:00.000Z');
const pla: PrintSettings = { ...emptyPrintSettings, material: 'PLA', infill: 20 };

describe('presets', () => {
  it('seeds the five starters once, in one batch, listed in their order', async () => {
    const { store, logFiles } = await openTestLibrary();
    expect(await seedStarterPresets(store, NOW)).toBe(true);
    expect(logFiles()).toBe(1);
    const presets = listPresets(store);
    expect(presets.map((preset) => preset.name)).toEqual(['PLA Draft', 'PLA Standard', 'PLA Quality', 'PETG Strong', 'Miniature']);
    expect(presets.map((preset) => preset.createdAt)).toEqual([0, 1, 2, 3, 4].map((ms) => new Date(NOW + ms).toISOString()));
    expect(store.get(PRESET, 'starter-miniature')!.fields.settings!.v).toEqual({
      layerHeight: '0.07mm',
      infill: 15,
      supports: true,
      material: 'PLA',
    });
    for (const preset of presets) await deletePreset(store, preset);
    expect(await seedStarterPresets(store, NOW)).toBe(false);
    expect(listPresets(store)).toEqual([]);
  });

  it('seeds nothing in a library opened for viewing only', async () => {
    const { store, logFiles } = await openReadOnlyLibrary();
    expect(await seedStarterPresets(store, NOW)).toBe(false);
    expect(logFiles()).toBe(0);
  });

  it('cleans names and writes only what changed', async () => {
    const { store, logFiles } = await openTestLibrary();
    await expect(savePreset(store, null, ' \t ', pla, NOW)).rejects.toThrow('A preset needs a name.');
    const preset = await savePreset(store, null, `  Fast \n ${'x'.repeat(70)}`, pla, NOW);
    expect(preset.id).toMatch(/^ps-1740823200000-[0-9a-f]{4}$/);
    expect(preset.name).toBe(`Fast ${'x'.repeat(55)}`);
    expect(logFiles()).toBe(1);
    expect(await savePreset(store, preset, preset.name, readPrintSettings({ infill: 20, material: 'PLA' })!, NOW)).toBe(preset);
    expect(logFiles()).toBe(1);
    const renamed = await savePreset(store, preset, 'Fast', pla, NOW);
    expect(Object.keys(store.get(PRESET, preset.id)!.fields).sort()).toEqual(['createdAt', 'name', 'settings']);
    expect(renamed.name).toBe('Fast');
    expect(logFiles()).toBe(2);
  });

  it('makes the newest default win, and stopping it leaves none, in one batch', async () => {
    const { store, logFiles } = await openTestLibrary();
    await seedStarterPresets(store, NOW);
    const [draft, standard] = listPresets(store);
    await setDefaultPreset(store, draft!, true, NOW + 10);
    await setDefaultPreset(store, standard!, true, NOW + 20);
    expect(defaultPreset(listPresets(store))?.id).toBe(standard!.id);
    const before = logFiles();
    await setDefaultPreset(store, standard!, false, NOW + 30);
    expect(logFiles()).toBe(before + 1);
    expect(defaultPreset(listPresets(store))).toBeNull();
    expect(listPresets(store).map((preset) => preset.defaultAt)).toEqual([null, null, null, null, null]);
    await setDefaultPreset(store, draft!, true, NOW + 40);
    await deletePreset(store, draft!);
    expect(store.deletedRecords(PRESET).map((record) => record.fields.defaultAt!.v)).toEqual([null]);
  });

  it('reads broken records with their defaults', async () => {
    const { store } = await openTestLibrary();
    await store.put(PRESET, 'odd', { name: 7, settings: 'fast', defaultAt: '' });
    expect(listPresets(store)).toEqual([{ id: 'odd', name: 'Untitled preset', settings: emptyPrintSettings, createdAt: '', defaultAt: null }]);
    await store.put(PRESET, 'b', { name: 'Beta', createdAt: '2025-01-01T00:00:00.000Z' });
    await store.put(PRESET, 'a', { name: 'alpha', createdAt: '2025-01-01T00:00:00.000Z' });
    expect(listPresets(store).map((preset) => preset.id)).toEqual(['odd', 'a', 'b']);
  });

  it("gives a model its own settings, else the default preset's", async () => {
    const { store, logFiles } = await openTestLibrary();
    await seedStarterPresets(store, NOW);
    await setDefaultPreset(store, listPresets(store)[3]!, true, NOW);
    const presets = listPresets(store);
    const item = itemView(await store.put(ITEM, 'cube', { displayName: 'Cube' }));
    const inherited = effectivePrintSettings(item.printSettings, presets);
    expect(inherited.settings?.material).toBe('PETG');
    expect(inherited.source?.name).toBe('PETG Strong');
    const before = logFiles();
    await saveModelPrintSettings(store, item, emptyPrintSettings);
    const own = itemView(store.get(ITEM, 'cube')!);
    expect(effectivePrintSettings(own.printSettings, presets)).toEqual({ settings: emptyPrintSettings, source: null });
    await saveModelPrintSettings(store, own, emptyPrintSettings);
    expect(logFiles()).toBe(before + 1);
    expect(effectivePrintSettings(null, [])).toEqual({ settings: null, source: null });
  });
});
