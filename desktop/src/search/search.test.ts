import { describe, expect, it } from 'vitest';

import type { JournalEntry } from '../printRecords/journal';
import { testJournalEntry } from '../printRecords/testing/testJournal';
import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import { describeQuery, parseQuery, queryMatches, searchEntryOf, searchExamples, type NaturalFilter } from './search';

const DAY = 86_400;
const NOW = Date.parse('2025-06-15T12:00:00.000Z');
const daysAgo = (days: number) => new Date(NOW - days * DAY * 1000).toISOString();

describe('parsing and describing a query', () => {
  it.each<[string, string[], NaturalFilter | null, string, string[]]>([
    // The examples the library view offers.
    ['material:PLA', ['material::PLA'], null, '', ['material PLA']],
    ['printed:never', ['printed::never'], null, '', ['never printed']],
    ['size:>500', ['size:>:500'], null, '', ['size > 500 KB']],
    ['rating:>=4', ['rating:>=:4'], null, '', ['rating ≥ 4']],
    ['failed prints this week', [], { starred: false, success: false, timeWindow: 7 * DAY }, '', ['failed prints', 'printed in the last 7 days']],
    ['starred', [], { starred: true }, '', ['starred']],
    // Edge cases.
    ['tag:desk lamp', ['tag::desk'], null, 'lamp', ['tag #desk', '“lamp”']],
    ['tag:desk tag:lamp', ['tag::desk', 'tag::lamp'], null, '', ['tag #desk', 'tag #lamp']],
    ['pla', [], null, 'pla', ['“pla”']],
    ['show me my favourite PLA models', [], { starred: true, material: 'PLA' }, '', ['starred', 'PLA']],
    [
      'big PETG prints last 14 days',
      [],
      { starred: false, material: 'PETG', timeWindow: 14 * DAY, minGrams: 50 },
      '',
      ['PETG', 'printed in the last 14 days', 'over 50 g'],
    ],
    ['last month', [], { starred: false, timeWindow: 60 * DAY }, '', ['printed in the last 60 days']],
    ['last 3 months', [], { starred: false, timeWindow: 90 * DAY }, '', ['printed in the last 90 days']],
    ['this year', [], { starred: false, timeWindow: 365 * DAY }, '', ['printed in the last 365 days']],
    ['PLA+ vase', [], { starred: false, material: 'PLA+', query: 'vase' }, 'vase', ['PLA+', '“vase”']],
    ['difficulty:hard', ['difficulty::hard'], null, '', ['difficulty hard (not tracked yet, matches everything)']],
    ['material:PLA size:>=500', ['material::PLA', 'size:>=:500'], null, '', ['material PLA', 'size ≥ 500 KB']],
    // Each filter's own span goes, not every copy of its text.
    ['size:>5 size:>50', ['size:>:5', 'size:>:50'], null, '', ['size > 5 KB', 'size > 50 KB']],
    ['tag:desk tag:desk-lamp', ['tag::desk', 'tag::desk-lamp'], null, '', ['tag #desk', 'tag #desk-lamp']],
    // An unknown field name stays words.
    ['color:red lamp', [], null, 'color:red lamp', ['“color:red lamp”']],
    ['Tag:Desk  HEALTH:error', ['tag::Desk', 'health::error'], null, '', ['tag #Desk', 'mesh health error']],
    ['rating:<3 stars:<=2', ['rating:<:3', 'stars:<=:2'], null, '', ['rating < 3', 'rating ≤ 2']],
    ['printed:yes', ['printed::yes'], null, '', ['printed before']],
    // Plain-word filters are read from what the field filters leave.
    ['category:decor  failed   vase', ['category::decor'], { starred: false, success: false, query: 'vase' }, 'vase', ['category decor', 'failed prints', '“vase”']],
    ['small successful prints last 1 day', [], { starred: false, success: true, timeWindow: DAY, maxGrams: 30 }, '', ['successful prints', 'printed in the last day', 'under 30 g']],
    ['unsuccessful favorites', [], { starred: true, success: false }, '', ['failed prints', 'starred']],
    // The first material of the list that stands as a word wins; the others stay words.
    ['petg pla', [], { starred: false, material: 'PLA', query: 'petg' }, 'petg', ['PLA', '“petg”']],
    ['pla-cf parts', [], { starred: false, material: 'PLA-CF', query: 'parts' }, 'parts', ['PLA-CF', '“parts”']],
    // Words that name no filter stay words, whatever their length.
    ['the lamp', [], null, 'the lamp', ['“the lamp”']],
    ['   ', [], null, '', []],
  ])('%j', (text, operators, natural, words, description) => {
    const query = parseQuery(text);
    expect(query.operators.map((filter) => `${filter.field}${filter.comparison}:${filter.value}`)).toEqual(operators);
    expect(query.natural).toEqual(natural);
    expect(query.text).toBe(words);
    expect(describeQuery(query)).toEqual(description);
  });

  it('offers the six examples in order', () => {
    expect(searchExamples).toEqual(['material:PLA', 'printed:never', 'size:>500', 'rating:>=4', 'failed prints this week', 'starred']);
  });
});


const measured = (invalid: number) => ({ triangles: 1200, size: [10, 10, 10] as [number, number, number], volume: 1000, invalid, degenerate: 0 });

describe('matching a model and its prints', () => {
  it.each<[string, string, Partial<ItemView>, Partial<JournalEntry>[], boolean]>([
    ['size:>500', '512,001 bytes', { byteCount: 512_001 }, [], true],
    ['size:>500', '512,000 bytes', { byteCount: 512_000 }, [], false],
    ['size:>0x10', 'a hexadecimal size', { byteCount: 16 * 1024 + 1 }, [], true],
    ['size:>big', 'a size that is no number', { byteCount: 1 }, [], true],
    ['size:>5 size:>50', 'two sizes, no word left', { byteCount: 100 * 1024, displayName: 'Cube' }, [], true],
    ['rating:>=4', 'no prints', {}, [], false],
    ['rating:>=4', 'a print rated 4 among others', {}, [{ rating: 2 }, { rating: 4 }], true],
    ['rating:high', 'no prints', {}, [], true],
    ['stars:<1', 'no prints (highest rating 0)', {}, [], true],
    ['health:error', 'an unmeasured model', {}, [], false],
    ['health:error', 'a model with invalid triangles', { measurements: measured(2) }, [], true],
    ['health:Good', 'a healthy model', { measurements: measured(0) }, [], true],
    ['printed:never', 'no prints', {}, [], true],
    ['printed:never', 'one print', {}, [{}], false],
    ['printed:yes', 'one print', {}, [{}], true],
    ['material:pl', 'material PLA', { material: 'PLA' }, [], true],
    ['material:pla', 'no material', {}, [], false],
    ['category:deco', 'a Decor model', { category: 'Decor' }, [], true],
    ['difficulty:hard', 'any model', {}, [], true],
    ['tag:desk tag:lamp', 'the one tag desk-lamp', { tags: ['Desk-Lamp'] }, [], true],
    ['tag:desk tag:lamp', 'the one tag desk', { tags: ['desk'] }, [], false],
    ['failed prints this week', 'one failed a month ago, one good yesterday', {}, [{ success: true, timestamp: daysAgo(1) }, { success: false, timestamp: daysAgo(30) }], true],
    ['failed prints this week', 'only a failed print a month ago', {}, [{ success: false, timestamp: daysAgo(30) }], false],
    ['failed prints this week', 'only a good print yesterday', {}, [{ success: true, timestamp: daysAgo(1) }], false],
    ['failed prints this week', 'a failed print exactly 7 days ago', {}, [{ success: false, timestamp: daysAgo(7) }], true],
    ['failed prints this week', 'a failed print with an unreadable time', {}, [{ success: false, timestamp: 'soon' }], false],
    ['PLA+ vase', 'a vase of PLA', { displayName: 'Vase', material: 'PLA' }, [], false],
    ['PLA+ vase', 'a vase of pla+', { displayName: 'Vase', material: 'pla+' }, [], true],
    ['pla', 'a model named Splat', { displayName: 'Splat' }, [], true],
    ['pla', 'a model of PLA', { material: 'PLA' }, [], true],
    ['pla', 'neither', { displayName: 'Cube', originalFilename: 'cube.stl' }, [], false],
    ['starred', 'a model not starred', {}, [], false],
    ['show me my favourite PLA models', 'a starred PLA model', { isStarred: true, material: 'PLA' }, [], true],
    ['big PETG prints last 14 days', 'a 60 g PETG print 3 days ago', { material: 'PETG' }, [{ estimatedGrams: 60, timestamp: daysAgo(3) }], true],
    ['big PETG prints last 14 days', 'a PETG print of unknown grams', { material: 'PETG' }, [{ timestamp: daysAgo(3) }], false],
    ['small prints', 'a print of unknown grams', {}, [{}], false],
    ['small prints', 'a 20 g print', {}, [{ estimatedGrams: 20 }], true],
    ['lamp desk', 'words in the name and a tag', { displayName: 'Lamp', tags: ['desk'] }, [], true],
    ['cube.stl', 'the file name as added', { displayName: 'Box', originalFilename: 'Cube.STL' }, [], true],
    ['lamp desk', 'one word missing', { displayName: 'Lamp' }, [], false],
  ])('%j against %s: %s', (text, _case, model, prints, expected) => {
    const item = testItem(model);
    const entry = searchEntryOf(item, prints.map((change) => testJournalEntry({ fileID: item.id, ...change })));
    expect(queryMatches(parseQuery(text), entry, NOW)).toBe(expected);
  });

  it('builds the entry from the journal: times in milliseconds, the mesh health word, none when unmeasured', () => {
    const item = testItem({ measurements: measured(0) });
    const entry = searchEntryOf(item, [testJournalEntry({ timestamp: '2025-06-01T00:00:00.000Z', rating: 3, estimatedGrams: 12, success: false })]);
    expect(entry.prints).toEqual([{ success: false, timestamp: Date.parse('2025-06-01T00:00:00.000Z'), rating: 3, estimatedGrams: 12 }]);
    expect(entry.health).toBe('good');
    expect(searchEntryOf(testItem()).health).toBeNull();
    expect(searchEntryOf(testItem({ measurements: { triangles: 5, size: [1, 1, 1], volume: 1 } })).health).toBeNull();
  });
});
