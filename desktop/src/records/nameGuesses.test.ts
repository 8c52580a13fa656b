import { describe, expect, it } from 'vitest';

import { categoryFromFolders, cleanTags, cleanTitle, guessFromName, isGenericFolder, tagsFromFolderName, tagsFromFolders } from './nameGuesses';

describe('guessFromName', () => {
  it.each([
    ['benchy_0.2mm.stl', 'Test Prints', ['calibration', 'test']],
    ['Phone_Stand_Remix.3mf', 'Functional', ['desk', 'stand', 'ergonomics', 'holder', 'remix']],
    ['lumpy thing.stl', 'Uncategorized', []],
    ['Hooky.stl', 'Uncategorized', []],
    ['Potentiometer_knob.stl', 'Uncategorized', []],
    ['wall-hook.STL', 'Decor', ['organization', 'pegboard', 'wall']],
    ['raspberry-pi-4-case-wall-mount.stl', 'Electronics', ['electronics', 'enclosure', 'mount', 'wall']],
    ['Vase.3mf.stl', 'Decor', ['decor', 'home']],
  ])('%s gives %s', (name, category, tags) => {
    expect(guessFromName(name)).toEqual({ category, tags });
  });
});

describe('categoryFromFolders', () => {
  it.each([
    [['Downloads', 'Miniatures', 'Orc'], 'Miniatures'],
    [['Kitchen stuff', 'Benchy'], 'Test Prints'],
    [['Stuff', 'phone_stand'], 'Functional'],
    [['files', 'misc'], undefined],
    [[], undefined],
  ])('%j gives %s', (names, category) => {
    expect(categoryFromFolders(names)).toBe(category);
  });
});

describe('cleanTags', () => {
  it('normalises, drops empties and repeats and keeps at most 20 of at most 32 characters', () => {
    expect(cleanTags(['  #Desk  Organizer ', 'desk organizer', '###', '   ', 'x'.repeat(40)])).toEqual(['desk-organizer', 'x'.repeat(32)]);
    const many = Array.from({ length: 25 }, (_, i) => `tag${i}`);
    expect(cleanTags(many)).toEqual(many.slice(0, 20));
  });
});

describe('cleanTitle', () => {
  it.each([
    ['Cool_Vase_v2-1234567', 'Cool Vase V2'],
    ['gridfinity-bin-3x2_STLs', 'Gridfinity Bin 3x2'],
    ['ender-3-fan-duct', 'Ender 3 Fan Duct'],
    ['Benchy-Benchy', 'Benchy'],
    ['Cool Vase Cool Vase', 'Cool Vase'],
    ['a b a', 'a b a'],
    ['my-cool-vase-aka-twisty', 'My Cool Vase'],
    ['My Vase aka Twisty', 'My Vase'],
    ['iphone-magsafe-stand-for-the-desk_model_files', 'iPhone MagSafe Stand for the Desk'],
    ['usb-c_hub-PLA', 'USB C Hub PLA'],
    ['Cable%20Clip+Set', 'Cable Clip Set'],
    ['100%_broken', '100% Broken'],
    ['thing_files-stl', 'thing'],
  ])('%s gives %s', (name, title) => {
    expect(cleanTitle(name)).toBe(title);
  });
});

describe('folder tags', () => {
  it.each([
    ['v2', true],
    ['Rev 3', true],
    ['version 1.2', true],
    [' STL Files ', true],
    ['v2 final', false],
    ['Robot Arm', false],
  ])('%s is generic: %s', (name, generic) => {
    expect(isGenericFolder(name)).toBe(generic);
  });

  it('takes the main words and bracketed notes of one folder name', () => {
    expect(tagsFromFolderName('2023-05-01 Cool Model - by Someone [PLA]')).toEqual(['Cool Model', 'PLA']);
    expect(tagsFromFolderName('Clip (left [mirrored]) (open')).toEqual(['Clip', 'left mirrored', 'open']);
  });

  it.each([
    [['Vase Collection', 'files', 'Tall (Remix)'], ['vase-collection']],
    [['Designer', 'Robot Arm', 'Gripper (v2) [PLA]'], ['designer', 'gripper', 'v2', 'pla']],
    [['Designer', 'files', 'stl'], ['designer']],
    [['Solo_Thing-12345'], ['solo-thing']],
    [[], []],
  ])('%j gives %j', (names, tags) => {
    expect(tagsFromFolders(names)).toEqual(tags);
  });
});
