import { beforeAll, describe, expect, it, vi } from 'vitest';

import type { ItemView } from './itemView';
import { randomSource } from '../store/testing/randomSource';
import { dateTimeText, dimensionsText, figureText, numberText, relativeTime, resortItems, sortItems, sortOrders, volumeText } from './formatting';
import { testItem } from './testing/testItems';

const NOW = Date.parse('2025-03-10T12:00:00.000Z');
const MINUTE = 60_000;
const ago = (minutes: number) => new Date(NOW - minutes * MINUTE).toISOString();
/** The engine may put U+202F or U+00A0 before "PM"; either reads as a space here. */
const spaced = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

beforeAll(() => vi.stubEnv('TZ', 'UTC'));

describe('relativeTime', () => {
  it.each([
    ['30 seconds ago', ago(0.5), 'Just now'],
    ['one minute in the future', ago(-1), 'Just now'],
    ['one minute ago', ago(1), '1 min ago'],
    ['59 minutes ago', ago(59), '59 min ago'],
    ['60 minutes ago', ago(60), '1 hr ago'],
    ['23 hours 59 minutes ago', ago(24 * 60 - 1), '23 hr ago'],
    ['24 hours ago', ago(24 * 60), '1 day ago'],
    ['two days ago', ago(2 * 24 * 60), '2 days ago'],
    ['29 days ago', ago(29 * 24 * 60), '29 days ago'],
    ['30 days ago', ago(30 * 24 * 60), 'Feb 8, 2025'],
    ['an empty time', '', ''],
    ['a malformed time', 'soon', ''],
  ])('of %s is "%s"', (_, iso, text) => {
    expect(relativeTime(iso, NOW)).toBe(text);
  });
});

describe('dateTimeText', () => {
  it.each([
    ['2025-03-05T15:05:00.000Z', 'Mar 5, 2025, 3:05 PM'],
    ['2024-12-31T00:00:00.000Z', 'Dec 31, 2024, 12:00 AM'],
    ['', 'Unknown'],
    ['yesterday', 'Unknown'],
  ])('of "%s" is "%s"', (iso, text) => {
    expect(spaced(dateTimeText(iso))).toBe(text);
  });

  it.each(['C', 'de-DE'])('reads the window language %s', (language) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
    const expected = language === 'C' ? 'Mar 5, 2025, 3:05 PM' : '05.03.2025, 15:05';
    expect([spaced(dateTimeText('2025-03-05T15:05:00.000Z')), numberText(1200)]).toEqual([expected, language === 'C' ? '1,200' : '1.200']);
    vi.restoreAllMocks();
  });

  it('follows the time zone', () => {
    vi.stubEnv('TZ', 'America/New_York');
    expect(spaced(dateTimeText('2025-03-05T15:05:00.000Z'))).toBe('Mar 5, 2025, 10:05 AM');
    vi.stubEnv('TZ', 'UTC');
  });
});

describe('figures', () => {
  it.each([
    [12.34, '12.3'],
    [5, '5'],
    [99.94, '99.9'],
    [99.96, '100'],
    [100.4, '100'],
    [1234.5, '1235'],
    [0.04, '0'],
  ])('figureText(%s) is "%s"', (value, text) => {
    expect(figureText(value)).toBe(text);
  });

  const measured = (size: [number, number, number], volume: number) => testItem({ measurements: { triangles: 12, size, volume } });

  it.each([
    ['an unmeasured model', testItem(), null, null],
    ['a measured model', measured([120, 45.5, 8], 12_345), '120 × 45.5 × 8 mm', '12.3 cm³'],
    ['a large model', measured([250.4, 210, 99.96], 2_500_400), '250 × 210 × 100 mm', '2500 cm³'],
    ['a flat model of volume 0', measured([20, 20, 0], 0), '20 × 20 × 0 mm', null],
    ['a model with a negative volume', measured([1, 1, 1], -5), '1 × 1 × 1 mm', null],
  ])('%s: dimensions %s, volume %s', (_, item, dimensions, volume) => {
    expect(dimensionsText(item)).toBe(dimensions);
    expect(volumeText(item)).toBe(volume);
  });
});

describe('sortItems', () => {
  const names = (items: readonly ItemView[]) => items.map((item) => item.displayName);
  const printedAt = new Map<string, string>();
  const lastPrinted = (item: ItemView) => printedAt.get(item.id) ?? null;

  it('lists its orders as the sort menu does', () => {
    expect(sortOrders.map((order) => [order.key, order.label])).toEqual([
      ['added', 'Date added'],
      ['modified', 'Date modified'],
      ['printed', 'Recently printed'],
      ['name', 'Name'],
      ['size', 'Size'],
      ['category', 'Category'],
    ]);
  });

  const models = [
    testItem({ displayName: 'Part 10', byteCount: 500, category: 'Tools & Fixtures', importedAt: '2025-01-03T00:00:00.000Z', modifiedAt: '2025-02-01T00:00:00.000Z' }),
    testItem({ displayName: 'Part 2', byteCount: 500, category: 'Decor', importedAt: '2025-01-01T00:00:00.000Z', modifiedAt: '2025-03-01T00:00:00.000Z' }),
    testItem({ displayName: 'Bracket', byteCount: 9000, category: 'Test Prints', importedAt: '2025-01-02T00:00:00.000Z', modifiedAt: '2025-01-02T00:00:00.000Z' }),
    testItem({ displayName: 'anchor', byteCount: 10, category: 'Functional', importedAt: '2025-01-02T00:00:00.000Z', modifiedAt: '2025-01-02T00:00:00.000Z' }),
  ];
  printedAt.set(models[2]!.id, '2025-03-01T00:00:00.000Z');
  printedAt.set(models[3]!.id, '2025-03-05T00:00:00.000Z');

  it.each([
    ['name', ['anchor', 'Bracket', 'Part 2', 'Part 10']],
    ['size', ['Bracket', 'Part 2', 'Part 10', 'anchor']],
    ['category', ['Part 2', 'anchor', 'Bracket', 'Part 10']],
    ['printed', ['anchor', 'Bracket', 'Part 2', 'Part 10']],
    ['modified', ['Part 2', 'Part 10', 'anchor', 'Bracket']],
    ['added', ['Part 10', 'anchor', 'Bracket', 'Part 2']],
    ['an unknown key', ['Part 10', 'anchor', 'Bracket', 'Part 2']],
  ])('by %s', (key, order) => {
    const before = [...models];
    expect(names(sortItems(models, key, lastPrinted))).toEqual(order);
    expect(models).toEqual(before);
  });

  it('ties "Éclair" with "eclair", keeping their order', () => {
    const accented = testItem({ displayName: 'Éclair' });
    const plain = testItem({ displayName: 'eclair' });
    const first = testItem({ displayName: 'Donut' });
    expect(names(sortItems([accented, plain, first], 'name', lastPrinted))).toEqual(['Donut', 'Éclair', 'eclair']);
    expect(names(sortItems([plain, accented, first], 'name', lastPrinted))).toEqual(['Donut', 'eclair', 'Éclair']);
  });
});

describe('resortItems', () => {
  const keys = ['added', 'modified', 'printed', 'size', 'category', 'name'];
  // Few values of each, so that models tie in every order and on their names too.
  const model = (at: number, name = ['Cube', 'Anchor', 'Bolt'][at % 3]!) =>
    testItem({
      displayName: name,
      byteCount: (at % 4) * 100,
      category: at % 2 === 0 ? 'Decor' : 'Tools & Fixtures',
      importedAt: `2025-01-0${1 + (at % 5)}T00:00:00.000Z`,
      modifiedAt: `2025-02-0${1 + (at % 3)}T00:00:00.000Z`,
    });
  const printedAt = new Map<string, string>();
  const lastPrinted = (item: ItemView) => printedAt.get(item.id) ?? null;
  const base = Array.from({ length: 30 }, (_, at) => model(at));
  for (const item of base.slice(0, 10)) printedAt.set(item.id, `2025-03-0${1 + (base.indexOf(item) % 4)}T00:00:00.000Z`);
  const newer = Array.from({ length: 6 }, (_, at) => testItem({ displayName: `New ${at}`, importedAt: '2025-06-01T00:00:00.000Z' }));
  const changed = (item: ItemView) => ({ ...item, displayName: 'Bolt', byteCount: 150 });

  const cases: [string, ItemView[]][] = [
    ['new models after the rest', [...base, ...newer]],
    ['new models that tie with the rest', [...base, model(3), model(7), model(8, 'Anchor')]],
    ['models taken out', base.filter((_, at) => at % 4 !== 1)],
    ['models changed in place', base.map((item, at) => (at % 7 === 2 ? changed(item) : item))],
    ['taken out, changed and added at once', [...base.filter((_, at) => at !== 4).map((item, at) => (at === 9 ? changed(item) : item)), model(12), ...newer]],
    ['the same models in another order', [...base].reverse()],
    ['mostly new models', [...base.slice(0, 5), ...Array.from({ length: 40 }, (_, at) => model(at + 2))]],
    ['no models', []],
  ];
  it.each(keys.flatMap((key) => cases.map(([label, after]) => [key, label, after] as const)))('by %s: %s, as a sort afresh', (key, _, after) => {
    const sorted = sortItems(base, key, lastPrinted);
    expect(resortItems(base, sorted, after, key, lastPrinted)).toEqual(sortItems(after, key, lastPrinted));
  });

  it('follows 300 random changes of a list, each as a sort afresh', () => {
    const random = randomSource(31);
    const pick = <T,>(list: readonly T[]) => list[Math.floor(random() * list.length)]!;
    let items = [...base];
    for (let round = 0; round < 300; round += 1) {
      const key = pick(keys);
      const sorted = sortItems(items, key, lastPrinted);
      let next = items.filter(() => random() > 0.1).map((item) => (random() < 0.1 ? changed(item) : item));
      next = [...next, ...Array.from({ length: Math.floor(random() * 4) }, () => model(Math.floor(random() * 30)))];
      expect(resortItems(items, sorted, next, key, lastPrinted), `round ${round}, by ${key}`).toEqual(sortItems(next, key, lastPrinted));
      items = next.length > 10 ? next : [...next, ...base];
    }
  });
});
