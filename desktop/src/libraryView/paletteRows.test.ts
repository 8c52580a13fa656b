import { describe, expect, it } from 'vitest';

import { libraryCommands } from './libraryCommands';
import { matchesAllWords, paletteRows, paletteRuns, type PaletteModel, type PaletteRow } from './paletteRows';
import { emptyLibraryCommands, inertActions } from './testing/commandFixtures';

const gifts = { id: 'col-1', name: 'Gifts', colorHex: '#38bdf8', createdAt: '', itemIds: new Set<string>() };
const commands = libraryCommands({ ...emptyLibraryCommands, collections: [gifts] }, inertActions);

const model = (displayName: string, tags: string[] = []): PaletteModel => ({ id: displayName, displayName, tags, category: 'Decor' });
const models = [
  model('Small shelf'),
  model('Bracket A', ['gift']),
  ...Array.from({ length: 10 }, (_, n) => model(`Print-in-place hinge ${n}`)),
  model('Bracket B', ['gift', 'desk']),
];

const labels = (rows: readonly PaletteRow[]) => rows.map((row) => (row.kind === 'command' ? row.command.label : row.model.displayName));

describe('matching words', () => {
  it.each<[string, string, boolean]>([
    ['Small shelf', 'shelf sm', true],
    ['Small shelf', 'SHELF', true],
    ['Small shelf', '  sm   all  ', true],
    ['Small shelf', 'shelves', false],
    ['Small shelf', 'small desk', false],
    ['Small shelf', '', true],
    ['Ünterlage', 'ünter', true],
  ])('%j with %j: %s', (text, query, matches) => {
    expect(matchesAllWords(text, query)).toBe(matches);
  });
});

describe('the rows of the palette', () => {
  it.each(['', '   '])('lists every command and no model for %j, the palette first', (query) => {
    const rows = paletteRows(commands, models, query);
    expect(rows.map((row) => (row.kind === 'command' ? row.command : null))).toEqual(commands);
    expect(rows[0]).toMatchObject({ command: { label: 'Command Palette', shortcut: 'Ctrl+K' } });
  });

  it('finds "print" in labels, groups (the whole Printing group) and category names, then at most 8 models under one heading', () => {
    const rows = paletteRows(commands, models, 'print');
    expect(labels(rows)).toEqual([
      'What Should I Print?',
      'Surprise Me',
      'Printers',
      'Filament',
      'Print Presets',
      'Filament Guide',
      'Print Report…',
      'Test Prints',
      ...Array.from({ length: 8 }, (_, n) => `Print-in-place hinge ${n}`),
    ]);
    expect(paletteRuns(rows).map((run) => [run.group, run.start, run.rows.length])).toEqual([
      ['What to print', 0, 2],
      ['Printing', 2, 4],
      ['Export', 6, 1],
      ['Go to', 7, 1],
      ['Models', 8, 8],
    ]);
  });

  it('matches models by name and tags, in the given order, after every matching command', () => {
    expect(labels(paletteRows(commands, models, 'shelf sm'))).toEqual(['Small shelf']);
    expect(labels(paletteRows(commands, models, 'gift'))).toEqual(['Gifts', 'Bracket A', 'Bracket B']);
    expect(labels(paletteRows(commands, models, 'desk bracket'))).toEqual(['Bracket B']);
    expect(labels(paletteRows(commands, models, 'cvbackup'))).toEqual(['Open a Backup from the Mac…', 'Make a Backup for the Mac…']);
    expect(paletteRows(commands, models, 'zeppelin')).toEqual([]);
  });

  it('starts a heading again where a group comes back', () => {
    const runs = paletteRuns(paletteRows(commands, models, 'e'));
    const groups = runs.map((run) => run.group);
    expect(groups.filter((group) => group === 'Actions').length).toBeGreaterThan(1);
    for (let index = 1; index < groups.length; index += 1) expect(groups[index]).not.toBe(groups[index - 1]);
    expect(runs.flatMap((run) => run.rows)).toEqual(paletteRows(commands, models, 'e'));
  });
});
