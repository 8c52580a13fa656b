import { describe, expect, it } from 'vitest';

import { checkLibraryPath, conflictedCopyPath, fileExtension, MemoryFiles, sha256Hex } from './files';

const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

describe('the page path rule', () => {
  it.each([
    ['items/abc.json'],
    ['a'.repeat(200)],
    ['printing/preset/ps-1.json'],
    ['blobs/\u00e9t\u00e9.stl'],
    ['a/\u0085b'],
  ])('lets %s pass', (path) => {
    expect(() => checkLibraryPath(path)).not.toThrow();
  });

  it.each([
    [''],
    ['a'.repeat(201)],
    ['\u{1F600}'.repeat(101)],
    ['a/b.'],
    ['a/ b'],
    ['a/b\u3000'],
    ['a/..'],
    ['./a'],
    ['a//b'],
    ['/a'],
    ['a/'],
    ['a\\b'],
    ['a:b'],
    ['a*b'],
    ['a?b'],
    ['a"b'],
    ['a<b'],
    ['a>b'],
    ['a|b'],
    ['a\u001fb'],
  ])('refuses %j', (path) => {
    expect(() => checkLibraryPath(path)).toThrow(`not a path inside the library: ${path}`);
  });
});

describe('file names and digests', () => {
  it.each([
    ['Model.STL', 'stl'],
    ['archive.tar.gz', 'gz'],
    ['.hidden', ''],
    ['README', ''],
    ['a.', ''],
  ])('the extension of %s is %j', (name, extension) => {
    expect(fileExtension(name)).toBe(extension);
  });

  it('hashes bytes as lower-case hexadecimal', async () => {
    expect(await sha256Hex(new TextEncoder().encode('abc'))).toBe(ABC_SHA256);
  });
});

describe('files in memory', () => {
  it('lists files and folders directly inside a folder, and reads only the json files', async () => {
    const files = new MemoryFiles();
    await files.writeText('items/b.json', '{}');
    await files.writeText('items/x/c.json', '{}');
    await files.writeText('items/a.json', 'A');
    await files.writeText('items/note.txt', 'hi');
    await files.writeText('itemsish/d.json', '{}');
    expect(await files.list('items')).toEqual([
      { name: 'a.json', isDirectory: false, size: 1, modifiedMs: 3 },
      { name: 'b.json', isDirectory: false, size: 2, modifiedMs: 1 },
      { name: 'note.txt', isDirectory: false, size: 2, modifiedMs: 4 },
      { name: 'x', isDirectory: true, size: 0, modifiedMs: 0 },
    ]);
    expect(await files.readTexts('items')).toEqual([
      { name: 'a.json', text: 'A' },
      { name: 'b.json', text: '{}' },
    ]);
    expect(await files.list('nothing')).toEqual([]);
  });

  it('answers null for absent files, removes quietly and reads bad UTF-8 with replacement', async () => {
    const files = new MemoryFiles();
    expect(await files.readText('a.json')).toBeNull();
    expect(await files.readBytes('blobs/x.stl')).toBeNull();
    await files.remove('a.json');
    await files.writeBytes('blobs/x.stl', new Uint8Array([0x61, 0xff]));
    expect(await files.readText('blobs/x.stl')).toBe('a\ufffd');
    await files.remove('blobs/x.stl');
    expect(await files.readBytes('blobs/x.stl')).toBeNull();
  });

  it('creates a file only while its name is free', async () => {
    const files = new MemoryFiles();
    expect(await files.createText('changes/dev1/00000001.json', 'first')).toBe(true);
    expect(await files.createText('changes/dev1/00000001.json', 'second')).toBe(false);
    expect(await files.readText('changes/dev1/00000001.json')).toBe('first');
    await expect(files.createText('a/./b', 'x')).rejects.toThrow('not a path inside the library: a/./b');
  });

  const THEIRS = 'the copy a drive put there';
  it.each<[string, string | undefined, string | null | undefined, string | null]>([
    ['the file read', 'read', 'read', null],
    ['no file, none read', undefined, null, null],
    ['no file, one read', undefined, 'read', null],
    ['another file than the one read', THEIRS, 'read', THEIRS],
    ['a file where none was read', THEIRS, null, THEIRS],
    ['any file, nothing said of what was read', THEIRS, undefined, null],
  ])('puts a write over %s in place and keeps what it displaced unexpectedly', async (_case, there, replaces, kept) => {
    for (const write of ['writeText', 'writeTexts'] as const) {
      const files = new MemoryFiles();
      await files.writeText('items/abc (conflicted copy).json', 'an older copy');
      if (there !== undefined) await files.writeText('items/abc.json', there);
      if (write === 'writeText') await files.writeText('items/abc.json', 'mine', replaces);
      else await files.writeTexts([{ path: 'items/abc.json', text: 'mine', replaces }]);
      expect(await files.readText('items/abc.json'), write).toBe('mine');
      expect(await files.readText('items/abc (conflicted copy 2).json'), write).toBe(kept);
    }
  });

  it.each([
    ['items/abc.json', 1, 'items/abc (conflicted copy).json'],
    ['items/abc.json', 3, 'items/abc (conflicted copy 3).json'],
    ['a.b/c', 1, 'a.b/c (conflicted copy)'],
    ['items/.json', 2, 'items/.json (conflicted copy 2)'],
  ])('keeps a displaced %s as copy %i under %s', (path, number, copy) => {
    expect(conflictedCopyPath(path, number)).toBe(copy);
  });

  it('checks the path before each operation', async () => {
    const files = new MemoryFiles();
    await expect(files.writeText('a/../b', 'x')).rejects.toThrow('not a path inside the library: a/../b');
    await expect(files.writeTexts([{ path: 'a.json', text: 'x' }, { path: 'a/', text: 'y' }])).rejects.toThrow(
      'not a path inside the library: a/',
    );
    await expect(files.list('')).rejects.toThrow('not a path inside the library: ');
    expect(files.files.size).toBe(0);
  });
});
