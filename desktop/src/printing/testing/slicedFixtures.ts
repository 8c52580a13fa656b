// Sliced files that tests make from a G-code text: binary G-code with each codec (a heatshrink
// encoder and a MeatPack packer of our own, zlib from node), hostile blocks, small PNG pictures
// and sliced 3MF projects around a 3MF model.

import { deflateSync } from 'node:zlib';

import { unzipSync, zlibSync } from 'fflate';

import { joinBytes as join } from '../../platform/bytes';
import { crc32 } from '../../platform/zipMembers';
import { zipFixture, type FixtureMember } from '../../platform/testing/zipFixture';
import { BLOCK, COMPRESSION, ENCODING } from '../binaryGcode';

const encoder = new TextEncoder();

/** Writes bits from the most significant one of each byte; the last byte is padded with zeros. */
class BitWriter {
  private readonly bytes: number[] = [];
  private current = 0;
  private count = 0;

  write(value: number, bits: number): void {
    for (let bit = bits - 1; bit >= 0; bit -= 1) {
      this.current = (this.current << 1) | ((value >> bit) & 1);
      this.count += 1;
      if (this.count === 8) {
        this.bytes.push(this.current);
        this.current = 0;
        this.count = 0;
      }
    }
  }

  done(): Uint8Array {
    if (this.count > 0) this.bytes.push(this.current << (8 - this.count));
    return Uint8Array.from(this.bytes);
  }
}

/** Heatshrink with greedy matches found through chains of two-byte prefixes. */
export function heatshrinkEncode(data: Uint8Array, windowBits: number, lookaheadBits: number): Uint8Array {
  const window = 1 << windowBits;
  const longest = 1 << lookaheadBits;
  const out = new BitWriter();
  const latest = new Int32Array(65_536).fill(-1);
  const previous = new Int32Array(data.length).fill(-1);
  const remember = (at: number) => {
    if (at + 1 >= data.length) return;
    const key = (data[at]! << 8) | data[at + 1]!;
    previous[at] = latest[key]!;
    latest[key] = at;
  };
  let at = 0;
  while (at < data.length) {
    let bestLength = 0;
    let bestBack = 0;
    if (at + 1 < data.length) {
      let candidate = latest[(data[at]! << 8) | data[at + 1]!]!;
      for (let tries = 0; candidate >= 0 && at - candidate <= window && tries < 64; tries += 1) {
        let length = 0;
        while (length < longest && at + length < data.length && data[candidate + length] === data[at + length]) length += 1;
        if (length > bestLength) {
          bestLength = length;
          bestBack = at - candidate;
        }
        candidate = previous[candidate]!;
      }
    }
    if (bestLength >= 2) {
      out.write(0, 1);
      out.write(bestBack - 1, windowBits);
      out.write(bestLength - 1, lookaheadBits);
      for (let i = 0; i < bestLength; i += 1) remember(at + i);
      at += bestLength;
    } else {
      out.write(1, 1);
      out.write(data[at]!, 8);
      remember(at);
      at += 1;
    }
  }
  return out.done();
}

const SIGNAL = [0xff, 0xff];
const PACKING_ON = 0xfb;
const NO_SPACES_ON = 0xf7;

/** MeatPack-packs G-code text that ends with a line feed; `noSpaces` drops the blanks of "G" lines. */
export function meatpackEncode(text: string, { noSpaces = false } = {}): Uint8Array {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  const packed = lines.map((line) => (noSpaces && line.startsWith('G') ? line.replace(/ /g, '') : line)).join('\n') + '\n';
  const characters = `0123456789.${noSpaces ? 'E' : ' '}\nGX`;
  const code = (byte: number) => {
    const found = characters.indexOf(String.fromCharCode(byte));
    return found < 0 ? 15 : found;
  };
  const bytes = encoder.encode(packed);
  const out: number[] = [...SIGNAL, PACKING_ON, ...(noSpaces ? [...SIGNAL, NO_SPACES_ON] : [])];
  for (let at = 0; at < bytes.length; ) {
    const first = code(bytes[at]!);
    if (first === 12) {
      out.push(12);
      at += 1;
      continue;
    }
    const second = code(bytes[at + 1]!);
    out.push((second << 4) | first);
    if (first === 15) out.push(bytes[at]!);
    if (second === 15) out.push(bytes[at + 1]!);
    at += 2;
  }
  return Uint8Array.from(out);
}

/** G-code without its comments and the lines left empty by them, as a MeatPack packer without comments writes it. */
export function withoutComments(text: string): string {
  return text
    .split('\n')
    .map((line) => line.replace(/;.*$/, '').trimEnd())
    .filter((line) => line !== '')
    .join('\n')
    .concat('\n');
}

export interface FixtureBlock {
  type: number;
  compression: number;
  /** The uncompressed data. */
  data: Uint8Array;
  encoding?: number;
  /** The uncompressed size to state in place of the true one. */
  statedSize?: number;
  /** Data written in place of the compressed data. */
  compressed?: Uint8Array;
}

function compress(data: Uint8Array, compression: number): Uint8Array {
  switch (compression) {
    case COMPRESSION.deflate:
      return new Uint8Array(deflateSync(data));
    case COMPRESSION.heatshrink11:
      return heatshrinkEncode(data, 11, 4);
    case COMPRESSION.heatshrink12:
      return heatshrinkEncode(data, 12, 4);
    default:
      return data;
  }
}

function blockBytes(block: FixtureBlock, checksum: boolean): Uint8Array {
  const data = block.compressed ?? compress(block.data, block.compression);
  const compressed = block.compression !== COMPRESSION.none;
  const parameters = block.type === BLOCK.thumbnail ? 6 : block.type <= BLOCK.printMetadata ? 2 : 0;
  const header = new DataView(new ArrayBuffer(8 + (compressed ? 4 : 0) + parameters));
  header.setUint16(0, block.type, true);
  header.setUint16(2, block.compression, true);
  header.setUint32(4, block.statedSize ?? block.data.length, true);
  if (compressed) header.setUint32(8, data.length, true);
  if (parameters > 0) header.setUint16(8 + (compressed ? 4 : 0), block.encoding ?? 0, true);
  const body = join([new Uint8Array(header.buffer), data]);
  if (!checksum) return body;
  const crc = new DataView(new ArrayBuffer(4));
  crc.setUint32(0, crc32(body), true);
  return join([body, new Uint8Array(crc.buffer)]);
}

/** A binary G-code file of these blocks; `checksum` puts a CRC-32 after each block. */
export function binaryGcodeFile(blocks: readonly FixtureBlock[], { checksum = true } = {}): Uint8Array {
  const header = new DataView(new ArrayBuffer(10));
  encoder.encodeInto('GCDE', new Uint8Array(header.buffer));
  header.setUint32(4, 1, true);
  header.setUint16(8, checksum ? 1 : 0, true);
  return join([new Uint8Array(header.buffer), ...blocks.map((block) => blockBytes(block, checksum))]);
}

export function metadataBlock(type: number, entries: Record<string, string>, compression: number = COMPRESSION.none): FixtureBlock {
  const text = Object.entries(entries)
    .map(([key, value]) => `${key}=${value}\n`)
    .join('');
  return { type, compression, data: encoder.encode(text) };
}

export type GcodeCodec = 'plain' | 'meatpack' | 'meatpackNoSpaces' | 'meatpackComments';

/** The text in G-code blocks of whole lines near `blockSize` bytes, each encoded and compressed on its own. */
export function gcodeBlocks(text: string, compression: number, codec: GcodeCodec = 'plain', blockSize = 65_536): FixtureBlock[] {
  const blocks: FixtureBlock[] = [];
  const source = codec === 'meatpack' || codec === 'meatpackNoSpaces' ? withoutComments(text) : text;
  for (let at = 0; at < source.length; ) {
    const cut = source.indexOf('\n', Math.min(at + blockSize, source.length - 1));
    const end = cut < 0 ? source.length : cut + 1;
    const lines = source.slice(at, end);
    at = end;
    if (codec === 'plain') {
      blocks.push({ type: BLOCK.gcode, compression, data: encoder.encode(lines), encoding: ENCODING.plain });
      continue;
    }
    const packed = meatpackEncode(lines, { noSpaces: codec === 'meatpackNoSpaces' });
    blocks.push({ type: BLOCK.gcode, compression, data: packed, encoding: codec === 'meatpackComments' ? ENCODING.meatpackComments : ENCODING.meatpack });
  }
  return blocks;
}

/**
 * The metadata a binary twin of a PrusaSlicer G-code carries: the producer, the figures of its
 * closing comment lines as print metadata, and its configuration lines as slicer metadata.
 */
export function twinMetadata(gcodeText: string, compression: number = COMPRESSION.deflate): FixtureBlock[] {
  const producer = /^; generated by (.*?)( on .*)?$/m.exec(gcodeText)?.[1] ?? 'PrusaSlicer';
  const print: Record<string, string> = {};
  const slicer: Record<string, string> = {};
  let inConfiguration = false;
  for (const line of gcodeText.split('\n')) {
    if (line.startsWith('; prusaslicer_config = begin')) inConfiguration = true;
    else if (line.startsWith('; prusaslicer_config = end')) inConfiguration = false;
    const found = /^; ([^=]+?) = (.*)$/.exec(line);
    if (!found || found[1]!.startsWith('prusaslicer_config')) continue;
    (inConfiguration ? slicer : print)[found[1]!] = found[2]!;
  }
  return [
    metadataBlock(BLOCK.fileMetadata, { Producer: producer }, compression),
    metadataBlock(BLOCK.printMetadata, print, compression),
    metadataBlock(BLOCK.slicerMetadata, slicer, compression),
  ];
}

/** A PNG picture of one colour (RGB). */
export function tinyPng(width: number, height: number, [red, green, blue]: [number, number, number]): Uint8Array {
  const chunk = (type: string, data: Uint8Array) => {
    const head = new DataView(new ArrayBuffer(4));
    head.setUint32(0, data.length);
    const typed = join([encoder.encode(type), data]);
    const tail = new DataView(new ArrayBuffer(4));
    tail.setUint32(0, crc32(typed));
    return join([new Uint8Array(head.buffer), typed, new Uint8Array(tail.buffer)]);
  };
  const header = new DataView(new ArrayBuffer(13));
  header.setUint32(0, width);
  header.setUint32(4, height);
  header.setUint8(8, 8);
  header.setUint8(9, 2);
  const rows = new Uint8Array(height * (1 + width * 3));
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) rows.set([red, green, blue], y * (1 + width * 3) + 1 + x * 3);
  }
  return join([Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', new Uint8Array(header.buffer)), chunk('IDAT', zlibSync(rows)), chunk('IEND', new Uint8Array(0))]);
}

export const HOSTILE_NAME = '<img src=x onerror=alert(1)>';

const escapeXml = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export interface PlateFixture {
  index: number;
  name?: string;
  /** Object ids placed on the plate. */
  objects: string[];
  gcode?: Uint8Array;
  picture?: Uint8Array;
  /** slice_info's figures of the plate. */
  prediction?: number;
  weight?: number;
  filaments?: { type: string; usedM: number; usedG: number }[];
}

function modelSettings(objects: Record<string, string>, plates: readonly PlateFixture[]): string {
  const objectElements = Object.entries(objects).map(
    ([id, name]) => `  <object id="${id}">\n    <metadata key="name" value="${escapeXml(name)}"/>\n    <metadata key="extruder" value="1"/>\n  </object>\n`,
  );
  const plateElements = plates.map((plate) => {
    const instances = plate.objects.map(
      (id) => `    <model_instance>\n      <metadata key="object_id" value="${id}"/>\n      <metadata key="instance_id" value="0"/>\n    </model_instance>\n`,
    );
    const picture = plate.picture ? `    <metadata key="thumbnail_file" value="Metadata/plate_${plate.index}.png"/>\n` : '';
    return `  <plate>\n    <metadata key="plater_id" value="${plate.index}"/>\n    <metadata key="plater_name" value="${escapeXml(plate.name ?? '')}"/>\n${picture}${instances.join('')}  </plate>\n`;
  });
  return `<?xml version="1.0" encoding="UTF-8"?>\n<config>\n${objectElements.join('')}${plateElements.join('')}</config>\n`;
}

function sliceInfo(objects: Record<string, string>, plates: readonly PlateFixture[]): string {
  const sliced = plates.filter((plate) => plate.gcode);
  const plateElements = sliced.map((plate) => {
    const placed = plate.objects.map((id) => `    <object identify_id="${id}" name="${escapeXml(objects[id] ?? '')}" skipped="false" />\n`);
    const filaments = (plate.filaments ?? []).map(
      (filament, i) => `    <filament id="${i + 1}" type="${filament.type}" color="#FFFFFF" used_m="${filament.usedM}" used_g="${filament.usedG}" />\n`,
    );
    return `  <plate>\n    <metadata key="index" value="${plate.index}"/>\n    <metadata key="prediction" value="${plate.prediction ?? 0}"/>\n    <metadata key="weight" value="${plate.weight ?? 0}"/>\n    <metadata key="support_used" value="false"/>\n${placed.join('')}${filaments.join('')}  </plate>\n`;
  });
  return `<?xml version="1.0" encoding="UTF-8"?>\n<config>\n  <header>\n    <header_item key="X-BBL-Client-Type" value="slicer"/>\n  </header>\n${plateElements.join('')}</config>\n`;
}

export interface ProjectFixture {
  /** A 3MF model (as prusa-slicer exports it) whose members the project keeps. */
  model: Uint8Array;
  /** The text that replaces the 3D model's `Application` metadata. */
  application?: string;
  objects: Record<string, string>;
  plates: PlateFixture[];
  /** Changes to members by name: a declared size, a broken CRC-32. */
  members?: Record<string, Partial<FixtureMember>>;
}

/** A sliced 3MF project: the model's members, the two metadata files, and each plate's G-code and picture. */
export function slicedProject({ model, application, objects, plates, members = {} }: ProjectFixture): Uint8Array {
  const decoder = new TextDecoder();
  const files: Record<string, Uint8Array> = {};
  for (const [name, bytes] of Object.entries(unzipSync(model))) {
    if (name.startsWith('Metadata/')) continue;
    const text = name === '3D/3dmodel.model' && application ? decoder.decode(bytes).replace(/(name="Application">)[^<]*/, `$1${application}`) : null;
    files[name] = text === null ? bytes : encoder.encode(text);
  }
  files['Metadata/model_settings.config'] = encoder.encode(modelSettings(objects, plates));
  files['Metadata/slice_info.config'] = encoder.encode(sliceInfo(objects, plates));
  for (const plate of plates) {
    if (plate.gcode) files[`Metadata/plate_${plate.index}.gcode`] = plate.gcode;
    if (plate.picture) files[`Metadata/plate_${plate.index}.png`] = plate.picture;
  }
  return zipFixture(Object.entries(files).map(([name, bytes]) => ({ name, bytes, ...members[name] })));
}

/**
 * The project of the tests around the sliced cube: plate 1 sliced with a picture and a hostile
 * name, plate 2 sliced with a picture, plate 3 with an object only; Bambu Studio named as its
 * application.
 */
export function cubeProject(cubeGcode: Uint8Array, cubeModel: Uint8Array, members: ProjectFixture['members'] = {}): Uint8Array {
  return slicedProject({
    model: cubeModel,
    application: 'BambuStudio-01.09.00.70',
    objects: { '1': 'cube', '2': 'Spare cube' },
    plates: [
      { index: 1, name: HOSTILE_NAME, objects: ['1'], gcode: cubeGcode, picture: tinyPng(16, 16, [240, 120, 30]), prediction: 1737, weight: 3.72, filaments: [{ type: 'PLA', usedM: 1.25, usedG: 3.72 }] },
      { index: 2, objects: ['1', '2'], gcode: cubeGcode, picture: tinyPng(16, 16, [30, 120, 240]), prediction: 3600, weight: 7.44, filaments: [{ type: 'PETG', usedM: 2.5, usedG: 7.44 }] },
      { index: 3, objects: ['2'] },
    ],
    members,
  });
}
