// A writer of stored (uncompressed) RAR 4 and RAR 5 archives for tests: no Debian package writes RAR.
// Entries: { name, data } for files (data a string or bytes), { name, folder: true } for folders.
import { writeFileSync } from 'node:fs';
import { crc32 } from 'node:zlib';

const UNIX = 3;
const FILE_MODE = 0o100644;
const FOLDER_MODE = 0o040755;
const DOS_1980_01_01 = 0x00210000;

function bytesOf(data = '') {
  return Buffer.isBuffer(data) || data instanceof Uint8Array ? Buffer.from(data) : Buffer.from(data, 'utf8');
}

function le(value, size) {
  const buffer = Buffer.alloc(size);
  buffer.writeUIntLE(value, 0, size);
  return buffer;
}

/** RAR 4: a header's CRC is the low 16 bits of the CRC-32 of everything after the CRC field. */
function rar4Block(type, flags, fields) {
  const body = Buffer.concat([Buffer.from([type]), le(flags, 2), le(7 + fields.length, 2), fields]);
  return Buffer.concat([le(crc32(body) & 0xffff, 2), body]);
}

export function writeRar4(path, entries) {
  const parts = [Buffer.from('Rar!\x1a\x07\x00', 'latin1'), rar4Block(0x73, 0, Buffer.alloc(6))];
  for (const entry of entries) {
    const data = entry.folder ? Buffer.alloc(0) : bytesOf(entry.data);
    const name = Buffer.from(entry.name, 'utf8');
    const fields = Buffer.concat([
      le(data.length, 4),
      le(data.length, 4),
      Buffer.from([UNIX]),
      le(entry.folder ? 0 : crc32(data), 4),
      le(DOS_1980_01_01, 4),
      Buffer.from([20, 0x30]),
      le(name.length, 2),
      le(entry.folder ? FOLDER_MODE : FILE_MODE, 4),
      name,
    ]);
    // 0x8000: a data area follows; 0xe0: a folder.
    parts.push(rar4Block(0x74, 0x8000 | (entry.folder ? 0xe0 : 0), fields), data);
  }
  parts.push(rar4Block(0x7b, 0x4000, Buffer.alloc(0)));
  writeFileSync(path, Buffer.concat(parts));
}

function vint(value) {
  const out = [];
  do {
    let byte = value % 128;
    value = Math.floor(value / 128);
    if (value > 0) byte |= 0x80;
    out.push(byte);
  } while (value > 0);
  return Buffer.from(out);
}

/** RAR 5: CRC-32 of the header size and the header; sizes are variable-length integers. */
function rar5Header(type, flags, fields) {
  const data = Buffer.concat([vint(type), vint(flags), fields]);
  const sized = Buffer.concat([vint(data.length), data]);
  return Buffer.concat([le(crc32(sized), 4), sized]);
}

export function writeRar5(path, entries) {
  const parts = [Buffer.from('Rar!\x1a\x07\x01\x00', 'latin1'), rar5Header(1, 0, vint(0))];
  for (const entry of entries) {
    const data = entry.folder ? Buffer.alloc(0) : bytesOf(entry.data);
    const name = Buffer.from(entry.name, 'utf8');
    // File flags: 0x1 folder, 0x4 data CRC-32 present. Compression info 0: stored.
    const fileFlags = entry.folder ? 0x1 : 0x4;
    const fields = Buffer.concat([
      vint(data.length),
      vint(fileFlags),
      vint(data.length),
      vint(entry.folder ? FOLDER_MODE : FILE_MODE),
      ...(entry.folder ? [] : [le(crc32(data), 4)]),
      vint(0),
      vint(1),
      vint(name.length),
      name,
    ]);
    // Header flag 0x2: a data area follows (empty for a folder), its size first among the fields.
    parts.push(rar5Header(2, 0x2, fields), data);
  }
  parts.push(rar5Header(5, 0, vint(0)));
  writeFileSync(path, Buffer.concat(parts));
}
