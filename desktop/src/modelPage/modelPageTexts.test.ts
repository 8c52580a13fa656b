import { beforeAll, describe, expect, it, vi } from 'vitest';

import { testJournalEntry } from '../printRecords/testing/testJournal';
import { folderPathText, formatText, printFactsLine, printsSummaryText, removedPrintText, sameFileHeading } from './modelPageTexts';

const NOW = Date.parse('2025-03-10T12:00:00.000Z');
const DAY = 86_400_000;
const at = (msAgo: number) => new Date(NOW - msAgo).toISOString();
const spaced = (text: string) => text.replace(/[\u202f\u00a0]/g, ' ');

beforeAll(() => vi.stubEnv('TZ', 'UTC'));

describe('printsSummaryText', () => {
  const print = (msAgo: number, success = true) => testJournalEntry({ timestamp: at(msAgo), success });
  it.each([
    ['no prints', [], 'Not printed yet.'],
    ['one failed print', [print(2 * DAY, false)], 'Printed once, 1 failed. Last 2 days ago.'],
    ['three prints, one failed', [print(2 * DAY), print(3 * DAY, false), print(9 * DAY)], 'Printed 3 times, 1 failed. Last 2 days ago.'],
    ['a print just now, in lower case', [print(10_000)], 'Printed once. Last just now.'],
    ['a print 40 days ago, a date in its own case', [print(40 * DAY)], 'Printed once. Last Jan 29, 2025.'],
    ['a print without a readable time', [testJournalEntry({ timestamp: '' })], 'Printed once.'],
  ])('sums up %s', (_, prints, text) => {
    expect(printsSummaryText(prints, NOW)).toBe(text);
  });
});

describe('printFactsLine', () => {
  it.each([
    ['every fact', { failureMode: 'layer_shift', materialUsed: 'PLA', estimatedGrams: 12, actualDurationSeconds: 5400 }, 'Layer shift · PLA · 12 g · 1 h 30 min'],
    ['no facts', {}, ''],
    ['an unknown failure mode', { failureMode: 'melted', materialUsed: 'PETG' }, 'PETG'],
    ['grams with many decimals', { estimatedGrams: 12.345 }, '12.3 g'],
    ['a duration under an hour', { actualDurationSeconds: 1500 }, '25 min'],
  ])('joins %s', (_, change, line) => {
    expect(printFactsLine(testJournalEntry(change))).toBe(line);
  });
});

describe('the model page texts', () => {
  it.each([
    [{ ext: 'stl', originalFilename: 'cube.stl' }, 'STL'],
    [{ ext: '3mf', originalFilename: 'plate.gcode.3mf' }, '3MF, sliced project'],
    [{ ext: '3mf', originalFilename: 'PLATE.GCODE.3MF' }, '3MF, sliced project'],
    [{ ext: 'step', originalFilename: 'bracket.step' }, 'STEP'],
    [{ ext: 'gcode', originalFilename: 'cube.gcode' }, 'G-code'],
    [{ ext: 'bgcode', originalFilename: '' }, 'Binary G-code'],
    [{ ext: 'xyz', originalFilename: 'odd.xyz' }, 'XYZ'],
  ])('%o has the format %s', (item, format) => {
    expect(formatText(item)).toBe(format);
  });

  it.each([
    [[], 'Removed the print from Mar 5, 2025, 3:05 PM.'],
    [[{ spoolID: 's', grams: 12 }], 'Removed the print from Mar 5, 2025, 3:05 PM. Its grams are back on the spool.'],
  ])('tells of a removed print given back %j', (givenBack, text) => {
    expect(spaced(removedPrintText(testJournalEntry({ timestamp: '2025-03-05T15:05:00.000Z' }), givenBack))).toBe(text);
  });

  it.each([
    [1, 'The same file is also shown as:'],
    [3, 'The same file is also shown as 3 other models:'],
  ])('heads %i other models of the same file', (count, text) => {
    expect(sameFileHeading(count)).toBe(text);
  });

  it('writes a folder path with arrows', () => {
    expect(folderPathText('Gifts/2026/Xmas')).toBe('Gifts › 2026 › Xmas');
  });
});
