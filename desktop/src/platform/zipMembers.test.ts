import { describe, expect, it } from 'vitest';

import { zeroBomb, zipFixture, type FixtureMember } from './testing/zipFixture';
import { bytesSource, crc32, listZipMembers, ZIP_PIECE, ZipArchive, ZipReadError, type ZipSource } from './zipMembers';

const text = (value: string) => new TextEncoder().encode(value);
const GiB = 1024 ** 3;

/** A source that remembers every range read from it. */
function recorded(bytes: Uint8Array): ZipSource & { reads: [number, number][] } {
  const inner = bytesSource(bytes);
  const reads: [number, number][] = [];
  return { size: inner.size, reads, read: (offset, length) => (reads.push([offset, length]), inner.read(offset, length)) };
}

async function failure(work: Promise<unknown>): Promise<ZipReadError> {
  const error = await work.then(
    () => null,
    (thrown: unknown) => thrown,
  );
  expect(error).toBeInstanceOf(ZipReadError);
  return error as ZipReadError;
}

describe('zip members', () => {
  it('lists members in directory order and reads stored, deflated and ZIP64-described ones', async () => {
    const archive = zipFixture([
      { name: 'notes.txt', bytes: text('plain words'), deflate: false },
      { name: '3D/3dmodel.model', bytes: text('<model/>'.repeat(500)) },
      { name: 'big/part.bin', bytes: new Uint8Array(70_000).map((_, i) => i * 7), zip64: true },
    ]);
    const zip = await ZipArchive.open(bytesSource(archive));
    expect(zip.members.map((member) => member.name)).toEqual(['notes.txt', '3D/3dmodel.model', 'big/part.bin']);
    expect(new TextDecoder().decode(await zip.read(zip.find('notes.txt')!))).toBe('plain words');
    expect(new TextDecoder().decode(await zip.read(zip.find('3d/3DMODEL.model')!))).toBe('<model/>'.repeat(500));
    const big = await zip.read(zip.find('big/part.bin')!);
    expect(big.length).toBe(70_000);
    expect(big[69_999]).toBe((69_999 * 7) & 255);
  });

  it('checks the CRC-32 as the standard gives it', () => {
    expect(crc32(text('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
  });

  const damagedCases: [string, FixtureMember][] = [
    ['falls short of its declared size', { name: 'a.bin', bytes: new Uint8Array(1000), declaredSize: 1001 }],
    ['inflates past its declared size', { name: 'a.bin', bytes: new Uint8Array(1000), declaredSize: 999 }],
    ['fails its CRC-32', { name: 'a.bin', bytes: text('some bytes'), crc: 12345 }],
    ['is stored with a size unlike its data', { name: 'a.bin', bytes: text('some bytes'), deflate: false, declaredSize: 4 }],
    ['holds data that is not deflate', { name: 'a.bin', compressed: new Uint8Array([0xff, 0xff, 0xff, 0xff]), declaredSize: 10 }],
  ];
  it.each(damagedCases)('refuses a member that %s as damaged', async (_, member) => {
    const zip = await ZipArchive.open(bytesSource(zipFixture([member])));
    expect((await failure(zip.read(zip.members[0]!))).reason).toBe('damaged');
  });

  it('stops a member declaring 1 KiB that inflates to 256 MiB of zeros within one piece', async () => {
    const source = recorded(zipFixture([{ name: 'bomb.model', compressed: zeroBomb(), declaredSize: 1024 }]));
    const zip = await ZipArchive.open(source);
    const member = zip.members[0]!;
    expect(member.compressedSize).toBeGreaterThan(3 * ZIP_PIECE);
    source.reads.length = 0;
    expect((await failure(zip.read(member))).reason).toBe('damaged');
    const dataRead = source.reads.filter(([offset]) => offset > member.headerOffset + 30 - 1 && offset !== member.headerOffset);
    expect(dataRead).toEqual([[member.headerOffset + 30 + member.name.length, ZIP_PIECE]]);
  });

  it('charges declared sizes against the limit before inflating anything', async () => {
    const members: FixtureMember[] = [
      { name: 'thumb.png', bytes: new Uint8Array(10), declaredSize: 3 * GiB },
      { name: 'model', bytes: text('shape') },
      { name: 'huge.model', bytes: new Uint8Array(10), declaredSize: 600 * 1024 * 1024 },
    ];
    const source = recorded(zipFixture(members));
    const zip = await ZipArchive.open(source);
    expect(zip.members[0]!.size).toBe(3 * GiB);
    expect(new TextDecoder().decode(await zip.read(zip.find('model')!))).toBe('shape');
    source.reads.length = 0;
    expect((await failure(zip.read(zip.find('huge.model')!))).reason).toBe('too-large');
    expect((await failure(zip.read(zip.find('thumb.png')!))).reason).toBe('too-large');
    expect(source.reads).toEqual([]);
  });

  it('shares the limit between the reads of one archive', async () => {
    const zip = await ZipArchive.open(bytesSource(zipFixture([{ name: 'a', bytes: new Uint8Array(60) }, { name: 'b', bytes: new Uint8Array(60) }])), 100);
    await zip.read(zip.find('a')!);
    expect((await failure(zip.read(zip.find('b')!))).reason).toBe('too-large');
  });

  it.each([
    ['no end-of-directory record', (zip: Uint8Array) => zip.subarray(0, zip.length - 22)],
    ['a directory cut short', (zip: Uint8Array) => zip.subarray(0, zip.length - 30)],
    ['no bytes', () => new Uint8Array(0)],
  ])('refuses an archive with %s', async (_, cut) => {
    const archive = zipFixture([{ name: 'a.txt', bytes: text('hello') }]);
    expect((await failure(listZipMembers(bytesSource(cut(archive))))).reason).toBe('damaged');
  });
});
