// A camera's answer read into one picture for the browser edition, under the desktop program's caps:
// a JPEG or PNG answer whole, or the first whole JPEG part of a multipart/x-mixed-replace stream.

import { CAMERA_TEXT } from './edition';

export const MOST_CAMERA_PICTURE_BYTES = 16 * 1024 * 1024;
const MOST_PART_HEAD_BYTES = 8 * 1024;
const MOST_BOUNDARY_LINE_BYTES = 200;

const JPEG = [0xff, 0xd8, 0xff];
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

export function startsWith(bytes: Uint8Array, signature: readonly number[]): boolean {
  return bytes.length >= signature.length && signature.every((byte, at) => bytes[at] === byte);
}
export const isJpeg = (bytes: Uint8Array) => startsWith(bytes, JPEG);
export const isPicture = (bytes: Uint8Array) => isJpeg(bytes) || startsWith(bytes, PNG);

/** The boundary a multipart Content-Type names, without quotes; none when it is not multipart/x-mixed-replace. */
export function streamBoundary(contentType: string): string | null {
  const [type = '', ...parameters] = contentType.split(';');
  if (type.trim().toLowerCase() !== 'multipart/x-mixed-replace') return null;
  for (const parameter of parameters) {
    const [name = '', ...value] = parameter.split('=');
    if (name.trim().toLowerCase() === 'boundary') return value.join('=').trim().replace(/^"(.*)"$/, '$1').replace(/^--/, '');
  }
  return null;
}

function indexOf(bytes: Uint8Array, needle: Uint8Array, from: number): number {
  outer: for (let at = Math.max(0, from); at <= bytes.length - needle.length; at++) {
    for (let each = 0; each < needle.length; each++) if (bytes[at + each] !== needle[each]) continue outer;
    return at;
  }
  return -1;
}

/** Bytes read from a stream as they are needed, in a buffer that doubles as it fills. */
class Buffered {
  private buffer = new Uint8Array(64 * 1024);
  private start = 0;
  private end = 0;
  constructor(private readonly reader: ReadableStreamDefaultReader<Uint8Array>) {}

  get bytes() {
    return this.buffer.subarray(this.start, this.end);
  }
  /** Reads more; false at the end of the stream. */
  async more(): Promise<boolean> {
    const { done, value } = await this.reader.read();
    if (done) return false;
    const held = this.end - this.start;
    if (this.end + value.length > this.buffer.length) {
      const grown = new Uint8Array(Math.max(this.buffer.length, 2 * (held + value.length)));
      grown.set(this.bytes);
      this.buffer = grown;
      this.start = 0;
      this.end = held;
    }
    this.buffer.set(value, this.end);
    this.end += value.length;
    return true;
  }
  take(count: number): Uint8Array {
    const taken = this.buffer.slice(this.start, this.start + count);
    this.start += count;
    return taken;
  }
}

const encoder = new TextEncoder();
const CRLF = encoder.encode('\r\n');

/** Reads until `needle` is held, failing with `tooLong` once more than `most` bytes come before it. */
async function readUntil(input: Buffered, needle: Uint8Array, most: number, tooLong: string): Promise<number> {
  let searched = 0;
  for (;;) {
    const at = indexOf(input.bytes, needle, searched - needle.length + 1);
    if (at >= 0 && at <= most) return at;
    if (at > most || input.bytes.length > most + needle.length) throw new Error(tooLong);
    searched = input.bytes.length;
    if (!(await input.more())) throw new Error(CAMERA_TEXT.notAStream);
  }
}

function contentLength(head: string): number | null {
  const found = /^content-length:\s*(\d+)\s*$/im.exec(head);
  return found ? Number(found[1]) : null;
}

/** The first whole part of the stream that begins like a JPEG. */
export async function firstStreamPicture(reader: ReadableStreamDefaultReader<Uint8Array>, boundary: string): Promise<Uint8Array> {
  const input = new Buffered(reader);
  const delimiter = encoder.encode(`\r\n--${boundary}`);
  for (;;) {
    // The boundary line (a first one may come without its CRLF), then the part's head.
    const lineEnd = await readUntil(input, CRLF, MOST_BOUNDARY_LINE_BYTES, CAMERA_TEXT.notAStream);
    const line = new TextDecoder().decode(input.take(lineEnd + CRLF.length)).trim();
    if (line === '') continue;
    if (line !== `--${boundary}`) throw new Error(CAMERA_TEXT.notAStream);
    // The part's head: lines up to an empty one, at most 8 KiB in all.
    let head = '';
    for (;;) {
      const end = await readUntil(input, CRLF, MOST_PART_HEAD_BYTES - head.length, CAMERA_TEXT.notAStream);
      const headLine = new TextDecoder().decode(input.take(end + CRLF.length));
      if (end === 0) break;
      head += headLine;
    }
    const announced = contentLength(head);
    if (announced !== null && announced > MOST_CAMERA_PICTURE_BYTES) throw new Error(CAMERA_TEXT.pictureTooLarge);
    let picture: Uint8Array;
    if (announced !== null) {
      while (input.bytes.length < announced) if (!(await input.more())) throw new Error(CAMERA_TEXT.notAStream);
      picture = input.take(announced);
    } else {
      const end = await readUntil(input, delimiter, MOST_CAMERA_PICTURE_BYTES, CAMERA_TEXT.pictureTooLarge);
      picture = input.take(end);
    }
    if (isJpeg(picture)) return picture;
  }
}
