import { describe, expect, it } from 'vitest';

import {
  compactPrintSettings,
  draftFromPrintSettings,
  emptyPrintSettings,
  printSettingsFromDraft,
  printTimeMinutes,
  readPrintSettings,
  samePrintSettings,
  summarizePrintSettings,
  type PrintSettings,
  type PrintSettingsDraft,
} from './printSettings';

const full = { layerHeight: '0.2mm', infill: 20, supports: true, material: 'PLA', printTime: '2h' };

describe('print settings values', () => {
  it('reads stored values, taking only what each field allows', () => {
    expect(readPrintSettings([1])).toBeNull();
    expect(readPrintSettings('0.2mm')).toBeNull();
    expect(readPrintSettings({ layerHeight: ' 0.2mm ', infill: 140.4, supports: 'yes', material: '  ', printTime: 5, other: 1 })).toEqual({
      ...emptyPrintSettings,
      layerHeight: '0.2mm',
      infill: 100,
    });
    expect(readPrintSettings({ infill: 12.5 })!.infill).toBe(13);
  });

  it('stores only the set fields, in field order', () => {
    const scrambled = { printTime: '2h', material: 'PLA', supports: true, infill: 20, layerHeight: '0.2mm' };
    expect(JSON.stringify(compactPrintSettings(readPrintSettings(scrambled)!))).toBe(
      '{"layerHeight":"0.2mm","infill":20,"supports":true,"material":"PLA","printTime":"2h"}',
    );
    expect(compactPrintSettings({ ...emptyPrintSettings, infill: 0, supports: false })).toEqual({ infill: 0, supports: false });
    expect(samePrintSettings({ ...emptyPrintSettings, material: 'PLA' }, readPrintSettings({ material: 'PLA ', x: 1 })!)).toBe(true);
  });

  it.each([
    [full, '0.2mm · 20% infill · PLA · supports'],
    [{ ...full, supports: false, layerHeight: null }, '20% infill · PLA'],
    [emptyPrintSettings, 'No settings'],
  ])('summarizes %j as %s', (settings, summary) => {
    expect(summarizePrintSettings(settings)).toBe(summary);
  });

  it.each([
    ['2h 30m', 150],
    ['1.5h', 90],
    ['45 min', 45],
    ['90m', 90],
    ['3 hours 20 mins', 200],
    ['0.5h 0.4m', 30],
    ['0m', null],
    ['0.2m', null],
    ['soon', null],
    ['', null],
    [null, null],
  ])('reads the print time %j as %j minutes', (text, minutes) => {
    expect(printTimeMinutes(text)).toBe(minutes);
  });
});

describe('the print settings form', () => {
  const draft = (change: Partial<PrintSettingsDraft>): PrintSettingsDraft => ({
    layerHeight: '0.2mm',
    infill: '',
    supports: '',
    material: '',
    printTime: '',
    ...change,
  });

  it('starts from defaults or from the settings', () => {
    expect(draftFromPrintSettings(null, null)).toEqual({ layerHeight: '0.2mm', infill: '20', supports: 'off', material: 'PLA', printTime: '' });
    expect(draftFromPrintSettings(null, 'PETG').material).toBe('PETG');
    expect(draftFromPrintSettings({ ...emptyPrintSettings, infill: 0, supports: true }, 'PETG')).toEqual({
      layerHeight: '',
      infill: '0',
      supports: 'on',
      material: '',
      printTime: '',
    });
  });

  it.each<[Partial<PrintSettingsDraft>, Partial<PrintSettings> | string]>([
    [{ infill: ' 35% ' }, { infill: 35 }],
    [{ infill: '12.5' }, { infill: 13 }],
    [{ infill: '1e1' }, { infill: 10 }],
    [{ infill: '' }, { infill: null }],
    [{ infill: '101' }, 'Type the infill as a percentage from 0 to 100, such as 20.'],
    [{ infill: 'abc' }, 'Type the infill as a percentage from 0 to 100, such as 20.'],
    [{ infill: '0x10' }, 'Type the infill as a percentage from 0 to 100, such as 20.'],
    [{ infill: 'abc', printTime: 'soon' }, 'Type the infill as a percentage from 0 to 100, such as 20.'],
    [{ printTime: 'soon' }, 'Type the print time in hours and minutes, such as 2h 30m.'],
    [{ printTime: '0m' }, 'Type the print time in hours and minutes, such as 2h 30m.'],
    [{ printTime: ' 2h 30m ', supports: 'on' }, { printTime: '2h 30m', supports: true }],
    [{ supports: 'off', layerHeight: ' ' }, { supports: false, layerHeight: null }],
    [{ material: ` ${'m'.repeat(39)} x ` }, { material: 'm'.repeat(39) }],
  ])('reads the form %j', (change, expected) => {
    if (typeof expected === 'string') expect(() => printSettingsFromDraft(draft(change))).toThrow(expected);
    else expect(printSettingsFromDraft(draft(change))).toMatchObject(expected);
  });
});
