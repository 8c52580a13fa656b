// A sliced file's tool paths as a flat drawing seen from above: every extruding move of the G-code
// as a segment in the layer of its end height. Numbers are read straight from the bytes.

import { isBinaryGcode, unpackBinaryGcode } from '../printing/binaryGcode';

export interface ToolpathLayer {
  /** Millimetres, rounded to three decimals. */
  z: number;
  /** Four per segment: start X, start Y, end X, end Y. */
  segments: Float32Array;
}

export interface Toolpath {
  /** In ascending order of Z. */
  layers: ToolpathLayer[];
  /** Bounds of every kept segment end; all 0 without layers. */
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
  /** Some extruding moves were left out. */
  isSampled: boolean;
}

/** Segments kept in full; past them only every second extruding move is. */
export const FULL_SEGMENTS = 1_200_000;
const EXTRUDING = 0.000001;

/** A growable list of 32-bit floats: room for 64 values at first, doubled when full. */
export class SegmentBuffer {
  values = new Float32Array(64);
  length = 0;

  push(x0: number, y0: number, x1: number, y1: number): void {
    if (this.length + 4 > this.values.length) {
      const grown = new Float32Array(this.values.length * 2);
      grown.set(this.values);
      this.values = grown;
    }
    const { values } = this;
    values[this.length] = x0;
    values[this.length + 1] = y0;
    values[this.length + 2] = x1;
    values[this.length + 3] = y1;
    this.length += 4;
  }

  /** The values cut to their length. */
  done(): Float32Array {
    return this.values.slice(0, this.length);
  }
}

const LINE_FEED = 10;
const BLANK = 32;
const TAB = 9;
const SEMICOLON = 59;
const MINUS = 45;
const PLUS = 43;
const POINT = 46;
const ZERO = 48;
const LOWER = 32;
const G = 71;
const M = 77;
const X = 88;
const Y = 89;
const Z = 90;
const E = 69;

const isDigit = (byte: number) => byte >= ZERO && byte <= ZERO + 9;

/**
 * Reads a number at `at`: an optional sign, digits, an optional point and more digits, at least
 * one digit in all (".5" and "-.5" are numbers; "-" and "." are not). Answers the value in
 * `number.value` and the place after it.
 */
function readNumber(bytes: Uint8Array, at: number, number: { value: number }): number {
  let place = at;
  let negative = false;
  if (bytes[place] === MINUS || bytes[place] === PLUS) {
    negative = bytes[place] === MINUS;
    place += 1;
  }
  let whole = 0;
  let digits = 0;
  let byte = bytes[place]!;
  while (isDigit(byte)) {
    whole = whole * 10 + (byte - ZERO);
    digits += 1;
    byte = bytes[++place]!;
  }
  let fraction = 0;
  let scale = 1;
  if (byte === POINT) {
    byte = bytes[++place]!;
    while (isDigit(byte)) {
      fraction = fraction * 10 + (byte - ZERO);
      scale *= 10;
      digits += 1;
      byte = bytes[++place]!;
    }
  }
  if (digits === 0) return -1;
  const value = scale === 1 ? whole : whole + fraction / scale;
  number.value = negative ? -value : value;
  return place;
}

/** The end of the line that holds `at`. */
function lineEnd(bytes: Uint8Array, at: number): number {
  const end = bytes.indexOf(LINE_FEED, at);
  return end < 0 ? bytes.length : end;
}

class ToolpathParser {
  private x = 0;
  private y = 0;
  private z = 0;
  private e = 0;
  private relativePositions = false;
  private relativeExtrusion = false;
  private readonly layers = new Map<number, SegmentBuffer>();
  private layerZ = Number.NaN;
  private layer: SegmentBuffer | null = null;
  private kept = 0;
  private extrudingMoves = 0;
  private sampled = false;
  private minX = Infinity;
  private minY = Infinity;
  private maxX = -Infinity;
  private maxY = -Infinity;
  private readonly number = { value: 0 };

  constructor(private readonly bytes: Uint8Array) {}

  parse(): Toolpath {
    const { bytes } = this;
    let at = 0;
    while (at < bytes.length) {
      const end = lineEnd(bytes, at);
      this.line(at, end);
      at = end + 1;
    }
    return this.result();
  }

  private line(start: number, end: number): void {
    const { bytes } = this;
    let at = start;
    while (at < end && (bytes[at] === BLANK || bytes[at] === TAB)) at += 1;
    if (at >= end) return;
    const letter = bytes[at]! & ~LOWER;
    if (letter !== G && letter !== M) return;
    at += 1;
    if (at >= end || !isDigit(bytes[at]!)) return;
    let code = 0;
    while (at < end && isDigit(bytes[at]!)) code = code * 10 + (bytes[at++]! - ZERO);
    if (letter === M) {
      if (code === 82) this.relativeExtrusion = false;
      else if (code === 83) this.relativeExtrusion = true;
      return;
    }
    if (code <= 3) this.move(at, end);
    else if (code === 90) this.relativePositions = false;
    else if (code === 91) this.relativePositions = true;
    else if (code === 92) this.setExtruder(at, end);
  }

  /** G92: E takes the number after an E; its other axes are not followed. */
  private setExtruder(start: number, end: number): void {
    const { bytes, number } = this;
    for (let at = start; at < end && bytes[at] !== SEMICOLON; at += 1) {
      if ((bytes[at]! & ~LOWER) !== E) continue;
      if (readNumber(bytes, at + 1, number) >= 0) this.e = number.value;
      return;
    }
  }

  private move(start: number, end: number): void {
    const { bytes, number } = this;
    let x: number | null = null;
    let y: number | null = null;
    let z: number | null = null;
    let e: number | null = null;
    let at = start;
    while (at < end) {
      const byte = bytes[at]!;
      if (byte === SEMICOLON) break;
      const axis = byte & ~LOWER;
      if (axis !== X && axis !== Y && axis !== Z && axis !== E) {
        at += 1;
        continue;
      }
      const after = readNumber(bytes, at + 1, number);
      if (after < 0) {
        at += 1;
        continue;
      }
      if (axis === X) x = number.value;
      else if (axis === Y) y = number.value;
      else if (axis === Z) z = number.value;
      else e = number.value;
      at = after;
    }
    const relative = this.relativePositions;
    const newX = x === null ? this.x : relative ? this.x + x : x;
    const newY = y === null ? this.y : relative ? this.y + y : y;
    const newZ = z === null ? this.z : relative ? this.z + z : z;
    let extrudes = false;
    if (e !== null) {
      const newE = this.relativeExtrusion ? this.e + e : e;
      extrudes = newE - this.e > EXTRUDING;
      this.e = newE;
    }
    if (extrudes && (newX !== this.x || newY !== this.y)) this.extrudingMove(newX, newY, newZ);
    this.x = newX;
    this.y = newY;
    this.z = newZ;
  }

  private extrudingMove(toX: number, toY: number, toZ: number): void {
    this.extrudingMoves += 1;
    if (this.kept >= FULL_SEGMENTS && this.extrudingMoves % 2 !== 0) {
      this.sampled = true;
      return;
    }
    this.kept += 1;
    this.layerAt(toZ).push(this.x, this.y, toX, toY);
    this.widen(this.x, this.y);
    this.widen(toX, toY);
  }

  private layerAt(z: number): SegmentBuffer {
    const key = Math.round(z * 1000) / 1000;
    if (key !== this.layerZ || this.layer === null) {
      this.layerZ = key;
      this.layer = this.layers.get(key) ?? null;
      if (this.layer === null) {
        this.layer = new SegmentBuffer();
        this.layers.set(key, this.layer);
      }
    }
    return this.layer;
  }

  private widen(x: number, y: number): void {
    if (x < this.minX) this.minX = x;
    if (x > this.maxX) this.maxX = x;
    if (y < this.minY) this.minY = y;
    if (y > this.maxY) this.maxY = y;
  }

  private result(): Toolpath {
    const layers = [...this.layers.entries()].sort(([a], [b]) => a - b).map(([z, buffer]) => ({ z, segments: buffer.done() }));
    if (layers.length === 0) return { layers, minX: 0, minY: 0, maxX: 0, maxY: 0, isSampled: this.sampled };
    return { layers, minX: this.minX, minY: this.minY, maxX: this.maxX, maxY: this.maxY, isSampled: this.sampled };
  }
}

/** The tool paths of G-code text given as bytes; lines that do not fit are skipped. */
export function parseToolpath(bytes: Uint8Array): Toolpath {
  return new ToolpathParser(bytes).parse();
}

/** The tool paths of a G-code or binary G-code file; null for binary G-code that does not unpack. */
export async function readToolpath(bytes: Uint8Array): Promise<Toolpath | null> {
  if (!isBinaryGcode(bytes)) return parseToolpath(bytes);
  const text = await unpackBinaryGcode(bytes);
  return text === null ? null : parseToolpath(text);
}
