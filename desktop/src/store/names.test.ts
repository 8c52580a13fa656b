import { describe, expect, it } from 'vitest';

import { cleanFolderPath } from './folderPath';
import { isModelName } from './modelNames';
import { isPackName } from './packNames';

describe('the folder-path rule', () => {
  it.each([
    ['Prints/Box', 'Prints/Box'],
    ['  Prints / Box  ', 'Prints/Box'],
    ['a//b/', 'a/b'],
    ['./../.', null],
    ['', null],
    ['Pri\u0000nts/\u0085Box\u007f', 'Prints/Box'],
    ['x/ .. /y', 'x/y'],
    ['a/\u0001./b', 'a/b'],
    ['\u{1f600}'.repeat(170), '\u{1f600}'.repeat(160)],
    [Array.from({ length: 40 }, (_, i) => `p${i}`).join('/'), Array.from({ length: 32 }, (_, i) => `p${i}`).join('/')],
  ])('cleans %j to %j', (path, cleaned) => {
    expect(cleanFolderPath(path)).toBe(cleaned);
  });
});

describe('file kinds by name', () => {
  it.each([
    ['part.STL', true, false],
    ['part.gcode.3mf', true, false],
    ['.stl', false, false],
    ['notes.txt', false, false],
    ['Kit.ZIP', false, true],
    ['kit.7z', false, true],
    ['kit.rar', false, true],
    ['zip', false, false],
    ['kit.zipx', false, false],
  ])('%s: model %s, pack %s', (name, model, pack) => {
    expect(isModelName(name)).toBe(model);
    expect(isPackName(name)).toBe(pack);
  });
});
