import { afterEach, describe, expect, it, vi } from 'vitest';

import { newLinkId } from './linkIds';
import { checkedColor } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, compareNames, sortByName, type NameUnits } from './recordNames';
import { readNumber, trimNumber } from './textNumber';

afterEach(() => vi.restoreAllMocks());

describe('record ids', () => {
  it.each([
    ['col', 2, /^col-1700000000123-[0-9a-f]{4}$/],
    ['sc', 2, /^sc-1700000000123-[0-9a-f]{4}$/],
    ['ps', 2, /^ps-1700000000123-[0-9a-f]{4}$/],
    ['sn', 2, /^sn-1700000000123-[0-9a-f]{4}$/],
    ['sp', 2, /^sp-1700000000123-[0-9a-f]{4}$/],
    ['asm', 3, /^asm-1700000000123-[0-9a-f]{6}$/],
  ])('makes %s ids from %i random bytes', (prefix, bytes, shape) => {
    expect(newRecordId(prefix, 1_700_000_000_123, bytes)).toMatch(shape);
  });

  it('writes every random byte as two digits, also for link ids', () => {
    vi.spyOn(crypto, 'getRandomValues').mockImplementation((array) => {
      (array as Uint8Array).set([0, 10, 255].slice(0, (array as Uint8Array).length));
      return array;
    });
    expect(newRecordId('asm', 5, 3)).toBe('asm-5-000aff');
    expect(newLinkId(7)).toBe('ln-7-000a');
  });
});

describe('the name rule', () => {
  const emoji = '\u{1f600}';
  it.each<[string, number, NameUnits, string]>([
    ['  Desk \t  things\n', 80, 'utf16', 'Desk things'],
    ['a'.repeat(100), 80, 'utf16', 'a'.repeat(80)],
    [`${'x'.repeat(79)} y`, 80, 'utf16', 'x'.repeat(79)],
    [emoji.repeat(50), 80, 'utf16', emoji.repeat(40)],
    [`a${emoji.repeat(50)}`, 80, 'utf16', `a${emoji.repeat(39)}`],
    [emoji.repeat(70), 60, 'characters', emoji.repeat(60)],
    [' \n ', 60, 'characters', ''],
  ])('cleans %j to %i %s', (text, limit, units, cleaned) => {
    expect(cleanName(text, limit, units)).toBe(cleaned);
  });

  it('sorts numbers by value, ignoring case and accents', () => {
    expect(['Item 10', 'item 2', 'Élan', 'apple', 'elan'].sort(compareNames)).toEqual(['apple', 'Élan', 'elan', 'item 2', 'Item 10']);
  });

  describe('sortByName', () => {
    const named = (names: string[]) => names.map((name, index) => ({ name, index }));
    const stableSort = (items: { name: string }[]) => [...items].sort((a, b) => compareNames(a.name, b.name));
    const byName = (items: { name: string }[]) => sortByName(items, (item) => item.name);

    it.each([
      ['numbers by value', ['Hinge 10', 'hinge 9', 'Hinge 1', 'hinge 010', 'Hinge 2b', 'Hinge 2a']],
      ['case and accents tied, in the given order', ['elan', 'Élan', 'ÉLAN', 'apple', 'Elan', 'éclair', 'Eclair']],
      ['accents and signs out of code order', ['éa', 'fa', 'ea', 'a(b', 'a-b', 'a b', 'a_b', 'Zürich', 'zurich', 'zz']],
      ['equal names in the given order', ['Same', 'Same', 'Other', 'Same', 'Other']],
      ['nothing', []],
    ])('orders %s as a stable sort by compareNames', (_, names) => {
      const items = named(names);
      expect(byName(items)).toEqual(stableSort(items));
    });

    it('orders a shuffled list of near names as a stable sort by compareNames, leaving the list as it was', () => {
      const fragments = ['a', 'A', 'á', 'b', 'B', 'é', 'e', '1', '2', '10', '09', ' ', '-', '(', 'ß', 'ss', 'z'];
      let seed = 12345;
      const next = () => (seed = (seed * 48271) % 2147483647);
      const names = Array.from({ length: 600 }, () => Array.from({ length: 1 + (next() % 4) }, () => fragments[next() % fragments.length]).join(''));
      const items = named(names);
      const before = [...items];
      expect(byName(items)).toEqual(stableSort(items));
      expect(items).toEqual(before);
    });
  });
});

describe('reading and writing numbers, reading colours', () => {
  it.each([
    [' 2.5 ', 2.5],
    ['1e1', 10],
    ['0x10', 16],
    ['-3', -3],
    ['10 MB', null],
    ['', null],
    ['   ', null],
    ['Infinity', null],
  ])('reads %j as %j', (text, value) => {
    expect(readNumber(text)).toBe(value);
  });

  it.each([
    [12.5, 1, '12.5'],
    [3, 1, '3'],
    [0.1, 1, '0.1'],
    [12.5, 2, '12.5'],
    [1.24851, 2, '1.25'],
    [0.2, 3, '0.2'],
    [100, 0, '100'],
    [120, 1, '120'],
    [0.04, 1, '0'],
    [9.96, 1, '10'],
  ])('trimNumber(%s, %s) is "%s"', (value, decimals, text) => {
    expect(trimNumber(value, decimals)).toBe(text);
  });

  it.each<[unknown, string]>([
    ['red', '#38bdf8'],
    ['url(x)', '#38bdf8'],
    [7, '#38bdf8'],
    ['#38bdf', '#38bdf8'],
    ['#a78bfa ', '#38bdf8'],
    ['#A78BFA', '#A78BFA'],
    ['#0f0f0f', '#0f0f0f'],
  ])('takes the stored colour %j as %s', (value, color) => {
    expect(checkedColor(value, '#38bdf8')).toBe(color);
  });
});
