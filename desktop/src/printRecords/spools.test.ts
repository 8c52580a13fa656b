import { describe, expect, it } from 'vitest';

import type { Json } from '../store/canonical';
import { openTestLibrary } from '../store/testing/testLibrary';
import { achievementsSeenOf, costsOf, goalsOf, markAchievementsSeen, SETTING } from './librarySettings';
import {
  gramsLeft,
  readBackupSpool,
  saveSpool,
  SPOOL,
  spoolDisplayName,
  spoolDraft,
  spoolsOf,
  spoolSummary,
  spoolView,
  type SpoolDraft,
} from './spools';

const NOW = Date.parse('2025-03-01T10:00:00.000Z');
const SIZE = 'Type the spool size in grams, such as 1000.';
const isoOrEmpty = (time: unknown) => (typeof time === 'number' ? new Date(time).toISOString() : '');

describe('spool views', () => {
  it('reads stored spools with their defaults and a checked colour', async () => {
    const { store } = await openTestLibrary();
    const record = await store.put(SPOOL, 'sp-1', { brand: ' ', material: '', color: 'url(x)', totalWeightG: '1000', usedWeightG: -4 });
    expect(spoolView(record)).toMatchObject({ brand: 'Generic', material: 'PLA', color: '#f97316', totalWeightG: 0, usedWeightG: 0, code: null });
    expect(spoolView(await store.put(SPOOL, 'sp-2', { color: '#ABCDEF' })).color).toBe('#ABCDEF');
  });

  it.each([
    [{ isEmpty: false, totalWeightG: 1000, usedWeightG: 250 }, 750],
    [{ isEmpty: false, totalWeightG: 1000, usedWeightG: 1200 }, 0],
    [{ isEmpty: true, totalWeightG: 1000, usedWeightG: 10 }, 0],
  ])('leaves %j with %i g', (spool, grams) => {
    expect(gramsLeft(spool)).toBe(grams);
  });

  it('orders spools not marked empty first, then by grams left, then oldest; and sums them by material', async () => {
    const { store } = await openTestLibrary();
    const spool = (id: string, fields: Record<string, Json>) => ({ kind: SPOOL, id, changes: { totalWeightG: 1000, ...fields } });
    await store.apply([
      spool('empty', { isEmpty: true, material: 'PLA' }),
      spool('petg', { material: 'PETG', usedWeightG: 100, createdAt: '2025-01-02T00:00:00.000Z' }),
      spool('pla-new', { material: 'PLA', usedWeightG: 600, createdAt: '2025-01-03T00:00:00.000Z' }),
      spool('pla-old', { material: 'PLA', usedWeightG: 100, createdAt: '2025-01-01T00:00:00.000Z' }),
    ]);
    const spools = spoolsOf(store);
    expect(spools.map((each) => each.id)).toEqual(['pla-old', 'petg', 'pla-new', 'empty']);
    expect(spoolSummary(spools)).toEqual({
      count: 4,
      remainingKg: 2.2,
      byMaterial: [
        { material: 'PLA', kg: 1.3 },
        { material: 'PETG', kg: 0.9 },
      ],
    });
  });

  it.each([
    [{ brand: 'Prusament', colorName: 'Galaxy Black', material: 'PLA' }, 'Prusament Galaxy Black'],
    [{ brand: 'Generic', colorName: '', material: 'PETG' }, 'Generic PETG'],
  ])('names %j %j', (spool, name) => {
    expect(spoolDisplayName(spool)).toBe(name);
  });
});

describe('saving spools', () => {
  const draft = (change: Partial<SpoolDraft>): SpoolDraft => ({ ...spoolDraft(null), ...change });

  it('starts a new spool from the defaults', () => {
    expect(spoolDraft(null)).toEqual({ brand: '', material: 'PLA', color: '#f97316', colorName: '', total: '1000', used: '', code: '', notes: '' });
  });

  it.each<[Partial<SpoolDraft>, Record<string, Json> | string]>([
    [{ material: 'Wood' }, { material: 'Other' }],
    [{ material: 'Silk PLA' }, { material: 'Silk PLA' }],
    [{ total: '1000,5', used: ' 2,25 ' }, { totalWeightG: 1000.5, usedWeightG: 2.3 }],
    [{ brand: '   ', colorName: '  Deep   Blue ' }, { brand: 'Generic', colorName: 'Deep Blue' }],
    [{ color: '#ABCDEF' }, { color: '#abcdef' }],
    [{ color: '#fff' }, { color: '#f97316' }],
    [{ code: '  ', notes: ' Dry it first. ' }, { code: null, notes: 'Dry it first.' }],
    [{ total: '0' }, SIZE],
    [{ total: '-5' }, SIZE],
    [{ total: 'abc' }, SIZE],
    [{ total: '' }, SIZE],
    [{ used: '-1' }, SIZE],
    [{ used: 'lots' }, SIZE],
  ])('saves the form %j', async (change, expected) => {
    const { store, logFiles } = await openTestLibrary();
    if (typeof expected === 'string') {
      await expect(saveSpool(store, null, draft(change), NOW)).rejects.toThrow(expected);
      expect(logFiles()).toBe(0);
      return;
    }
    const spool = await saveSpool(store, null, draft(change), NOW);
    expect(spool.id).toMatch(/^sp-1740823200000-[0-9a-f]{4}$/);
    expect(store.get(SPOOL, spool.id)!.fields).toMatchObject(
      Object.fromEntries(
        Object.entries({ isEmpty: false, createdAt: '2025-03-01T10:00:00.000Z', ...expected }).map(([key, v]) => [key, { v }]),
      ),
    );
  });

  it('writes only the changed fields of an existing spool, and nothing when none changed', async () => {
    const { store, files, logFiles } = await openTestLibrary();
    const spool = await saveSpool(store, null, draft({ brand: 'Esun', used: '10' }), NOW);
    expect(await saveSpool(store, spool, spoolDraft(spool), NOW)).toBe(spool);
    expect(logFiles()).toBe(1);
    const saved = await saveSpool(store, spool, { ...spoolDraft(spool), used: '25.5' }, NOW);
    expect(saved.usedWeightG).toBe(25.5);
    expect(logFiles()).toBe(2);
    const log = JSON.parse((await files.readText('changes/winTEST1/00000002.json'))!) as { field: string }[];
    expect(log.map((entry) => entry.field)).toEqual(['usedWeightG']);
  });
});

describe('backup spools', () => {
  it.each([0, 'abc', -5, undefined])('reads no spool with the total %j', (total) => {
    expect(readBackupSpool({ totalWeightG: total }, isoOrEmpty)).toBeNull();
  });

  it('reads the fields with their defaults, the optional ones only when usable', () => {
    const plain = { totalWeightG: 750, usedWeightG: -3, color: '#fff', createdAt: 'x', notes: '', code: '  ', openedAt: 'bad' };
    expect(readBackupSpool(plain, isoOrEmpty)).toEqual({
      brand: 'Generic',
      material: 'PLA',
      color: '#f97316',
      colorName: '',
      totalWeightG: 750,
      usedWeightG: 0,
      createdAt: '',
      isEmpty: false,
    });
    const full = {
      totalWeightG: 1000,
      usedWeightG: 5,
      color: '#ABCDEF',
      brand: 'Esun',
      isEmpty: 'true',
      notes: 'n',
      openedAt: 0,
      initialWeightG: 1200,
      code: ' 42 ',
    };
    expect(readBackupSpool(full, isoOrEmpty)).toMatchObject({
      brand: 'Esun',
      color: '#abcdef',
      isEmpty: false,
      notes: 'n',
      openedAt: '1970-01-01T00:00:00.000Z',
      initialWeightG: 1200,
      code: '42',
    });
  });
});

describe('library settings', () => {
  it('reads goals and costs with their defaults', async () => {
    const { store } = await openTestLibrary();
    expect(goalsOf(store)).toEqual({ weeklyGoal: 0, monthlyBudget: 0 });
    expect(costsOf(store)).toEqual({ materialCostPerKg: 25 });
    await store.put(SETTING, 'goals', { weeklyGoal: 2.6, monthlyBudget: -3 });
    await store.put(SETTING, 'costs', { materialCostPerKg: 0 });
    expect(goalsOf(store)).toEqual({ weeklyGoal: 3, monthlyBudget: 0 });
    expect(costsOf(store)).toEqual({ materialCostPerKg: 0 });
    await store.put(SETTING, 'costs', { materialCostPerKg: '19' });
    expect(costsOf(store)).toEqual({ materialCostPerKg: 25 });
  });

  it('marks achievements seen, writing nothing for none or those seen already', async () => {
    const { store, logFiles } = await openTestLibrary();
    await markAchievementsSeen(store, []);
    expect(logFiles()).toBe(0);
    await markAchievementsSeen(store, ['first-print', 'ten-prints']);
    await markAchievementsSeen(store, ['first-print']);
    expect(logFiles()).toBe(1);
    await store.put(SETTING, 'achievements', { 'seen.ten-prints': false, 'seen.x': 'true' });
    expect([...achievementsSeenOf(store)]).toEqual(['first-print']);
  });
});
