import { describe, expect, it } from 'vitest';

import type { JournalEntry } from '../printRecords/journal';
import { testJournalEntry } from '../printRecords/testing/testJournal';
import type { ItemView, Measurements } from '../records/itemView';
import { emptyPrintSettings, type PrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import {
  applySuggestion,
  layerNumber,
  printerClass,
  settingsSuggestions,
  suggestionMet,
  suggestionValueText,
  type SettingsSuggestion,
  type SuggestionSpool,
} from './settingsSuggestions';

const NOW = Date.parse('2025-06-01T00:00:00.000Z');
const DAMP_MS = 7_776_000_000;
const MIB = 1_048_576;

const settings = (change: Partial<PrintSettings>): PrintSettings => ({ ...emptyPrintSettings, ...change });
const plain = (change: Partial<ItemView> = {}) => testItem({ id: 'edited', displayName: 'Widget', originalFilename: 'widget.stl', ...change });
const measured = (triangles: number, health: Partial<Measurements> = {}): Measurements => ({ triangles, size: [10, 10, 10], volume: 100, ...health });

let spoolCount = 0;
const spool = (change: Partial<SuggestionSpool> = {}): SuggestionSpool => ({
  id: `sp-${(spoolCount += 1)}`,
  brand: 'Generic',
  material: 'PLA',
  colorName: '',
  isEmpty: false,
  openedAt: null,
  totalWeightG: 1000,
  usedWeightG: 0,
  ...change,
});

interface Inputs {
  model?: ItemView;
  live?: ItemView[];
  journal?: JournalEntry[];
  spools?: SuggestionSpool[];
  bedType?: string | null;
}

function suggest({ model = plain(), live = [], journal = [], spools = [], bedType = null }: Inputs = {}) {
  return settingsSuggestions({ model, live: [model, ...live], ownSettings: (item) => item.printSettings, journal, spools, bedType, now: NOW });
}

/** "field value confidence source" per suggestion. */
const brief = (found: SettingsSuggestion[]) => found.map(({ field, value, confidence, source }) => `${field} ${value} ${confidence} ${source}`);
const reasonOf = (found: SettingsSuggestion[], field: string) => found.find((each) => each.field === field)?.reason;

/** `count` similar models, each with its own settings and one good print. */
function learnedFrom(count: number, settingsOf: (at: number) => Partial<PrintSettings>) {
  const live = Array.from({ length: count }, (_, at) => testItem({ id: `done-${at}`, printSettings: settings(settingsOf(at)) }));
  const journal = live.map((item, at) => testJournalEntry({ id: `e-${at}`, fileID: item.id, rating: 4 }));
  return { live, journal };
}

describe('the printer class', () => {
  it.each([
    ['prusa-mk4', 'flagship'],
    ['voron-trident', 'flagship'],
    ['prusa-mk3s', 'mid'],
    ['none', 'mid'],
    [null, 'mid'],
    ['ender3-s1', 'budget'],
  ])('of %s is %s', (bed, expected) => {
    expect(printerClass(bed)).toBe(expected);
  });
});

describe('suggestions learned from the journal', () => {
  it.each([
    [1, 'low', 'Based on 1 successful print you\'ve logged in this category.'],
    [2, 'medium', 'Based on 2 successful prints you\'ve logged in this category.'],
    [5, 'high', 'Based on 5 successful prints you\'ve logged in this category.'],
  ])('from %s prints are %s', (count, confidence, basis) => {
    const found = suggest(learnedFrom(count, () => ({ layerHeight: '0.2mm', infill: 30 })));
    expect(brief(found)).toEqual([`layerHeight 0.2 ${confidence} journal`, `infill 30 ${confidence} journal`]);
    expect(reasonOf(found, 'layerHeight')).toBe(`0.20 mm layer height worked well for similar files. ${basis}`);
    expect(reasonOf(found, 'infill')).toBe(`30% infill is what worked on similar prints. ${basis}`);
  });

  it('takes the upper median, the material counted most (a tie to the first name) and supports by a strict majority', () => {
    const layers = ['0.1mm', '0.2mm'];
    const found = suggest(learnedFrom(2, (at) => ({ layerHeight: layers[at]!, material: at === 0 ? 'PLA' : 'PETG', supports: at === 0 })));
    expect(brief(found)).toEqual(['layerHeight 0.2 medium journal', 'material PETG medium journal', 'supports false medium journal']);
    expect(reasonOf(found, 'material')).toMatch(/^PETG was the most-used material on successful similar prints\. /);
    expect(reasonOf(found, 'supports')).toMatch(/^Supports were not used on most successful similar prints\. /);
  });

  it('counts only good prints of other similar models with settings of their own', () => {
    const model = plain({ tags: ['Dice'] });
    const similarByTag = testItem({ id: 'tagged', category: 'Decor', tags: ['dice'], printSettings: settings({ infill: 11 }) });
    const sameCategory = testItem({ id: 'same', printSettings: settings({ infill: 12 }) });
    const unlike = testItem({ id: 'unlike', category: 'Decor', printSettings: settings({ infill: 90 }) });
    const withoutOwn = testItem({ id: 'bare' });
    const print = (fileID: string, change: Partial<JournalEntry> = {}) => testJournalEntry({ fileID, rating: 5, ...change });
    const journal = [
      print('tagged'),
      print('same'),
      print('same', { rating: 3 }),
      print('same', { success: false }),
      print('unlike'),
      print('bare'),
      print('edited'),
      print('gone'),
    ];
    const found = suggest({ model: { ...model, printSettings: settings({ infill: 99 }) }, live: [similarByTag, sameCategory, unlike, withoutOwn], journal });
    expect(brief(found)).toEqual(['infill 12 medium journal']);
  });

  it('offers supports only when two counted prints had them set', () => {
    expect(brief(suggest(learnedFrom(2, (at) => ({ supports: at === 0 ? true : null }))))).toEqual([]);
    expect(brief(suggest(learnedFrom(3, (at) => ({ supports: at < 2 }))))).toEqual(['supports true medium journal']);
  });
});

describe('suggestions from the spools', () => {
  const opened = (ago: number) => new Date(NOW - ago).toISOString();

  it.each([
    ['opened exactly 90 days ago', { openedAt: opened(DAMP_MS), usedWeightG: 960 }, false],
    ['opened 90 days and 1 ms ago', { openedAt: opened(DAMP_MS + 1), usedWeightG: 960 }, true],
    ['never opened', { usedWeightG: 960 }, false],
    ['with exactly 50 g left', { openedAt: opened(DAMP_MS + 1), usedWeightG: 950 }, false],
    ['marked empty', { openedAt: opened(DAMP_MS + 1), usedWeightG: 960, isEmpty: true }, false],
  ])('warns of a damp spool %s: %s', (_, change, damp) => {
    const found = settingsSuggestions({
      model: plain(),
      live: [],
      ownSettings: () => null,
      journal: [],
      spools: [spool({ brand: 'Acme', material: 'PETG', colorName: 'Teal', ...change }), spool({ material: 'ASA' })],
      bedType: null,
      now: NOW,
    });
    expect(found[0]?.reason).toBe(
      damp
        ? 'Spool "Teal" (Acme) may have absorbed moisture — it was opened over 90 days ago and has less than 50 g remaining. Consider drying before use.'
        : 'You have 1.00 kg of ASA in stock — most of any material on your shelf.',
    );
  });

  it.each([
    ['10 g', 990, []],
    ['10.1 g', 989.9, ['material PLA medium inventory']],
  ])('takes a spool with %s left as usable or not', (_, used, expected) => {
    expect(brief(suggest({ spools: [spool({ usedWeightG: used }), spool({ isEmpty: true })] }))).toEqual(expected);
  });

  it('names the material with the most grams, a tie to the first name', () => {
    const found = suggest({ spools: [spool({ material: 'PLA', usedWeightG: 500 }), spool({ material: 'PETG', usedWeightG: 500 }), spool({ material: 'ASA', usedWeightG: 800 })] });
    expect(found.map((each) => each.reason)).toEqual(['You have 0.50 kg of PETG in stock — most of any material on your shelf.']);
  });

  it.each([
    ['with plenty left', { colorName: 'Red', usedWeightG: 250 }, 'Assigned spool: Acme TPU · Red (0.75 kg remaining).'],
    ['with 49.6 g left', { usedWeightG: 950.4 }, 'Assigned spool (Acme TPU) has only 50 g left — check it fits before starting.'],
    ['marked empty', { isEmpty: true }, 'Assigned spool (Acme TPU) has only 0 g left — check it fits before starting.'],
  ])('names the assigned spool %s', (_, change, reason) => {
    const assigned = spool({ id: 'mine', brand: 'Acme', material: 'TPU', ...change });
    const found = suggest({ model: plain({ assignedSpoolID: 'mine' }), spools: [spool({ material: 'PLA' }), assigned] });
    expect(brief(found)).toEqual(['material TPU high inventory']);
    expect(found[0]!.reason).toBe(reason);
  });

  it('gives nothing, not even for the assigned spool, when no spool is usable', () => {
    const found = suggest({ model: plain({ assignedSpoolID: 'mine' }), spools: [spool({ id: 'mine', isEmpty: true }), spool({ usedWeightG: 995 })] });
    expect(found).toEqual([]);
  });
});

describe('suggestions from the mesh', () => {
  it.each<[string, Partial<ItemView>, string | null, string[]]>([
    ['600k triangles on a budget bed', { measurements: measured(600_000) }, 'ender3-s1', ['layerHeight 0.15 medium geometry']],
    ['600k triangles on a mid bed', { measurements: measured(600_000) }, null, ['layerHeight 0.1 high geometry']],
    ['500k triangles', { measurements: measured(500_000) }, null, ['layerHeight 0.15 medium geometry']],
    ['100k triangles', { measurements: measured(100_000) }, null, []],
    ['5,000 triangles', { measurements: measured(5_000) }, null, []],
    ['4,999 triangles', { measurements: measured(4_999) }, null, ['layerHeight 0.3 medium geometry', 'infill 20 low geometry']],
    ['an unmeasured 15 MiB file', { byteCount: 15 * MIB }, null, []],
    ['an unmeasured larger file', { byteCount: 15 * MIB + 1 }, null, ['layerHeight 0.1 low geometry']],
    ['an unmeasured larger file on a budget bed', { byteCount: 15 * MIB + 1 }, 'ender3-s1', ['layerHeight 0.15 low geometry']],
    ['mesh errors', { measurements: measured(50_000, { invalid: 2, degenerate: 0 }) }, null, ['printTime check mesh high geometry']],
    ['mesh warnings', { measurements: measured(50_000, { invalid: 0, degenerate: 1_000 }) }, null, ['printTime review mesh medium geometry']],
  ])('for %s', (_, change, bedType, expected) => {
    expect(brief(suggest({ model: plain(change), bedType }))).toEqual(expected);
  });

  it('writes the counts into the reasons', () => {
    expect(suggest({ model: plain({ measurements: measured(612_400) }), bedType: 'ender3-s1' })[0]!.reason).toBe(
      "612k triangles detected — use 0.15 mm layers for good detail within your printer's capability.",
    );
    expect(suggest({ model: plain({ measurements: measured(4_321) }) })[0]!.reason).toBe(
      'Low polygon count (4321 faces) — this is a simple model; 0.3 mm layers print faster without quality loss.',
    );
    expect(suggest({ model: plain({ byteCount: 20 * MIB }) })[0]!.reason).toBe('Large STL file (20.0 MB) suggests high mesh density — fine layers will do it justice.');
  });
});

describe('suggestions from the rules', () => {
  it.each<[string, Partial<ItemView>, string[]]>([
    ['a miniature by its file name', { originalFilename: 'Knight_Figurine.stl' }, ['layerHeight 0.1 high rule', 'infill 15 high rule', 'material PLA medium rule']],
    ['a functional part by its category', { category: 'Tools & Fixtures' }, ['infill 40 high rule', 'material PETG medium rule', 'layerHeight 0.2 medium rule']],
    ['a flexible part by its tag', { tags: ['Rubber'] }, ['material TPU high rule', 'infill 25 medium rule']],
    ['a vase', { displayName: 'Spiralize jar' }, ['infill 0 high rule', 'supports false high rule', 'layerHeight 0.3 medium rule']],
    ['an overhang', { tags: ['supports-required'] }, ['supports true medium rule']],
    ['a large print', { displayName: 'Lifesize skull' }, ['layerHeight 0.3 medium rule', 'infill 10 low rule']],
    ['a decoration', { category: 'Decor' }, ['layerHeight 0.15 medium rule', 'infill 15 medium rule']],
    ['a test print', { category: 'Test Prints' }, ['layerHeight 0.2 high rule', 'infill 20 high rule']],
    ['a board game', { tags: ['board game'] }, ['layerHeight 0.2 medium rule', 'infill 20 medium rule']],
    ['a tag that only contains a word', { tags: ['minis'] }, []],
  ])('for %s', (_, change, expected) => {
    expect(brief(suggest({ model: plain(change) }))).toEqual(expected);
  });

  it('keeps the first rule of each field: a vase-mode bracket gets the functional infill', () => {
    expect(brief(suggest({ model: plain({ displayName: 'Vase bracket' }) }))).toEqual([
      'infill 40 high rule',
      'material PETG medium rule',
      'layerHeight 0.2 medium rule',
      'supports false high rule',
    ]);
  });

  it('gives only Resin to a model tagged for resin, whatever else it has', () => {
    const found = suggest({
      model: plain({ tags: ['MSLA', 'mini'], measurements: measured(600_000) }),
      spools: [spool()],
      ...learnedFrom(5, () => ({ layerHeight: '0.2mm' })),
    });
    expect(found).toEqual([{ field: 'material', value: 'Resin', confidence: 'high', source: 'rule', reason: 'Tagged for resin/SLA printing — FDM settings do not apply.' }]);
  });
});

describe('combining the suggestions', () => {
  it('lets the journal beat the rules, and a met journal suggestion drops the field', () => {
    const model = plain({ displayName: 'Gear' });
    const found = suggest({ model, ...learnedFrom(1, () => ({ infill: 35 })) });
    expect(brief(found)).toEqual(['infill 35 low journal', 'material PETG medium rule', 'layerHeight 0.2 medium rule']);
    const draft = settings({ infill: 35, material: 'petg' });
    expect(brief(found.filter((each) => !suggestionMet(each, draft)))).toEqual(['layerHeight 0.2 medium rule']);
  });

  it.each([
    ['a budget bed raises', 'ender3-s1', '0.15', ' (adjusted to 0.15 mm — minimum reliable layer height for your printer class).'],
    ['a flagship bed keeps', 'bambu-x1c', '0.1', ''],
  ])('%s the miniature rule', (_, bedType, value, adjustment) => {
    const found = suggest({ model: plain({ displayName: 'mini figure', measurements: measured(50_000) }), bedType });
    expect(found[0]).toMatchObject({ field: 'layerHeight', value, reason: `0.1 mm layers capture fine surface detail on miniatures.${adjustment}` });
  });

  it('clamps a 0.07 mm median to 0.1 mm with no bed chosen', () => {
    const found = suggest(learnedFrom(1, () => ({ layerHeight: '0.07mm' })));
    expect(found[0]).toMatchObject({
      value: '0.1',
      reason: "0.07 mm layer height worked well for similar files. Based on 1 successful print you've logged in this category. (clamped to 0.1 mm for your printer class).",
    });
  });
});

describe('a suggestion against the settings', () => {
  const of = (field: SettingsSuggestion['field'], value: string): SettingsSuggestion => ({ field, value, reason: '', confidence: 'high', source: 'rule' });

  it.each<[SettingsSuggestion, Partial<PrintSettings>, boolean]>([
    [of('layerHeight', '0.2'), { layerHeight: '0.20mm' }, true],
    [of('layerHeight', '0.2'), { layerHeight: 'fine' }, false],
    [of('layerHeight', 'x'), { layerHeight: 'y' }, false],
    [of('infill', '40.7'), { infill: 40 }, true],
    [of('infill', '40'), {}, false],
    [of('material', 'PETG'), { material: 'petg' }, true],
    [of('supports', 'false'), { supports: false }, true],
    [of('supports', 'false'), {}, false],
    [of('printTime', 'check mesh'), { printTime: 'check mesh' }, false],
  ])('%j is met by %j: %s', (found, held, met) => {
    expect(suggestionMet(found, settings(held))).toBe(met);
  });

  it.each<[SettingsSuggestion, Partial<PrintSettings>]>([
    [of('layerHeight', '0.15'), { layerHeight: '0.15mm' }],
    [of('layerHeight', '0.3mm'), { layerHeight: '0.3mm' }],
    [of('infill', '12.9'), { infill: 12 }],
    [of('infill', 'lots'), { infill: 0 }],
    [of('material', 'TPU'), { material: 'TPU' }],
    [of('supports', 'true'), { supports: true }],
    [of('printTime', 'check mesh'), {}],
  ])('%j applied gives %j', (found, expected) => {
    expect(applySuggestion(found, settings({ printTime: null }))).toEqual(settings(expected));
  });

  it.each([
    [of('layerHeight', '0.1'), '0.1 mm'],
    [of('layerHeight', '0.1mm'), '0.1 mm'],
    [of('infill', '40'), '40%'],
    [of('supports', 'true'), 'Required'],
    [of('supports', 'false'), 'None'],
    [of('material', 'PETG'), 'PETG'],
    [of('printTime', 'check mesh'), 'check mesh'],
  ])('%j reads %s', (found, text) => {
    expect(suggestionValueText(found)).toBe(text);
  });

  it.each([
    ['0.2mm', 0.2],
    [' 0.15 mm ', 0.15],
    ['mm', null],
    ['fine', null],
    [null, null],
  ])('layer height %j reads as %s', (text, value) => {
    expect(layerNumber(text)).toBe(value);
  });
});
