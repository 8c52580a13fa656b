import { afterEach, describe, expect, it, vi } from 'vitest';

import { checkLibraryPath, conflictedCopyPath, fileExtension, MemoryFiles, NativeFiles, sha256Hex } from './files';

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

describe('files through the native commands', () => {
  afterEach(() => {
    delete window.__CORVANTILE_INTERNALS__;
  });

  function fakeShell(answer: (name: string, payload: unknown) => unknown) {
    const invoke = vi.fn(async (name: string, payload: unknown) => answer(name, payload));
    window.__CORVANTILE_INTERNALS__ = { invoke, listen: vi.fn(), occtBase: '' };
    return invoke;
  }

  it('calls each command with its arguments', async () => {
    const pack = new TextEncoder().encode('[["a.json",4],["😀.json",7],["c.json",0]]\n{"a"}é 😀 x');
    const invoke = fakeShell((name) => (name === 'library_read_bytes' ? new Uint8Array([1, 2]) : name === 'library_text_pack' ? pack : null));
    const files = new NativeFiles();
    await files.readText('a.json');
    await files.writeText('a.json', 'x');
    await files.writeTexts([{ path: 'items/a.json', text: 'a' }, { path: 'items/b.json', text: 'b' }]);
    await files.writeText('a.json', 'y', 'abc');
    await files.writeTexts([
      { path: 'items/a.json', text: 'a', replaces: null },
      { path: 'items/b.json', text: 'b', replaces: 'abc' },
      { path: 'items/c.json', text: 'c' },
    ]);
    expect(await files.createText('b.json', 'y')).toBe(true);
    await files.list('items');
    expect(await files.readTexts('items')).toEqual([
      { name: 'a.json', text: '{"a"' },
      { name: '😀.json', text: '}é 😀 x' },
      { name: 'c.json', text: '' },
    ]);
    await files.remove('a.json');
    expect(await files.readBytes('blobs/a.stl')).toEqual(new Uint8Array([1, 2]));
    const bytes = new Uint8Array([3]);
    await files.writeBytes('blobs/a.stl', bytes);
    expect(invoke.mock.calls).toEqual([
      ['library_read_text', { path: 'a.json' }, undefined],
      ['library_write_text', { path: 'a.json', text: 'x' }, undefined],
      ['library_write_texts', { files: [{ path: 'items/a.json', text: 'a' }, { path: 'items/b.json', text: 'b' }] }, undefined],
      ['library_write_text', { path: 'a.json', text: 'y', expect: ABC_SHA256 }, undefined],
      [
        'library_write_texts',
        {
          files: [
            { path: 'items/a.json', text: 'a', expect: null },
            { path: 'items/b.json', text: 'b', expect: ABC_SHA256 },
            { path: 'items/c.json', text: 'c' },
          ],
        },
        undefined,
      ],
      ['library_write_text', { path: 'b.json', text: 'y', exclusive: true }, undefined],
      ['library_list', { dir: 'items' }, undefined],
      ['library_text_pack', { dir: 'items' }, undefined],
      ['library_remove', { path: 'a.json' }, undefined],
      ['library_read_bytes', { path: 'blobs/a.stl' }, undefined],
      ['library_write_bytes', bytes, { 'x-path': 'blobs/a.stl' }],
    ]);
  });

  it('turns "missing" into null and passes every other error text on unchanged', async () => {
    fakeShell((_name, payload) => {
      const { path } = payload as { path: string };
      throw path === 'blobs/a.stl' ? 'missing' : path === 'taken.json' ? 'exists' : 'The disk is full.';
    });
    const files = new NativeFiles();
    expect(await files.readBytes('blobs/a.stl')).toBeNull();
    expect(await files.createText('taken.json', 'x')).toBe(false);
    await expect(files.createText('a.json', 'x')).rejects.toBe('The disk is full.');
    await expect(files.readBytes('blobs/b.stl')).rejects.toBe('The disk is full.');
    await expect(files.writeText('a.json', 'x')).rejects.toBe('The disk is full.');
  });

  it('refuses bad paths before any command is called', async () => {
    const invoke = fakeShell(() => null);
    const files = new NativeFiles();
    await expect(files.writeBytes('blobs/\u00e9.stl', new Uint8Array())).rejects.toThrow(
      'not a binary file path: blobs/\u00e9.stl',
    );
    await expect(files.readText('a/b.')).rejects.toThrow('not a path inside the library: a/b.');
    await expect(files.writeTexts([{ path: 'items/a.json', text: 'a' }, { path: 'items/..', text: 'b' }])).rejects.toThrow(
      'not a path inside the library: items/..',
    );
    expect(invoke).not.toHaveBeenCalled();
    await files.writeText('blobs/\u00e9.stl', 'x');
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
