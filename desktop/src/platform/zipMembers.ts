// Reads chosen members of a ZIP archive and nothing else: the central directory first, every
// member's declared size charged against a limit before any byte is inflated, inflation in pieces
// of at most 64 KiB of compressed input, and each member held to its declared size and CRC-32.
// Works in the page and in workers, on bytes in memory or on a file that stays on disk.

import { Inflate } from 'fflate';

/** What the members read from one archive may declare together. */
export const ZIP_READ_LIMIT = 512 * 1024 * 1024;

/** The largest piece of compressed input handed to the inflater at once. */
export const ZIP_PIECE = 64 * 1024;

/**
 * `too-large`: the members asked for declare more than the limit (nothing was inflated);
 * `damaged`: the archive or a member is not what its directory says.
 */
export type ZipFailure = 'too-large' | 'damaged';

export class ZipReadError extends Error {
  constructor(
    readonly reason: ZipFailure,
    message: string,
  ) {
    super(message);
    this.name = 'ZipReadError';
  }
}

/** One entry of the central directory. */
export interface ZipMember {
  name: string;
  method: number;
  flags: number;
  /** The upper byte of "version made by": the system whose attributes the entry carries (3 is Unix). */
  madeBy: number;
  externalAttributes: number;
  crc32: number;
  compressedSize: number;
  /** The uncompressed size the directory declares. */
  size: number;
  headerOffset: number;
}

/** Random access to an archive's bytes. */
export interface ZipSource {
  readonly size: number;
  read(offset: number, length: number): Promise<Uint8Array>;
}

export function bytesSource(bytes: Uint8Array): ZipSource {
  return {
    size: bytes.length,
    read: async (offset, length) => bytes.subarray(offset, offset + length),
  };
}

export function blobSource(blob: Blob): ZipSource {
  return {
    size: blob.size,
    read: async (offset, length) => new Uint8Array(await blob.slice(offset, offset + length).arrayBuffer()),
  };
}

/** True when the bytes begin as a ZIP archive does ("PK"). */
export function looksLikeZip(bytes: Uint8Array): boolean {
  return bytes.length >= 2 && bytes[0] === 0x50 && bytes[1] === 0x4b;
}

function damaged(message: string): ZipReadError {
  return new ZipReadError('damaged', message);
}

const END_OF_DIRECTORY = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END_OF_DIRECTORY = 0x06064b50;
const DIRECTORY_ENTRY = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const SATURATED_32 = 0xffffffff;
const SATURATED_16 = 0xffff;

async function readBytes(source: ZipSource, offset: number, length: number): Promise<Uint8Array> {
  if (offset < 0 || length < 0 || offset + length > source.size) throw damaged('the archive ends before its directory says');
  const bytes = await source.read(offset, length);
  if (bytes.length !== length) throw damaged('the archive could not be read whole');
  return bytes;
}

async function readExactly(source: ZipSource, offset: number, length: number): Promise<DataView> {
  const bytes = await readBytes(source, offset, length);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function uint64(view: DataView, at: number): number {
  return view.getUint32(at, true) + view.getUint32(at + 4, true) * 2 ** 32;
}

interface DirectoryPlace {
  entries: number;
  offset: number;
  size: number;
}

async function findDirectory(source: ZipSource): Promise<DirectoryPlace> {
  const tailLength = Math.min(source.size, 22 + SATURATED_16);
  const tailStart = source.size - tailLength;
  const tail = await readExactly(source, tailStart, tailLength);
  for (let at = tailLength - 22; at >= 0; at -= 1) {
    if (tail.getUint32(at, true) !== END_OF_DIRECTORY) continue;
    if (at + 22 + tail.getUint16(at + 20, true) > tailLength) continue;
    const place = { entries: tail.getUint16(at + 10, true), size: tail.getUint32(at + 12, true), offset: tail.getUint32(at + 16, true) };
    const zip64 = place.entries === SATURATED_16 || place.size === SATURATED_32 || place.offset === SATURATED_32;
    return zip64 ? findZip64Directory(source, tailStart + at) : place;
  }
  throw damaged('the archive has no end-of-directory record');
}

async function findZip64Directory(source: ZipSource, endOffset: number): Promise<DirectoryPlace> {
  const locator = await readExactly(source, endOffset - 20, 20);
  if (locator.getUint32(0, true) !== ZIP64_LOCATOR) throw damaged('the archive lacks its ZIP64 locator');
  const end = await readExactly(source, uint64(locator, 8), 56);
  if (end.getUint32(0, true) !== ZIP64_END_OF_DIRECTORY) throw damaged('the archive lacks its ZIP64 directory record');
  return { entries: uint64(end, 32), size: uint64(end, 40), offset: uint64(end, 48) };
}

/** Sizes and offset that a directory entry saturates are in its ZIP64 extra field, in this order. */
function applyZip64Extra(member: ZipMember, extra: DataView): void {
  for (let at = 0; at + 4 <= extra.byteLength; ) {
    const id = extra.getUint16(at, true);
    const length = extra.getUint16(at + 2, true);
    if (id === 0x0001) {
      let field = at + 4;
      const next = (): number => {
        if (field + 8 > at + 4 + length || field + 8 > extra.byteLength) throw damaged('a ZIP64 extra field is cut short');
        const value = uint64(extra, field);
        field += 8;
        return value;
      };
      if (member.size === SATURATED_32) member.size = next();
      if (member.compressedSize === SATURATED_32) member.compressedSize = next();
      if (member.headerOffset === SATURATED_32) member.headerOffset = next();
      return;
    }
    at += 4 + length;
  }
}

/** The archive's members in central-directory order. */
export async function listZipMembers(source: ZipSource): Promise<ZipMember[]> {
  const place = await findDirectory(source);
  const directory = await readExactly(source, place.offset, place.size);
  const members: ZipMember[] = [];
  let at = 0;
  for (let index = 0; index < place.entries; index += 1) {
    if (at + 46 > directory.byteLength || directory.getUint32(at, true) !== DIRECTORY_ENTRY) {
      throw damaged('the archive directory is damaged');
    }
    const nameLength = directory.getUint16(at + 28, true);
    const extraLength = directory.getUint16(at + 30, true);
    const commentLength = directory.getUint16(at + 32, true);
    const end = at + 46 + nameLength + extraLength + commentLength;
    if (end > directory.byteLength) throw damaged('the archive directory is cut short');
    const nameStart = directory.byteOffset + at + 46;
    const flags = directory.getUint16(at + 8, true);
    const member: ZipMember = {
      name: storedName(new Uint8Array(directory.buffer, nameStart, nameLength), flags),
      flags,
      madeBy: directory.getUint8(at + 5),
      externalAttributes: directory.getUint32(at + 38, true),
      method: directory.getUint16(at + 10, true),
      crc32: directory.getUint32(at + 16, true),
      compressedSize: directory.getUint32(at + 20, true),
      size: directory.getUint32(at + 24, true),
      headerOffset: directory.getUint32(at + 42, true),
    };
    applyZip64Extra(member, new DataView(directory.buffer, nameStart + nameLength, extraLength));
    members.push(member);
    at = end;
  }
  return members;
}

const UTF8_NAME_FLAG = 0x0800;
const UNIX = 3;
const UNIX_FILE_TYPE = 0o170000;
const UNIX_SYMBOLIC_LINK = 0o120000;

/** The upper half of code page 437, the old DOS names' encoding. */
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

/** A stored name as UTF-8 when it is flagged so or is valid UTF-8, else decoded from code page 437. */
function storedName(bytes: Uint8Array, flags: number): string {
  if (flags & UTF8_NAME_FLAG) return new TextDecoder().decode(bytes);
  try {
    return strictUtf8.decode(bytes);
  } catch {
    return Array.from(bytes, (byte) => (byte < 0x80 ? String.fromCharCode(byte) : CP437_HIGH[byte - 0x80]!)).join('');
  }
}

/** Whether a Unix archiver stored the entry as a symbolic link. */
export function isSymbolicLink(member: Pick<ZipMember, 'madeBy' | 'externalAttributes'>): boolean {
  return member.madeBy === UNIX && ((member.externalAttributes >>> 16) & UNIX_FILE_TYPE) === UNIX_SYMBOLIC_LINK;
}

export function isEncrypted(member: Pick<ZipMember, 'flags'>): boolean {
  return (member.flags & 1) !== 0;
}

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) crc = crcTable[(crc ^ bytes[i]!) & 0xff]! ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

async function memberDataStart(source: ZipSource, member: ZipMember): Promise<number> {
  const header = await readExactly(source, member.headerOffset, 30);
  if (header.getUint32(0, true) !== LOCAL_HEADER) throw damaged(`${member.name} has no local header`);
  const start = member.headerOffset + 30 + header.getUint16(26, true) + header.getUint16(28, true);
  if (start + member.compressedSize > source.size) throw damaged(`${member.name} ends past the archive`);
  return start;
}

/** Inflates one member into a buffer of exactly its declared size; stops at the first piece that overflows it. */
async function inflateMember(source: ZipSource, member: ZipMember, start: number): Promise<Uint8Array> {
  const output = new Uint8Array(member.size);
  let filled = 0;
  const inflater = new Inflate((chunk) => {
    if (filled + chunk.length > output.length) throw damaged(`${member.name} inflates past its declared size`);
    output.set(chunk, filled);
    filled += chunk.length;
  });
  try {
    let done = 0;
    do {
      const length = Math.min(ZIP_PIECE, member.compressedSize - done);
      const piece = await readBytes(source, start + done, length);
      done += length;
      inflater.push(piece, done === member.compressedSize);
    } while (done < member.compressedSize);
  } catch (error) {
    throw error instanceof ZipReadError ? error : damaged(`${member.name} could not be inflated`);
  }
  if (filled !== output.length) throw damaged(`${member.name} inflates short of its declared size`);
  return output;
}

/** One member's bytes, checked against its declared size and CRC-32. */
export async function readZipMember(source: ZipSource, member: ZipMember): Promise<Uint8Array> {
  if (isEncrypted(member)) throw damaged(`${member.name} is encrypted`);
  const start = await memberDataStart(source, member);
  let bytes: Uint8Array;
  if (member.method === 0) {
    if (member.compressedSize !== member.size) throw damaged(`${member.name} is stored with two sizes`);
    bytes = (await readBytes(source, start, member.size)).slice();
  } else if (member.method === 8) {
    bytes = await inflateMember(source, member, start);
  } else {
    throw damaged(`${member.name} is packed in a way that cannot be read`);
  }
  if (crc32(bytes) !== member.crc32) throw damaged(`${member.name} fails its CRC-32 check`);
  return bytes;
}

/**
 * An opened archive whose reads share one limit: each member read declares its size first, and
 * the reads that would take the total past the limit fail before anything is inflated.
 */
export class ZipArchive {
  private declared = 0;

  private constructor(
    private readonly source: ZipSource,
    readonly members: ZipMember[],
    private readonly limit: number,
  ) {}

  static async open(source: ZipSource, limit = ZIP_READ_LIMIT): Promise<ZipArchive> {
    return new ZipArchive(source, await listZipMembers(source), limit);
  }

  /** The member of exactly that name, else the first whose name matches in any letter case. */
  find(name: string): ZipMember | undefined {
    const lower = name.toLowerCase();
    return this.members.find((member) => member.name === name) ?? this.members.find((member) => member.name.toLowerCase() === lower);
  }

  async read(member: ZipMember): Promise<Uint8Array> {
    if (this.declared + member.size > this.limit) {
      throw new ZipReadError('too-large', `${member.name} would take the archive past ${this.limit} bytes`);
    }
    this.declared += member.size;
    return readZipMember(this.source, member);
  }
}
