import { describe, expect, it } from 'vitest';

import { openTestLibrary } from '../store/testing/testLibrary';
import { addSharedPreset, buildPresetFile, presetFileName } from './presetFile';
import { listPresets } from './presets';
import { readPrintSettings } from './printSettings';

const NOW = Date.parse('2025-03-01T10:00:00.000Z');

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
