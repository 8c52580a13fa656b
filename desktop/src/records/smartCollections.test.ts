import { describe, expect, it } from 'vitest';

import { openTestLibrary } from '../store/testing/testLibrary';
import { listPresets, seedStarterPresets, setDefaultPreset } from './presets';
import { emptyPrintSettings } from './printSettings';
import {
  checkSmartDraft,
  materialForRules,
  newSmartDraft,
  ruleMatches,
  saveSmartCollection,
  SMART,
  smartCollectionsOf,
  smartMatches,
  type RuleItem,
  type SmartDraft,
  type SmartRule,
} from './smartCollections';

const NOW = 1_740_823_200_000;
const MIB = 1_048_576;

const model = (change: Partial<RuleItem> = {}): RuleItem => ({
  category: 'Functional',
  tags: ['desk-organizer', 'Pen'],
  displayName: 'Pen Holder',
  isStarred: false,
  byteCount: 10 * MIB,
  ...change,
});

const rule = (field: SmartRule['field'], op: SmartRule['op'], value = ''): SmartRule => ({ field, op, value });

describe('matching one rule', () => {
  it.each<[SmartRule, Partial<RuleItem>, string | null, number, boolean]>([
    [rule('category', 'is', 'functional'), {}, null, 0, true],
    [rule('category', 'is_not', 'Functional'), {}, null, 0, false],
    [rule('category', 'contains', 'unc'), {}, null, 0, true],
    [rule('category', 'gte', '1'), {}, null, 0, false],
    [rule('material', 'is', 'pla'), {}, 'PLA', 0, true],
    [rule('material', 'is_not', 'PETG'), {}, null, 0, false],
    [rule('material', 'is_not', 'PETG'), {}, 'PLA', 0, true],
    [rule('material', 'contains', 'et'), {}, 'PETG', 0, true],
    [rule('tag', 'contains', 'desk'), {}, null, 0, true],
    [rule('tag', 'is', 'desk'), {}, null, 0, false],
    [rule('tag', 'is', 'pen'), {}, null, 0, true],
    [rule('tag', 'is_not', 'pen'), {}, null, 0, false],
    [rule('name', 'contains', 'holder'), {}, null, 0, true],
    [rule('name', 'is', 'pen'), {}, null, 0, false],
    [rule('starred', 'is'), { isStarred: true }, null, 0, true],
    [rule('starred', 'is_not'), { isStarred: false }, null, 0, true],
    [rule('starred', 'contains'), { isStarred: false }, null, 0, true],
    [rule('starred', 'contains'), { isStarred: true }, null, 0, false],
    [rule('printCount', 'lte', '0'), {}, null, 0, true],
    [rule('printCount', 'gte', ' 0x2 '), {}, null, 2, true],
    [rule('printCount', 'is', '1e1'), {}, null, 10, true],
    [rule('printCount', 'is', ''), {}, null, 0, false],
    [rule('printCount', 'lte', 'ten'), {}, null, 0, false],
    [rule('printCount', 'contains', '1'), {}, null, 1, false],
    [rule('fileSize', 'gte', '10'), { byteCount: 10_485_760 }, null, 0, true],
    [rule('fileSize', 'lte', '9.99'), { byteCount: 10_485_760 }, null, 0, false],
    [rule('fileSize', 'is', '5'), { byteCount: 4.91 * MIB }, null, 0, true],
    [rule('fileSize', 'is', '5'), { byteCount: 5.09 * MIB }, null, 0, true],
    [rule('fileSize', 'is', '5'), { byteCount: 5.11 * MIB }, null, 0, false],
    [rule('fileSize', 'gte', '10 MB'), {}, null, 0, false],
  ])('%j on %j (material %j, %i prints) matches: %j', (smartRule, change, material, prints, matches) => {
    expect(ruleMatches(smartRule, model(change), material, prints)).toBe(matches);
  });
});

describe('matching a smart collection', () => {
  const yes = rule('category', 'is', 'Functional');
  const no = rule('tag', 'is', 'garden');
  it.each<[SmartRule[], 'AND' | 'OR', boolean]>([
    [[yes, no], 'OR', true],
    [[yes, no], 'AND', false],
    [[yes, yes], 'AND', true],
    [[], 'OR', false],
  ])('%j joined by %s matches: %j', (rules, conjunction, matches) => {
    expect(smartMatches({ rules, conjunction }, model(), null, 0)).toBe(matches);
  });

  it('takes the material of the settings in force, else the model’s own', async () => {
    const { store } = await openTestLibrary();
    await seedStarterPresets(store, NOW);
    const own = { printSettings: { ...emptyPrintSettings, material: 'ASA' }, material: 'PLA' };
    const bare = { printSettings: null, material: 'TPU' };
    expect(materialForRules(own, listPresets(store))).toBe('ASA');
    expect(materialForRules(bare, listPresets(store))).toBe('TPU');
    expect(materialForRules({ printSettings: emptyPrintSettings, material: 'TPU' }, listPresets(store))).toBe('TPU');
    await setDefaultPreset(store, listPresets(store)[3]!, true, NOW);
    expect(materialForRules(bare, listPresets(store))).toBe('PETG');
    expect(materialForRules({ printSettings: null, material: null }, [])).toBeNull();
  });
});

describe('checking and saving a smart collection', () => {
  const draft = (change: Partial<SmartDraft>): SmartDraft => ({ ...newSmartDraft(), name: 'Desk', ...change });

  it.each<[Partial<SmartDraft>, string]>([
    [{ name: '  ' }, 'A smart collection needs a name.'],
    [{ name: ' ', rules: [] }, 'A smart collection needs a name.'],
    [{ rules: [] }, 'Add at least one rule.'],
    [{ rules: [rule('name', 'contains', ' ')] }, 'Type what name to match.'],
    [{ rules: [rule('category', 'is', '')] }, 'Type what category to match.'],
    [{ rules: [rule('material', 'is', '')] }, 'Type what material to match.'],
    [{ rules: [rule('tag', 'is', '')] }, 'Type what tag to match.'],
    [{ rules: [rule('fileSize', 'gte', 'ten')] }, 'Type a number for file size (mb).'],
    [{ rules: [rule('tag', 'is', 'a'), rule('printCount', 'gte', '')] }, 'Type a number for print count.'],
  ])('refuses %j with %j', async (change, message) => {
    expect(() => checkSmartDraft(draft(change))).toThrow(message);
    const { store, logFiles } = await openTestLibrary();
    await expect(saveSmartCollection(store, null, draft(change), NOW)).rejects.toThrow(message);
    expect(logFiles()).toBe(0);
  });

  it('accepts a starred rule without a value', () => {
    expect(() => checkSmartDraft(draft({ rules: [rule('starred', 'is')] }))).not.toThrow();
  });

  it('writes a new one with the next palette colour, and an existing one with its three fields', async () => {
    const { store, logFiles } = await openTestLibrary();
    const colours: string[] = [];
    for (let n = 0; n < 4; n += 1) colours.push((await saveSmartCollection(store, null, draft({ name: `S${n}` }), NOW + n)).colorHex);
    expect(colours).toEqual(['#a78bfa', '#38bdf8', '#34d399', '#fbbf24']);
    const smart = await saveSmartCollection(
      store,
      null,
      { name: `  Big \n PETG ${'x'.repeat(90)}`, conjunction: 'OR', rules: [rule('material', 'is', ' PETG ')] },
      NOW + 10,
    );
    expect(smart).toMatchObject({ name: `Big PETG ${'x'.repeat(71)}`, conjunction: 'OR', rules: [rule('material', 'is', 'PETG')] });
    expect(smart.id).toMatch(/^sc-1740823200010-[0-9a-f]{4}$/);
    const before = logFiles();
    await saveSmartCollection(store, smart, { name: smart.name, conjunction: 'OR', rules: smart.rules }, NOW);
    expect(logFiles()).toBe(before + 1);
    const record = store.get(SMART, smart.id)!;
    expect(new Set(['name', 'conjunction', 'rules'].map((field) => record.fields[field]!.t)).size).toBe(1);
  });

  it('reads stored ones, dropping unreadable rules', async () => {
    const { store } = await openTestLibrary();
    await store.put(SMART, 'sc-1', {
      name: '',
      colorHex: '#ABCDEF',
      conjunction: 'or',
      rules: [
        { field: 'printCount', op: 'gte', value: 3 },
        { field: 'colour', op: 'is', value: 'red' },
        { field: 'tag', op: 'has' },
        'x',
        { field: 'name', op: 'is' },
      ],
    });
    await store.put(SMART, 'sc-2', { name: 'Unreadable', colorHex: 'blue', rules: [{ field: 'x', op: 'is' }] });
    const [readable, unreadable] = smartCollectionsOf(store);
    expect(readable).toEqual({
      id: 'sc-1',
      name: 'Smart collection',
      colorHex: '#ABCDEF',
      conjunction: 'AND',
      createdAt: '',
      rules: [rule('printCount', 'gte', '3'), rule('name', 'is', '')],
    });
    expect(unreadable!.colorHex).toBe('#a78bfa');
    expect(smartMatches(unreadable!, model(), null, 0)).toBe(false);
  });
});

describe('reading smart collections', () => {
  it('keeps a rule value written as a word or a number and reads any other as none', async () => {
    const { store } = await openTestLibrary();
    const rules = [
      { field: 'name', op: 'contains', value: 'pen' },
      { field: 'fileSize', op: 'gte', value: 5 },
      { field: 'tag', op: 'is', value: { text: 'pen' } },
      { field: 'tag', op: 'is', value: ['pen'] },
      { field: 'material', op: 'is', value: null },
    ];
    await store.apply([{ kind: SMART, id: 'sc-1', changes: { name: 'Desk', rules } }]);
    expect(smartCollectionsOf(store)[0]!.rules.map((read) => read.value)).toEqual(['pen', '5', '', '', '']);
  });
});
