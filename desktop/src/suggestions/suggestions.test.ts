import { describe, expect, it } from 'vitest';

import type { JournalEntry } from '../printRecords/journal';
import { testJournalEntry } from '../printRecords/testing/testJournal';
import type { ItemView, Measurements } from '../records/itemView';
import type { Preset } from '../records/presets';
import { emptyPrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import {
  favouriteTags,
  findForWizard,
  hasPrintTime,
  lastPrintFailed,
  rankForMood,
  readyToPrint,
  shelfReason,
  suggestionMoods,
  wizardMaterials,
  type MoodId,
} from './suggestions';

const NOW = Date.parse('2026-06-15T12:00:00.000Z');
const DAY = 86_400_000;
const daysAgo = (days: number) => new Date(NOW - days * DAY).toISOString();
const MEASURED: Measurements = { triangles: 12, size: [20, 20, 20], volume: 8000 };
const never = () => false;
const always = () => true;

const printsOf = (entries: Record<string, Partial<JournalEntry>[]>): Map<string, JournalEntry[]> =>
  new Map(Object.entries(entries).map(([id, list]) => [id, list.map((change, at) => testJournalEntry({ id: `${id}-${at}`, fileID: id, ...change }))]));

const fixedBonus =
  (...numbers: number[]) =>
  () =>
    numbers.shift() ?? 0;

describe('the moods', () => {
  it('are offered in the order of the buttons', () => {
    expect(suggestionMoods.map((mood) => `${mood.icon} ${mood.title}: ${mood.detail}`)).toEqual([
      '🔧 Functional: Something useful',
      '🎲 Fun: Games and toys',
      '🎁 Gift: For someone special',
      '🔥 Challenge: Push your printer',
      '✨ Surprise me: Random pick',
    ]);
  });
});

describe('ranking for a mood', () => {
  it('scores a starred, never-printed tool in the chosen material 70 with four reasons in order', () => {
    const item = testItem({ category: 'Tools & Fixtures', material: 'PLA', isStarred: true });
    expect(rankForMood([item], 'functional', 'PLA', new Set())).toEqual([
      { item, score: 70, reasons: ['Never printed', 'Useful functional part', 'Matches your PLA filament', 'Starred'] },
    ]);
  });

  it.each<[string, MoodId, Partial<ItemView>, boolean]>([
    ['a tag Tool in any case', 'functional', { tags: ['Tool'] }, true],
    ['a tag toolbox, not a whole tag', 'functional', { tags: ['toolbox'] }, false],
    ['the category Functional', 'functional', { category: 'Functional' }, true],
    ['a tag jig', 'functional', { tags: ['desk', 'jig'] }, true],
    ['Decor for fun', 'fun', { category: 'Decor' }, true],
    ['a tag figurine', 'fun', { tags: ['figurine'] }, true],
    ['Electronics for fun', 'fun', { category: 'Electronics' }, false],
    ['Decor as a gift', 'gift', { category: 'Decor' }, true],
    ['a tag present', 'gift', { tags: ['present'] }, true],
    ['Gaming as a gift', 'gift', { category: 'Gaming' }, false],
    ['5,000,001 bytes', 'challenge', { byteCount: 5_000_001 }, true],
    ['exactly 5,000,000 bytes', 'challenge', { byteCount: 5_000_000 }, false],
    ['a tag Intricate', 'challenge', { tags: ['Intricate'] }, true],
  ])('%s earns the mood or not', (_, mood, change, earns) => {
    const ranked = rankForMood([testItem(change)], mood, null, new Set())[0]!;
    expect(ranked.score).toBe(earns ? 35 : 15);
    expect(ranked.reasons.length).toBe(earns ? 2 : 1);
  });

  it.each<[number, number, string[]]>([
    [-3, 12, ['Never printed']],
    [0, 15, ['Never printed']],
    [4, 19, ['Never printed', 'Random pick for you']],
  ])('adds the random number %i for surprise', (number, score, reasons) => {
    const [ranked] = rankForMood([testItem()], 'surprise', null, new Set(), () => number);
    expect(ranked).toMatchObject({ score, reasons });
  });

  it('asks the random source only for surprise, once per model', () => {
    let asked = 0;
    const count = () => {
      asked += 1;
      return 0;
    };
    rankForMood([testItem(), testItem()], 'gift', null, new Set(), count);
    expect(asked).toBe(0);
    rankForMood([testItem(), testItem()], 'surprise', null, new Set(), count);
    expect(asked).toBe(2);
  });

  it('keeps the given order for equal scores, and the best five', () => {
    const items = Array.from({ length: 7 }, (_, at) => testItem({ displayName: `M${at}`, isStarred: at === 5 }));
    const printed = new Set([items[0]!.id]);
    expect(rankForMood(items, 'fun', null, printed).map((each) => each.item.displayName)).toEqual(['M5', 'M1', 'M2', 'M3', 'M4']);
  });

  it('treats the material as a preference: other materials stay, printed ones lose the first reason', () => {
    const petg = testItem({ material: 'PETG' });
    const pla = testItem({ material: 'PLA' });
    expect(rankForMood([petg, pla], 'challenge', 'PLA', new Set([pla.id])).map((each) => [each.item.material, each.score, each.reasons])).toEqual([
      ['PLA', 25, ['Matches your PLA filament']],
      ['PETG', 15, ['Never printed']],
    ]);
  });
});

describe('favourite tags', () => {
  it('is empty when nothing was printed', () => {
    expect(favouriteTags([testItem({ tags: ['desk'] })], new Map())).toEqual(new Set());
  });

  it('weights each tag by the prints of its models and keeps eight, then by name', () => {
    const tags = ['zeta', 'beta', 'Alpha', 'gamma', 'delta', 'eps', 'eta', 'theta', 'iota'];
    const heavy = testItem({ tags: ['iota'] });
    const items = [testItem({ tags }), heavy, testItem({ tags: ['unprinted'] })];
    const prints = printsOf({ [items[0]!.id]: [{}], [heavy.id]: [{}, {}] });
    expect([...favouriteTags(items, prints)]).toEqual(['iota', 'Alpha', 'beta', 'delta', 'eps', 'eta', 'gamma', 'theta']);
  });
});

describe('the shelf reason', () => {
  it.each<[string, Partial<ItemView>, string]>([
    ['2 days', { importedAt: daysAgo(2) }, '🆕 Just added — strike while the idea is fresh'],
    ['10 days', { importedAt: daysAgo(10) }, '🖨️ Still waiting for its first print'],
    ['14 days', { importedAt: daysAgo(14.5) }, '🖨️ Still waiting for its first print'],
    ['20 days', { importedAt: daysAgo(20) }, '📅 Sitting here for 20 days unprinted'],
    ['60 days', { importedAt: daysAgo(60.9) }, '📅 Sitting here for 60 days unprinted'],
    ['95 days', { importedAt: daysAgo(95) }, '📅 Waiting 3 months — give it a shot'],
    ['a time that does not read', { importedAt: 'yesterday' }, '🆕 Just added — strike while the idea is fresh'],
    ['starred, 95 days', { importedAt: daysAgo(95), isStarred: true }, '⭐ You starred this — ready to print?'],
    ['a favourite tag, starred', { tags: ['desk', 'lamp', 'gift'], isStarred: true }, '🔁 Similar to prints you like (lamp)'],
  ])('%s', (_, change, reason) => {
    expect(shelfReason(testItem(change), new Set(['gift', 'lamp']), NOW)).toBe(reason);
  });
});

describe('the shelf', () => {
  it('scores a starred model of 31 days with measurements and a print time 85', () => {
    const item = testItem({ isStarred: true, importedAt: daysAgo(31), measurements: MEASURED });
    expect(readyToPrint([item], new Map(), always, NOW)).toEqual([{ item, score: 85, reason: '⭐ You starred this — ready to print?' }]);
  });

  it.each<[string, Partial<ItemView>, boolean, number]>([
    ['a plain new model', { importedAt: daysAgo(1) }, false, 15],
    ['8 days old', { importedAt: daysAgo(8) }, false, 25],
    ['exactly 7 days old', { importedAt: daysAgo(7) }, false, 15],
    ['a print time', { importedAt: daysAgo(1) }, true, 20],
    ['two favourite tags', { importedAt: daysAgo(1), tags: ['desk', 'lamp', 'other'] }, false, 39],
  ])('scores %s', (_, change, timed, score) => {
    const printedModel = testItem({ tags: ['desk', 'lamp'] });
    const item = testItem(change);
    const shown = readyToPrint([printedModel, item], printsOf({ [printedModel.id]: [{}] }), () => timed, NOW);
    expect(shown[0]?.score).toBe(score);
  });

  it('leaves out STEP and printed models, ranks by score, then the newer model, and keeps six', () => {
    const items = [
      testItem({ displayName: 'step', ext: 'step', isStarred: true }),
      testItem({ displayName: 'stp', ext: 'stp', isStarred: true }),
      testItem({ displayName: 'printed', isStarred: true }),
      ...Array.from({ length: 6 }, (_, at) => testItem({ displayName: `new ${at}`, importedAt: daysAgo(1 + at / 10) })),
      testItem({ displayName: 'starred', isStarred: true, importedAt: daysAgo(1) }),
    ];
    const shelf = readyToPrint(items, printsOf({ [items[2]!.id]: [{ success: false }] }), never, NOW);
    expect(shelf.map((each) => each.item.displayName)).toEqual(['starred', 'new 0', 'new 1', 'new 2', 'new 3', 'new 4']);
  });

  it('keeps the given order when score and time are equal', () => {
    const items = Array.from({ length: 8 }, (_, at) => testItem({ displayName: `same ${at}` }));
    expect(readyToPrint(items, new Map(), never, NOW).map((each) => each.item.displayName)).toEqual(['same 0', 'same 1', 'same 2', 'same 3', 'same 4', 'same 5']);
  });
});

describe('the print-time test', () => {
  const preset = (defaultAt: string | null, printTime: string | null): Preset => ({
    id: 'ps-1',
    name: 'Default',
    createdAt: '2026-01-01T00:00:00.000Z',
    defaultAt,
    settings: { ...emptyPrintSettings, printTime },
  });

  it.each<[string, ItemView['printSettings'], Preset[], boolean]>([
    ['its own print time', { ...emptyPrintSettings, printTime: '2h 30m' }, [], true],
    ['its own settings without a time, over a timed default preset', { ...emptyPrintSettings, material: 'PLA' }, [preset('2026-01-02T00:00:00.000Z', '1h')], false],
    ['the default preset’s time', null, [preset('2026-01-02T00:00:00.000Z', '45 min')], true],
    ['a preset that is not the default', null, [preset(null, '45 min')], false],
    ['a time that reads as none', { ...emptyPrintSettings, printTime: 'soon' }, [], false],
  ])('%s', (_, printSettings, presets, expected) => {
    expect(hasPrintTime(presets)(testItem({ printSettings }))).toBe(expected);
  });
});

describe('the last print failed', () => {
  it('reads only the newest entry of each model', () => {
    const prints = printsOf({ fixed: [{ success: true }, { success: false }], broken: [{ success: false }, { success: true }], fine: [{}] });
    expect(lastPrintFailed(prints)).toEqual(new Set(['broken']));
  });
});

describe('finding models in the wizard', () => {
  const fresh = testItem({ displayName: 'fresh' });
  const fixed = testItem({ displayName: 'fixed' });
  const broken = testItem({ displayName: 'broken' });
  const prints = printsOf({ [fixed.id]: [{ success: true }, { success: false }], [broken.id]: [{ success: false }] });
  const names = (neverPrinted: boolean, skipFailed: boolean) =>
    findForWizard([fresh, fixed, broken], prints, { mood: 'gift', material: null, neverPrinted, skipFailed })
      .map((each) => each.item.displayName)
      .sort();

  it.each<[boolean, boolean, string[]]>([
    [false, false, ['broken', 'fixed', 'fresh']],
    [true, false, ['fresh']],
    [false, true, ['fixed', 'fresh']],
    [true, true, ['fresh']],
  ])('never printed %s, skip failed %s', (neverPrinted, skipFailed, expected) => {
    expect(names(neverPrinted, skipFailed)).toEqual(expected);
  });

  it('ranks for surprise when no mood was chosen', () => {
    const found = findForWizard([fresh], new Map(), { mood: null, material: null, neverPrinted: false, skipFailed: false }, fixedBonus(7));
    expect(found[0]).toMatchObject({ score: 22, reasons: ['Never printed', 'Random pick for you'] });
  });
});

describe('the wizard’s materials', () => {
  it('counts each non-empty material and orders them by character code', () => {
    const items = ['PLA', 'abs', 'PETG', 'PLA', null, 'PLA+'].map((material) => testItem({ material }));
    expect(wizardMaterials(items)).toEqual([
      { material: 'PETG', count: 1 },
      { material: 'PLA', count: 2 },
      { material: 'PLA+', count: 1 },
      { material: 'abs', count: 1 },
    ]);
  });
});
