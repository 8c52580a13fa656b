import { describe, expect, it } from 'vitest';

import { addSharedPreset, buildPresetFile, presetFileName } from '../backups/presetFile';
import { listSnapshots, SNAPSHOT, takeSnapshot } from '../printRecords/snapshots';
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

describe('snapshots', () => {
  it('labels a blank snapshot by its number and keeps ten, trimming in the same batch', async () => {
    const { store, logFiles } = await openTestLibrary();
    const item = { id: 'cube' };
    for (let n = 0; n < 3; n += 1) await takeSnapshot(store, item, ` Try  ${n} `, pla, NOW + n);
    const fourth = await takeSnapshot(store, item, '   ', pla, NOW + 3);
    expect(fourth).toMatchObject({ fileID: 'cube', label: 'v4', timestamp: new Date(NOW + 3).toISOString(), settings: pla });
    expect(fourth.id).toMatch(/^sn-1740823200003-[0-9a-f]{4}$/);
    expect(listSnapshots(store, 'cube')[3]!.label).toBe('Try 0');
    await takeSnapshot(store, { id: 'other' }, '', pla, NOW + 100);
    for (let n = 4; n < 10; n += 1) await takeSnapshot(store, item, '', pla, NOW + n);
    const before = logFiles();
    await takeSnapshot(store, item, 'Eleventh', pla, NOW + 10);
    expect(logFiles()).toBe(before + 1);
    const kept = listSnapshots(store, 'cube');
    expect(kept).toHaveLength(10);
    expect(kept[0]!.label).toBe('Eleventh');
    expect(kept.map((snapshot) => snapshot.label)).not.toContain('Try 0');
    expect(store.deletedRecords(SNAPSHOT)).toHaveLength(1);
    expect(listSnapshots(store, 'other')).toHaveLength(1);
  });
});

describe('the shared preset file', () => {
  it('writes its members in order with two-space indents', () => {
    const settings = readPrintSettings({ printTime: '1h', material: 'PETG', supports: false, layerHeight: '0.2mm' })!;
    expect(buildPresetFile('Fast PETG', settings, NOW)).toBe(
      [
        '{',
        '  "cvpreset": 1,',
        '  "exportedAt": "2025-03-01T10:00:00.000Z",',
        '  "label": "Fast PETG",',
        '  "settings": {',
        '    "layerHeight": "0.2mm",',
        '    "supports": false,',
        '    "material": "PETG",',
        '    "printTime": "1h"',
        '  }',
        '}',
      ].join('\n'),
    );
  });

  it.each([
    ['a/b:c', 'a b c.cvpreset'],
    ['  Fast   PLA  ', 'Fast PLA.cvpreset'],
    ['<*?"|\\>', 'preset.cvpreset'],
    ['', 'preset.cvpreset'],
    ['   ', 'preset.cvpreset'],
  ])('suggests the file name of %j as %j', (name, fileName) => {
    expect(presetFileName(name)).toBe(fileName);
  });

  it('adds a preset named by its label or its file name, each time it is opened', async () => {
    const { store } = await openTestLibrary();
    const file = { cvpreset: 1, label: '  ', settings: { material: 'PLA' } };
    expect(await addSharedPreset(store, file, 'Fast PLA.CvPreset', NOW)).toBe('Added the print preset Fast PLA.');
    expect(await addSharedPreset(store, file, 'Fast PLA.CvPreset', NOW + 1)).toBe('Added the print preset Fast PLA.');
    expect(await addSharedPreset(store, { ...file, label: ' Strong ', settings: {} }, 'x.cvpreset', NOW + 2)).toBe(
      'Added the print preset Strong.',
    );
    expect(listPresets(store).map((preset) => preset.name)).toEqual(['Fast PLA', 'Fast PLA', 'Strong']);
    await expect(addSharedPreset(store, file, '   .cvpreset', NOW + 3)).rejects.toThrow('A preset needs a name.');
  });

  it.each([5, undefined, [], 'PLA'])('refuses a file whose settings are %j', async (settings) => {
    const { store, logFiles } = await openTestLibrary();
    await expect(addSharedPreset(store, { cvpreset: 1, label: 'A', settings }, 'x.cvpreset')).rejects.toThrow(
      'x.cvpreset has no print settings in it.',
    );
    expect(logFiles()).toBe(0);
  });
});
