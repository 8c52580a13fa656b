import { zipSync } from 'fflate';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { BrowserAdapter } from './BrowserAdapter';
import { zipFixture, type FixtureMember } from './testing/zipFixture';
import type { BlobLibrary, BlobRecord } from './types';

let adapter: BrowserAdapter;
let downloads: { name: string; blob: Blob }[];

beforeEach(() => {
  adapter = new BrowserAdapter();
  downloads = [];
  const blobs = new Map<string, Blob>();
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const address = `blob:test/${blobs.size}`;
    blobs.set(address, blob as Blob);
    return address;
  });
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, blob: blobs.get(this.href) as Blob });
  });
});
afterEach(() => vi.restoreAllMocks());

function memoryLibrary(blobs: Record<string, Uint8Array> = {}) {
  const added: { bytes: Uint8Array; name: string }[] = [];
  const library: BlobLibrary = {
    noteBlob: () => {},
    addBlob: async (bytes, name): Promise<BlobRecord> => {
      added.push({ bytes, name });
      return { sha256: 'ab', ext: 'stl', size: bytes.length, originalName: name, added: true };
    },
    readBlob: async (sha256, ext) => blobs[`${sha256}.${ext}`] ?? null,
  };
  return { library, added };
}

function backupFile(members: Record<string, string>): File {
  const entries = Object.fromEntries(Object.entries(members).map(([name, text]) => [name, new TextEncoder().encode(text)]));
  return new File([zipSync(entries) as Uint8Array<ArrayBuffer>], 'b.cvbackup');
}

describe('the library of a browser tab', () => {
  it('has no location until chosen, then the same one every time', async () => {
    expect(await adapter.info()).toMatchObject({ location: null, missingFolder: null, offer: null });
    const first = await adapter.chooseFolder();
    const second = await adapter.chooseFolder();
    expect(first.location?.label).toBe('This browser tab (nothing is saved)');
    expect(second.location?.fs).toBe(first.location?.fs);
    expect((await adapter.info()).location?.label).toBe('This browser tab (nothing is saved)');
    expect(first.deviceId).toMatch(/^web[0-9a-z]{8}$/);
  });

  it('turns every pack into a problem and passes the rest on', async () => {
    const files = ['a.stl', 'kit.ZIP', 'b.obj'].map((name) => ({ name, file: new File([], name) }));
    const expanded = await adapter.expandArchives(files);
    expect(expanded.sources.map((file) => file.name)).toEqual(['a.stl', 'b.obj']);
    expect(expanded.problems).toEqual([
      { name: 'kit.ZIP', reason: 'ZIP, 7z and RAR packs open in the desktop app, not in a browser tab' },
    ]);
    expect(expanded.packs).toBe(0);
  });
});

describe('backups', () => {
  it('lists the model members in archive order and imports one under its own name', async () => {
    const file = backupFile({
      'manifest.json': '{"version":2}',
      'stls/a.stl': 'solid a',
      'notes.txt': 'x',
      'sidecars/b.3mf': 'pk',
      'other/c.stl': 'solid c',
    });
    const opened = await adapter.openBackup({ name: 'b.cvbackup', file });
    expect(opened).toEqual({
      manifest: '{"version":2}',
      files: [
        { index: 1, name: 'stls/a.stl' },
        { index: 3, name: 'sidecars/b.3mf' },
      ],
    });
    const { library, added } = memoryLibrary();
    await adapter.importBackupFile(library, { name: 'b.cvbackup', file }, { index: 1, name: 'stls/a.stl' });
    expect(added[0]?.name).toBe('a.stl');
    expect(new TextDecoder().decode(added[0]?.bytes)).toBe('solid a');
    await expect(
      adapter.importBackupFile(library, { name: 'b.cvbackup', file }, { index: 9, name: 'stls/gone.stl' }),
    ).rejects.toThrow('This file is missing from the backup.');
  });

  it.each([
    [backupFile({ 'stls/a.stl': 'solid a' }), 'This file is not a Corvantile backup: it has no manifest.json.'],
    [new File(['not a zip'], 'b.cvbackup'), 'This backup could not be read. It may be damaged or still downloading.'],
  ])('refuses a file that is no backup', async (file, sentence) => {
    await expect(adapter.openBackup({ name: 'b.cvbackup', file })).rejects.toThrow(sentence);
  });

  it('counts absent models as missing and leaves absent sliced files out', async () => {
    const { library } = memoryLibrary({ 'cd.gcode': new Uint8Array([7]) });
    const item = (id: string) => ({ id, sha256: id, ext: 'stl', displayName: id, linkID: null, linkPath: null });
    const saved = await adapter.saveBackup(
      library,
      '{}',
      [
        { kind: 'model', name: 'stls/a.stl', item: item('a') },
        { kind: 'model', name: 'stls/b.stl', item: item('b') },
        { kind: 'sliced', name: 'sliced/cd.gcode', sha256: 'cd', ext: 'gcode' },
        { kind: 'sliced', name: 'sliced/ef.gcode', sha256: 'ef', ext: 'gcode' },
      ],
      'corvantile-backup.cvbackup',
      async (model) => (model.id === 'a' ? new Uint8Array([1]) : null),
    );
    expect(saved).toEqual({ fileName: 'corvantile-backup.cvbackup', models: 1, missing: 1 });
    const written = await adapter.openBackup({ name: 'x', file: new File([downloads[0]!.blob], 'x') });
    expect(written.files).toEqual([{ index: 1, name: 'stls/a.stl' }]);
  });
});

describe('backups read as the desktop reads them', () => {
  const text = (value: string) => new TextEncoder().encode(value);
  const fixture = (members: FixtureMember[]) => new File([zipFixture(members) as Uint8Array<ArrayBuffer>], 'b.cvbackup');
  const manifest: FixtureMember = { name: 'manifest.json', bytes: text('{"version":2}') };
  const unreadable = "The backup's list of models could not be read.";

  it('lists only model files under their folders, never links or encrypted members, and decodes old names', async () => {
    const file = fixture([
      { name: 'stls\\a.stl', bytes: text('a') },
      { name: 'stls/link.stl', bytes: text('a.stl'), unixMode: 0o120777 },
      { name: 'stls/secret.stl', bytes: text('s'), encrypted: true },
      { name: 'stls/.hidden.stl', bytes: text('h') },
      { name: 'sidecars/__MACOSX/a.gcode', bytes: text('g') },
      { name: 'STLS/b.stl', bytes: text('b') },
      { name: '', rawName: Uint8Array.of(0x73, 0x74, 0x6c, 0x73, 0x2f, 0x8e, 0x2e, 0x73, 0x74, 0x6c), bytes: text('c') },
      manifest,
    ]);
    expect((await adapter.openBackup({ name: 'b.cvbackup', file })).files).toEqual([
      { index: 0, name: 'stls/a.stl' },
      { index: 6, name: 'stls/Ä.stl' },
    ]);
  });

  it.each<[string, FixtureMember[], string]>([
    ['a manifest that inflates past its declared size', [{ ...manifest, declaredSize: 3 }], unreadable],
    ['a manifest that inflates short of it', [{ ...manifest, declaredSize: 40 }], unreadable],
    ['a manifest that fails its CRC-32', [{ ...manifest, crc: 0xdeadbeef }], unreadable],
    ['a manifest that is not UTF-8', [{ name: 'manifest.json', bytes: Uint8Array.of(0x7b, 0xff, 0x7d) }], unreadable],
    ['a manifest over 256 MiB, refused unread', [{ ...manifest, declaredSize: 268_435_457 }], "The backup's list of models is larger than Corvantile reads."],
  ])('refuses %s', async (_, members, sentence) => {
    await expect(adapter.openBackup({ name: 'b.cvbackup', file: fixture(members) })).rejects.toThrow(sentence);
  });

  // Two archives of 100,000 entries each take a few seconds to make, more on a busy machine.
  it('opens at most 100,000 entries', { timeout: 60_000 }, async () => {
    const filler: FixtureMember = { name: 'n.txt', deflate: false };
    const many = (count: number) => fixture([manifest, ...Array.from({ length: count - 1 }, () => filler)]);
    expect((await adapter.openBackup({ name: 'b.cvbackup', file: many(100_000) })).manifest).toBe('{"version":2}');
    await expect(adapter.openBackup({ name: 'b.cvbackup', file: many(100_001) })).rejects.toThrow(
      'This backup holds more files than Corvantile opens at once.',
    );
  });

  it('inflates a member only on import, and refuses one that is not what the directory says', async () => {
    const file = fixture([manifest, { name: 'stls/a.stl', bytes: text('solid a'), crc: 1 }, { name: 'stls/b.stl', bytes: text('solid b'), declaredSize: 2 }]);
    const { files } = await adapter.openBackup({ name: 'b.cvbackup', file });
    const { library, added } = memoryLibrary();
    for (const listed of files) {
      await expect(adapter.importBackupFile(library, { name: 'b.cvbackup', file }, listed)).rejects.toThrow(
        /^This file inside the ZIP could not be unpacked \(.+\)\. The ZIP may be damaged or still downloading\.$/,
      );
    }
    await expect(adapter.importBackupFile(library, { name: 'b.cvbackup', file }, { index: 0, name: 'manifest.json' })).rejects.toThrow(
      'This file is missing from the backup.',
    );
    expect(added).toEqual([]);
  });
});

describe('downloads', () => {
  it.each([
    ['saveCsv', 'stats', 'stats.csv'],
    ['saveCsv', 'stats.CSV', 'stats.CSV.csv'],
    ['saveImage', 'poster.PNG', 'poster.PNG'],
    ['saveImage', 'poster', 'poster.png'],
  ] as const)('%s(%j) downloads %j', async (operation, name, fileName) => {
    const answer =
      operation === 'saveCsv' ? await adapter.saveCsv('a,b', name) : await adapter.saveImage(new Uint8Array(), name);
    expect(answer).toBe(fileName);
    expect(downloads[0]?.name).toBe(fileName);
  });

  it('starts a CSV with the byte-order mark', async () => {
    await adapter.saveCsv('a,b', 'x');
    expect(new Uint8Array(await downloads[0]!.blob.arrayBuffer()).slice(0, 3)).toEqual(
      new Uint8Array([0xef, 0xbb, 0xbf]),
    );
  });

  it('names a copy after the model, made safe, or "model"', async () => {
    const { library } = memoryLibrary({ 'ab.stl': new Uint8Array([1]) });
    const item = { id: 'i', sha256: 'ab', ext: 'stl', linkID: null, linkPath: null };
    expect(await adapter.saveCopy(library, { ...item, displayName: '<*?>' })).toBe('model.stl');
    expect(await adapter.saveCopy(library, { ...item, displayName: 'Arm: left/right' })).toBe('Arm  left right.stl');
    await expect(adapter.saveCopy(library, { ...item, sha256: 'zz', displayName: 'x' })).rejects.toThrow(
      "This model's file is not in the library.",
    );
  });
});

describe('refusals and drops', () => {
  it('refuses what needs the desktop program with its sentence', async () => {
    await expect(adapter.saveZip()).rejects.toThrow('Saving a ZIP works in the desktop app, not in a browser tab.');
    await expect(adapter.reveal()).rejects.toThrow('A browser tab cannot open the file manager.');
    await expect(adapter.links.scan('ln-1')).rejects.toThrow('This linked folder has not been located on this computer.');
    await expect(adapter.links.movePlace('ln-1', 'ln-2')).rejects.toThrow('No folder is waiting for that link.');
    await expect(adapter.importModel(memoryLibrary().library, { name: 'a', source: 'file-1' })).rejects.toThrow(
      'expected a browser file',
    );
  });

  it('hovers only for dragged files and hands dropped files over', () => {
    const hover = vi.fn();
    const drop = vi.fn();
    const release = adapter.onDrop({ hover, drop });
    const dragged = (type: string, types: string[], files: File[] = []) => {
      const event = new Event(type, { cancelable: true }) as DragEvent;
      Object.defineProperty(event, 'dataTransfer', { value: { types, files } });
      Object.defineProperty(event, 'relatedTarget', { value: null });
      window.dispatchEvent(event);
      return event;
    };
    dragged('dragover', ['text/plain']);
    expect(hover).not.toHaveBeenCalled();
    expect(dragged('dragover', ['Files']).defaultPrevented).toBe(true);
    const file = new File(['x'], 'a.stl');
    dragged('drop', ['Files'], [file]);
    expect(hover.mock.calls).toEqual([[true], [false]]);
    expect(drop).toHaveBeenCalledWith([{ name: 'a.stl', file }]);
    release();
    dragged('drop', ['Files'], [file]);
    expect(drop).toHaveBeenCalledTimes(1);
  });
});
