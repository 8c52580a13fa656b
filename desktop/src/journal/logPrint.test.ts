import { describe, expect, it } from 'vitest';

import type { SpoolView } from '../printRecords/spools';
import { lowSpoolText, readGramsUsed, readMinutes } from './logPrint';

const EMPTY_FIELDS = { color: '#f97316', totalWeightG: 0, usedWeightG: 0, createdAt: '', notes: '', openedAt: null, emptyAt: null, initialWeightG: null, spoolmanID: null, code: null };
const GRAMS = 'Type the grams used, such as 12.5.';
const MINUTES = 'Type the print time in minutes, such as 90.';

describe('the typed grams and minutes', () => {
  it.each([
    ['', null],
    ['12.5', 12.5],
    [' 1,5 ', 1.5],
    ['0', 0],
    ['12.345', 12.3],
  ])('reads the grams %j as %j', (typed, grams) => {
    expect(readGramsUsed(typed)).toBe(grams);
  });

  it.each(['abc', '-1', 'Infinity', '1,5,0'])('refuses the grams %j', (typed) => {
    expect(() => readGramsUsed(typed)).toThrow(GRAMS);
  });

  it.each([
    ['', null],
    ['90', 5400],
    [' 0 ', 0],
  ])('reads the minutes %j as %j seconds', (typed, seconds) => {
    expect(readMinutes(typed)).toBe(seconds);
  });

  it.each(['1.5', '-3', 'abc', '1e2'])('refuses the minutes %j', (typed) => {
    expect(() => readMinutes(typed)).toThrow(MINUTES);
  });
});

it('names no low spool that is marked empty', () => {
  const spool: SpoolView = { ...EMPTY_FIELDS, id: 's', brand: 'Generic', material: 'PLA', colorName: '', isEmpty: false };
  expect(lowSpoolText({ ...spool, totalWeightG: 100, usedWeightG: 60 })).toBe('Low filament: Generic PLA has 40 g left.');
  expect(lowSpoolText({ ...spool, totalWeightG: 100, usedWeightG: 60, isEmpty: true })).toBeNull();
});

