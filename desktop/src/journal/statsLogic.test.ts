import { describe, expect, it } from 'vitest';

import { testJournalEntry } from '../printRecords/testing/testJournal';
import { emptyPrintSettings } from '../records/printSettings';
import { testItem } from '../records/testing/testItems';
import { achievementNotice, achievements, achievementSnapshot } from './achievements';
import { BUDGET_OVER, BUDGET_WARNING, budgetCheck, type BudgetMark } from './budget';
import { buildCsv } from './csv';

describe('budgetCheck', () => {
  const none = new Set<BudgetMark>();
  it.each([
    ['no budget', 50, 0, none, null],
    ['a negative budget', 50, -10, none, null],
    ['under 80%', 79.99, 100, none, null],
    ['at 80%', 80, 100, none, 'warning'],
    ['at 80% with the warning shown', 99.99, 100, new Set<BudgetMark>(['warning']), null],
    ['at 100%', 100, 100, none, 'over'],
    ['over, the warning shown', 120, 100, new Set<BudgetMark>(['warning']), 'over'],
    ['over, "over" shown', 120, 100, new Set<BudgetMark>(['over', 'warning']), null],
    ['a spend that is not a number', Number.NaN, 100, none, null],
    ['a budget that is not a number', 10, Number.NaN, none, null],
    ['an endless spend', Number.POSITIVE_INFINITY, 100, none, null],
  ] as const)('%s', (_, spend, budget, shown, mark) => {
    const notice = budgetCheck(spend, budget, shown);
    expect(notice?.mark ?? null).toBe(mark);
    if (notice) expect(notice.text).toBe(notice.mark === 'over' ? BUDGET_OVER : BUDGET_WARNING);
  });
});

describe('achievementSnapshot', () => {
  const facts = { live: [], journal: [], collections: [], spools: [] };

  it('unlocks nothing for an empty library', () => {
    expect(achievementSnapshot(facts, new Set()).unseen).toEqual([]);
  });

  it('lists the reached and unseen ones in their order, keeping unknown seen ids harmless', () => {
    const journal = [...Array.from({ length: 9 }, () => testJournalEntry()), testJournalEntry({ rating: 5 })];
    const snapshot = achievementSnapshot({ live: [testItem()], journal, collections: [{}], spools: [{}] }, new Set(['first-spool', 'from-the-mac']));
    expect([...snapshot.unlocked]).toEqual(achievements.map((one) => one.id));
    expect(snapshot.unseen.map((one) => one.id)).toEqual(['first-model', 'first-collection', 'first-print', 'ten-prints', 'five-stars']);
  });

  it('needs ten prints and a five-star rating', () => {
    const journal = Array.from({ length: 9 }, () => testJournalEntry({ rating: 4 }));
    expect(achievementSnapshot({ ...facts, journal }, new Set()).unseen.map((one) => one.id)).toEqual(['first-print']);
  });

  it('announces the first and counts the rest', () => {
    const [model, collection, spool] = achievements;
    expect(achievementNotice([])).toBeNull();
    expect(achievementNotice([model!])).toBe('📦 Achievement unlocked: First model. You added a model to your library.');
    expect(achievementNotice([model!, collection!])).toBe('📦 Achievement unlocked: First model. You added a model to your library. One more in Stats.');
    expect(achievementNotice([spool!, model!, collection!])).toBe('🧵 Achievement unlocked: Spooled up. You added a spool of filament. 2 more in Stats.');
  });
});

describe('buildCsv', () => {
  it('quotes every field, doubles quotes, keeps commas and line breaks, and defuses formulas but not its own numbers', () => {
    const bracket = testItem({
      id: 'b',
      displayName: '=HYPERLINK("x")',
      originalFilename: 'link.stl',
      tags: ['-5 mm spacer', 'a, b'],
      material: '@PLA',
      byteCount: 2048,
      printSettings: { layerHeight: '0.2mm', infill: 20, supports: true, material: 'PETG', printTime: null },
    });
    const note = testItem({ id: 'n', displayName: 'Say "hi"\nthere', category: 'Decor', folderPaths: ['Shop/Wall'] });
    const prints = new Map([
      [
        'b',
        [
          testJournalEntry({ fileID: 'b', timestamp: '2025-03-12T08:00:00.000Z', rating: 5, estimatedGrams: 12.34 }),
          testJournalEntry({ fileID: 'b', success: false, estimatedGrams: 3 }),
          testJournalEntry({ fileID: 'b', rating: 4 }),
        ],
      ],
    ]);
    const { text, base } = buildCsv([note, bracket], prints, [], new Date(2025, 0, 5, 23, 30));
    expect(base).toBe('corvantile-2025-01-05');
    expect(text.split('\r\n')).toEqual([
      '"Name","Category","Material","Tags","Folders","File","Size (bytes)","Imported","Prints","Succeeded","Failed","Last printed","Average rating","Filament (g)","Print settings"',
      `"'=HYPERLINK(""x"")","Uncategorized","'@PLA","'-5 mm spacer; a, b","","link.stl","2048","2025-01-01T00:00:00.000Z","3","2","1","2025-03-12T08:00:00.000Z","4.5","15.3","0.2mm · 20% infill · PETG · supports"`,
      '"Say ""hi""\nthere","Decor","","","Shop/Wall","cube.stl","1024","2025-01-01T00:00:00.000Z","0","0","0","","","0",""',
      '',
    ]);
  });

  it('orders the rows by name: numbers by value, and names equal but for case or accents in the order given', () => {
    const names = ['item 10', 'Item 2', 'élan', 'Elan', 'apple', 'Same', 'ELAN', 'Same'];
    const models = names.map((displayName, index) => testItem({ id: `m${index}`, displayName, originalFilename: `m${index}.stl` }));
    const rows = buildCsv(models, new Map(), []).text.split('\r\n').slice(1, -1);
    const nameAndFile = (row: string) => {
      const fields = row.split(',');
      return `${fields[0]} ${fields[5]}`;
    };
    expect(rows.map(nameAndFile)).toEqual([
      '"apple" "m4.stl"',
      '"élan" "m2.stl"',
      '"Elan" "m3.stl"',
      '"ELAN" "m6.stl"',
      '"Item 2" "m1.stl"',
      '"item 10" "m0.stl"',
      '"Same" "m5.stl"',
      '"Same" "m7.stl"',
    ]);
  });

  it.each(['+1 hinge', '\tTabbed', '\rReturned', '-', '@'])('defuses %j', (name) => {
    const { text } = buildCsv([testItem({ displayName: name })], new Map(), []);
    expect(text.split('\r\n')[1]!.startsWith(`"'${name}"`)).toBe(true);
  });

  it('gives the default preset for a model without its own settings, and has only the header for no models', () => {
    const settings = { ...emptyPrintSettings, layerHeight: '0.1mm' };
    const preset = { id: 'p', name: 'Fine', settings, createdAt: '2025-01-01T00:00:00.000Z', defaultAt: '2025-01-01T00:00:00.000Z' };
    const { text } = buildCsv([testItem()], new Map(), [preset]);
    expect(text.split('\r\n')[1]!.endsWith('"0.1mm"')).toBe(true);
    expect(buildCsv([], new Map(), []).text.split('\r\n')).toHaveLength(2);
  });
});
