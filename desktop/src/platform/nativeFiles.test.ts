import { afterEach, describe, expect, it, vi } from 'vitest';

import { NativeFiles } from './nativeFiles';

/** The SHA-256 of "abc", which the commands carry as the text a write read. */
const ABC_SHA256 = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';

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
    expect(await files.readHeld('blobs/a.stl')).toBeNull();
    expect(await files.createText('taken.json', 'x')).toBe(false);
    await expect(files.createText('a.json', 'x')).rejects.toBe('The disk is full.');
    await expect(files.readBytes('blobs/b.stl')).rejects.toBe('The disk is full.');
    await expect(files.readHeld('blobs/b.stl')).rejects.toBe('The disk is full.');
    await expect(files.writeText('a.json', 'x')).rejects.toBe('The disk is full.');
  });

  it.each([
    ['the address the bytes wait at', { address: 'http://127.0.0.1:4000/ticket' }],
    ['the bytes themselves, where the program holds none', new Uint8Array([1, 2])],
  ])('reads a file for a worker as %s, asking the shell for an address', async (_, answer) => {
    const invoke = fakeShell(() => answer);
    expect(await new NativeFiles().readHeld('blobs/a.stl')).toEqual(answer);
    expect(invoke.mock.calls).toEqual([['library_read_bytes', { path: 'blobs/a.stl' }, undefined, { address: true }]]);
  });

  it('refuses bad paths before any command is called', async () => {
    const invoke = fakeShell(() => null);
    const files = new NativeFiles();
    await expect(files.writeBytes('blobs/\u00e9.stl', new Uint8Array())).rejects.toThrow(
      'not a binary file path: blobs/\u00e9.stl',
    );
    await expect(files.readText('a/b.')).rejects.toThrow('not a path inside the library: a/b.');
    await expect(files.readHeld('blobs/../a.stl')).rejects.toThrow('not a path inside the library: blobs/../a.stl');
    await expect(files.writeTexts([{ path: 'items/a.json', text: 'a' }, { path: 'items/..', text: 'b' }])).rejects.toThrow(
      'not a path inside the library: items/..',
    );
    expect(invoke).not.toHaveBeenCalled();
    await files.writeText('blobs/\u00e9.stl', 'x');
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
