import { describe, expect, it } from 'vitest';

import { testJournalEntry } from '../printRecords/testing/testJournal';
import type { ItemView, Measurements } from '../records/itemView';
import { emptyPrintSettings, type PrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import { failureRisk, sameCategoryPrints, type RiskEntry } from './failureRisk';

const NOW = Date.parse('2025-06-01T00:00:00.000Z');
const DAY = 86_400_000;
const MIB = 1_048_576;

const settings = (change: Partial<PrintSettings> = {}): PrintSettings => ({ ...emptyPrintSettings, ...change });
const model = (change: Partial<ItemView> = {}) => testItem({ id: 'edited', displayName: 'Widget', category: 'Functional', ...change });
const measured = (triangles: number, health: Partial<Measurements> = {}): Measurements => ({ triangles, size: [1, 1, 1], volume: 1, ...health });

/** Prints a day apart, the newest one day ago; each letter a success (s) or a failure (f), newest first. */
function prints(pattern: string, materialUsed: string | null = 'PLA', newestDaysAgo = 1): RiskEntry[] {
  return [...pattern].map((mark, at) =>
    testJournalEntry({ id: `p-${at}`, fileID: 'edited', timestamp: new Date(NOW - (newestDaysAgo + at) * DAY).toISOString(), success: mark === 's', materialUsed }),
  );
}

function risk({ item = model(), held = {}, own = [], similar = [] }: { item?: ItemView; held?: Partial<PrintSettings>; own?: RiskEntry[]; similar?: RiskEntry[] }) {
  return failureRisk(item, settings(held), own, similar, NOW);
}

/** "id points" per factor. */
const factorsOf = (found: ReturnType<typeof risk>) => found.factors.map((factor) => `${factor.id} ${factor.contribution}`);

describe('the risk factors', () => {
  it.each<[string, Parameters<typeof risk>[0], string[]]>([
    ['3 prints in the material, all failed but the newest', { held: { material: 'PLA' }, own: prints('sff') }, []],
    ['a failed share of 0.2', { held: { material: 'pla' }, own: prints('sssfs') }, []],
    ['a failed share of 0.25', { held: { material: 'pla' }, own: prints('sssf', 'Pla') }, ['material_fail_rate_medium 10']],
    ['a failed share of 0.4', { held: { material: 'PLA' }, own: prints('sffss') }, ['material_fail_rate_high 25']],
    ['failures in another material', { held: { material: 'PETG' }, own: prints('sffss') }, []],
    ['no material', { own: prints('sffss') }, []],
  ])('from the material history: %s', (_, inputs, expected) => {
    expect(factorsOf(risk(inputs))).toEqual(expected);
  });

  it('describes the material failure rate', () => {
    expect(risk({ held: { material: 'pla' }, own: prints('sffsf') }).factors[0]!.description).toBe('60% of your PLA prints have failed (3/5).');
  });

  it.each<[string, string, string | null, string[]]>([
    ['1 of 3 failed', 'fss', 'PLA', ['similar_file_failures 7 low']],
    ['2 of 5 failed', 'ffsss', 'PLA', ['similar_file_failures 8 medium']],
    ['3 of 4 failed', 'fffs', 'PLA', ['similar_file_failures 15 high']],
    ['none failed', 'sss', 'PLA', []],
    ['failures in another material', 'fff', 'PETG', []],
  ])('from similar files: %s', (_, pattern, material, expected) => {
    const found = risk({ held: { material: 'PLA' }, similar: prints(pattern, material) });
    expect(found.factors.map((factor) => `${factor.id} ${factor.contribution} ${factor.severity}`)).toEqual(expected);
  });

  it('counts every similar print when no material is set, and says so', () => {
    const similar = [...prints('f', 'PETG'), ...prints('s', 'PLA')];
    expect(risk({ similar }).factors[0]!.description).toBe('1 out of 2 prints of similar Functional models have failed with this material.');
  });

  it('takes the similar prints of the other live models of the category', () => {
    const live = [model(), testItem({ id: 'same', category: 'Functional' }), testItem({ id: 'other', category: 'Decor' })];
    const journal = ['edited', 'same', 'other', 'gone'].map((fileID) => testJournalEntry({ id: fileID, fileID }));
    expect(sameCategoryPrints(model(), live, journal).map((entry) => entry.fileID)).toEqual(['same']);
  });

  it.each<[string, number, string[]]>([
    ['14 days', 14 * DAY, []],
    ['14 days and 1 ms', 14 * DAY + 1, ['time_since_last_print_medium 5']],
    ['30 days', 30 * DAY, ['time_since_last_print_medium 5']],
    ['30 days and 1 ms', 30 * DAY + 1, ['time_since_last_print_long 10']],
  ])('after %s without a print', (_, idle, expected) => {
    const own = [testJournalEntry({ timestamp: new Date(NOW - idle).toISOString() }), testJournalEntry({ timestamp: 'soon' })];
    const found = risk({ own });
    expect(factorsOf(found)).toEqual(expected);
    if (expected.length > 0) expect(found.factors[0]!.description).toMatch(new RegExp(`^It has been ${Math.floor(idle / DAY)} days since your last print\\. `));
  });

  it.each([
    ['the three newest failed', 'fffs', ['failure_streak 15']],
    ['one of the three newest worked', 'ffsf', []],
    ['only two prints, both failed', 'ff', []],
  ])('with a streak when %s', (_, pattern, expected) => {
    expect(factorsOf(risk({ own: prints(pattern, null) }))).toEqual(expected);
  });

  it.each<[string, Partial<PrintSettings>, string[]]>([
    ['0.1 mm in TPU', { layerHeight: '0.1mm', material: 'TPU 95A' }, ['layer_height_tpu 20']],
    ['0.15 mm in TPU', { layerHeight: '0.15mm', material: 'TPU' }, []],
    ['0.1 mm in PETG', { layerHeight: '0.1mm', material: 'petg' }, ['layer_height_petg 10']],
    ['0.12 mm in PETG', { layerHeight: '0.12mm', material: 'PETG' }, []],
    ['0.1 mm in a PETG and TPU blend', { layerHeight: '0.1mm', material: 'PETG-TPU' }, ['layer_height_tpu 20']],
    ['an unreadable height in TPU', { layerHeight: 'fine', material: 'TPU' }, []],
  ])('with layers of %s', (_, held, expected) => {
    expect(factorsOf(risk({ held }))).toEqual(expected);
  });

  it('describes a layer height too fine', () => {
    expect(risk({ held: { layerHeight: '0.1mm', material: 'PETG' } }).factors[0]!.description).toBe(
      'PETG at 0.1mm layer height may cause over-adhesion to the bed and stringing. Try 0.12mm or above.',
    );
  });

  it.each<[string, number | null, number, string[]]>([
    ['60% on 5,242,880 bytes', 60, 5 * MIB, []],
    ['60% on 5,242,881 bytes', 60, 5 * MIB + 1, ['high_infill_large_file 10']],
    ['59% on a large file', 59, 6 * MIB, []],
    ['no infill on a large file', null, 6 * MIB, []],
  ])('with %s', (_, infill, byteCount, expected) => {
    expect(factorsOf(risk({ item: model({ byteCount }), held: { infill } }))).toEqual(expected);
  });

  it('describes a long print', () => {
    expect(risk({ item: model({ byteCount: 5 * MIB + 1 }), held: { infill: 60 } }).factors[0]!.description).toBe(
      'High infill (60%) on a large file (5.0 MB) means a very long print, increasing failure exposure.',
    );
  });

  it.each<[string, Partial<ItemView>, Partial<PrintSettings>, string | null]>([
    ['Arch bridge without supports set', { displayName: 'Arch bridge' }, {}, 'The file name or tags suggest overhangs (arch, bridge) but supports are disabled.'],
    ['a tag with supports off', { tags: ['Overhang'] }, { supports: false }, 'The file name or tags suggest overhangs (overhang) but supports are disabled.'],
    ['Arch bridge with supports on', { displayName: 'Arch bridge' }, { supports: true }, null],
  ])('with %s', (_, change, held, description) => {
    const found = risk({ item: model(change), held }).factors.find((factor) => factor.id === 'supports_likely_needed');
    expect(found?.description ?? null).toBe(description);
  });

  it.each<[string, Partial<ItemView>, string[]]>([
    ['mesh errors', { measurements: measured(10, { invalid: 1, degenerate: 0 }) }, ['mesh_error 30']],
    ['mesh warnings', { measurements: measured(100, { invalid: 0, degenerate: 10 }) }, ['mesh_warning 15']],
    ['1,000,000 triangles', { measurements: measured(1_000_000, { invalid: 0, degenerate: 0 }) }, []],
    ['1,000,001 triangles', { measurements: measured(1_000_001, { invalid: 0, degenerate: 0 }) }, ['high_triangle_count 5']],
    ['20,971,520 bytes not analysed', { byteCount: 20 * MIB }, []],
    ['20,971,521 bytes not analysed', { byteCount: 20 * MIB + 1 }, ['large_file_no_analysis 5']],
    ['20,971,521 bytes analysed', { byteCount: 20 * MIB + 1, measurements: measured(50_000, { invalid: 0, degenerate: 0 }) }, []],
  ])('with %s', (_, change, expected) => {
    expect(factorsOf(risk({ item: model(change) }))).toEqual(expected);
  });

  it('describes the mesh factors', () => {
    const descriptions = (change: Partial<ItemView>) => risk({ item: model(change) }).factors.map((factor) => factor.description);
    expect(descriptions({ measurements: measured(1_250_000) })).toEqual(['1.3M triangles may produce complex slicer output and increase print time unpredictably.']);
    expect(descriptions({ byteCount: 20 * MIB + 1 })).toEqual(['File is 20 MB but has not been mesh-analyzed. Complexity is unknown.']);
  });
});

describe('the score, the level and what to do', () => {
  const errors = { measurements: measured(10, { invalid: 1, degenerate: 0 }) };
  const oneOfTwenty = prints('f' + 's'.repeat(19), 'TPU');
  it.each<[number, string, Parameters<typeof risk>[0]]>([
    [25, 'low', { held: { material: 'TPU' }, own: prints('sffs', 'TPU') }],
    [26, 'moderate', { held: { material: 'TPU' }, own: prints('sffs', 'TPU'), similar: oneOfTwenty }],
    [50, 'moderate', { item: model(errors), held: { material: 'TPU', layerHeight: '0.1mm' } }],
    [51, 'elevated', { item: model(errors), held: { material: 'TPU', layerHeight: '0.1mm' }, similar: oneOfTwenty }],
    [75, 'elevated', { item: model(errors), held: { material: 'TPU', layerHeight: '0.1mm' }, own: prints('sffs', 'TPU') }],
    [76, 'high', { item: model(errors), held: { material: 'TPU', layerHeight: '0.1mm' }, own: prints('sffs', 'TPU'), similar: oneOfTwenty }],
  ])('%s points are %s', (score, level, inputs) => {
    expect(risk(inputs)).toMatchObject({ score, level });
  });

  it('caps eight factors at 100 and gives the first four mitigations in their order', () => {
    const found = risk({
      item: model({ displayName: 'Arch', byteCount: 6 * MIB, ...errors }),
      held: { material: 'TPU', layerHeight: '0.1mm', infill: 80 },
      own: prints('ffff', 'TPU', 40),
      similar: prints('f', 'TPU'),
    });
    expect(found.factors.map((factor) => factor.id)).toEqual([
      'material_fail_rate_high',
      'similar_file_failures',
      'time_since_last_print_long',
      'failure_streak',
      'layer_height_tpu',
      'high_infill_large_file',
      'supports_likely_needed',
      'mesh_error',
    ]);
    expect(found).toMatchObject({ score: 100, level: 'high' });
    expect(found.mitigations).toEqual([
      'Check your printer calibration — three consecutive failures may indicate a hardware or settings problem.',
      'Repair the mesh (Repair… beside Mesh health, or in your slicer) before printing.',
      'Enable supports — this model likely has overhangs that need structural support.',
      'Increase layer height to at least 0.15mm for TPU to reduce stringing and clog risk.',
    ]);
  });

  it('puts the material advice after the layer height and before the calibration and the similar files', () => {
    const found = risk({ held: { material: 'petg', layerHeight: '0.1mm' }, own: prints('sffs', 'PETG', 20), similar: prints('f', 'PETG') });
    expect(found.mitigations).toEqual([
      'Increase layer height to at least 0.12mm for PETG to improve reliability.',
      'Check your PETG print settings — temperature, retraction, and bed adhesion are common culprits.',
      'Run a calibration test print or first-layer calibration before starting this print.',
      'Review how similar Functional prints failed and adjust settings accordingly.',
    ]);
  });

  it('finds nothing in settings and a model without history', () => {
    expect(risk({ held: { material: 'PLA', layerHeight: '0.2mm', infill: 20 } })).toEqual({ score: 0, level: 'low', factors: [], mitigations: [] });
  });
});
