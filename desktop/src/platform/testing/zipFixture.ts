// Writes small ZIP archives for tests, including ones whose directory lies about a member.

import { deflateSync } from 'fflate';

import { crc32 } from '../zipMembers';

export interface FixtureMember {
  name: string;
  bytes?: Uint8Array;
  /** Deflate the bytes (default true); ignored when `compressed` is given. */
  deflate?: boolean;
  /** Ready deflated data, written as it is (method 8). */
  compressed?: Uint8Array;
  /** The uncompressed size to declare in place of the true one. */
  declaredSize?: number;
  /** The CRC-32 to declare in place of the true one. */
  crc?: number;
  /** Write the sizes and offset into a ZIP64 extra field of the directory entry. */
  zip64?: boolean;
  /** The stored name's bytes in place of the name in UTF-8 (an old DOS name). */
  rawName?: Uint8Array;
  encrypted?: boolean;
  /** A Unix file mode, such as 0o120777 for a symbolic link. */
  unixMode?: number;
}

export function zipFixture(members: FixtureMember[]): Uint8Array {
  const encoder = new TextEncoder();
  const parts: Uint8Array[] = [];
  const directory: Uint8Array[] = [];
  let offset = 0;
  for (const member of members) {
    const bytes = member.bytes ?? new Uint8Array(0);
    const stored = !member.compressed && member.deflate === false;
    const data = member.compressed ?? (stored ? bytes : deflateSync(bytes));
    const name = member.rawName ?? encoder.encode(member.name);
    const size = member.declaredSize ?? bytes.length;
    const crc = member.crc ?? crc32(bytes);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, member.encrypted ? 1 : 0, true);
    local.setUint16(8, stored ? 0 : 8, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, Math.min(size, 0xffffffff), true);
    local.setUint16(26, name.length, true);
    parts.push(new Uint8Array(local.buffer), name, data);

    const extra = new DataView(new ArrayBuffer(member.zip64 ? 28 : 0));
    if (member.zip64) {
      extra.setUint16(0, 0x0001, true);
      extra.setUint16(2, 24, true);
      extra.setBigUint64(4, BigInt(size), true);
      extra.setBigUint64(12, BigInt(data.length), true);
      extra.setBigUint64(20, BigInt(offset), true);
    }
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, member.unixMode === undefined ? 20 : (3 << 8) | 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, member.encrypted ? 1 : 0, true);
    entry.setUint16(10, stored ? 0 : 8, true);
    if (member.unixMode !== undefined) entry.setUint32(38, member.unixMode * 0x10000, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, member.zip64 ? 0xffffffff : data.length, true);
    entry.setUint32(24, member.zip64 ? 0xffffffff : size, true);
    entry.setUint16(28, name.length, true);
    entry.setUint16(30, extra.byteLength, true);
    entry.setUint32(42, member.zip64 ? 0xffffffff : offset, true);
    directory.push(new Uint8Array(entry.buffer), name, new Uint8Array(extra.buffer));
    offset += 30 + name.length + data.length;
  }
  const directorySize = directory.reduce((sum, part) => sum + part.length, 0);
  // More entries than the end record counts need the ZIP64 end record and its locator.
  const many = members.length >= 0xffff;
  const zip64End = new DataView(new ArrayBuffer(many ? 76 : 0));
  if (many) {
    zip64End.setUint32(0, 0x06064b50, true);
    zip64End.setBigUint64(4, 44n, true);
    zip64End.setBigUint64(24, BigInt(members.length), true);
    zip64End.setBigUint64(32, BigInt(members.length), true);
    zip64End.setBigUint64(40, BigInt(directorySize), true);
    zip64End.setBigUint64(48, BigInt(offset), true);
    zip64End.setUint32(56, 0x07064b50, true);
    zip64End.setBigUint64(64, BigInt(offset + directorySize), true);
    zip64End.setUint32(72, 1, true);
  }
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, many ? 0xffff : members.length, true);
  end.setUint16(10, many ? 0xffff : members.length, true);
  end.setUint32(12, directorySize, true);
  end.setUint32(16, offset, true);
  const all = [...parts, ...directory, new Uint8Array(zip64End.buffer), new Uint8Array(end.buffer)];
  const archive = new Uint8Array(all.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of all) {
    archive.set(part, at);
    at += part.length;
  }
  return archive;
}

/**
 * Deflate data that inflates to about 256 MiB of zeros: one fixed-Huffman block holding a zero
 * and then back-references of 258 bytes at distance 1 (13 bits each).
 */
export function zeroBomb(): Uint8Array {
  const pairs = Math.floor((256 * 1024 * 1024) / 258);
  const out = new Uint8Array(Math.ceil((3 + 8 + 13 * pairs + 7) / 8));
  let bit = 0;
  const put = (value: number, count: number) => {
    for (let i = 0; i < count; i += 1, bit += 1) if ((value >> i) & 1) out[bit >> 3]! |= 1 << (bit & 7);
  };
  // Huffman codes go most significant bit first.
  const code = (value: number, count: number) => {
    for (let i = count - 1; i >= 0; i -= 1) put((value >> i) & 1, 1);
  };
  put(1, 1); // final block
  put(1, 2); // fixed Huffman codes
  code(0b00110000, 8); // the literal 0
  for (let i = 0; i < pairs; i += 1) {
    code(0b11000101, 8); // length 258
    code(0, 5); // distance 1
  }
  code(0, 7); // end of block
  return out;
}
