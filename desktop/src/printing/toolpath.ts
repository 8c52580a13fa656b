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
const NINE = 57;
const LOWER = 32;
const G = 71;
const M = 77;
const X = 88;
const Y = 89;
const Z = 90;
const E = 69;

/** The kept segments by layer, their bounds, and the sampling past the full count. */
class LayerCollector {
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

  /** One extruding move from x0, y0 to x1, y1 ending at height z. */
  add(x0: number, y0: number, x1: number, y1: number, z: number): void {
    this.extrudingMoves += 1;
    if (this.kept >= FULL_SEGMENTS && this.extrudingMoves % 2 !== 0) {
      this.sampled = true;
      return;
    }
    this.kept += 1;
    const key = Math.round(z * 1000) / 1000;
    if (key !== this.layerZ || this.layer === null) {
      this.layerZ = key;
      this.layer = this.layers.get(key) ?? null;
      if (this.layer === null) {
        this.layer = new SegmentBuffer();
        this.layers.set(key, this.layer);
      }
    }
    this.layer.push(x0, y0, x1, y1);
    this.widen(x0, y0);
    this.widen(x1, y1);
  }

  private widen(x: number, y: number): void {
    if (x < this.minX) this.minX = x;
    if (x > this.maxX) this.maxX = x;
    if (y < this.minY) this.minY = y;
    if (y > this.maxY) this.maxY = y;
  }

  toolpath(): Toolpath {
    const layers = [...this.layers.entries()].sort(([a], [b]) => a - b).map(([z, buffer]) => ({ z, segments: buffer.done() }));
    if (layers.length === 0) return { layers, minX: 0, minY: 0, maxX: 0, maxY: 0, isSampled: this.sampled };
    return { layers, minX: this.minX, minY: this.minY, maxX: this.maxX, maxY: this.maxY, isSampled: this.sampled };
  }
}

/**
 * The tool paths of G-code text given as bytes; lines that do not fit are skipped. One loop over
 * the bytes with its state in locals, which the engines keep in registers.
 */
export function parseToolpath(bytes: Uint8Array): Toolpath {
  const collected = new LayerCollector();
  const end = bytes.length;
  let x = 0;
  let y = 0;
  let z = 0;
  let e = 0;
  let relativePositions = false;
  let relativeExtrusion = false;
  let at = 0;
  while (at < end) {
    let byte = bytes[at]!;
    while (byte === BLANK || byte === TAB) byte = bytes[++at]!;
    const letter = byte & ~LOWER;
    const next = bytes[at + 1]!;
    if ((letter === G || letter === M) && next >= ZERO && next <= NINE) {
      let code = 0;
      byte = bytes[++at]!;
      while (byte >= ZERO && byte <= NINE) {
        code = code * 10 + (byte - ZERO);
        byte = bytes[++at]!;
      }
      if (letter === M) {
        if (code === 82) relativeExtrusion = false;
        else if (code === 83) relativeExtrusion = true;
      } else if (code === 90) {
        relativePositions = false;
      } else if (code === 91) {
        relativePositions = true;
      } else if (code <= 3 || code === 92) {
        // The words up to a ";": X, Y, Z and E with their numbers (NaN for an axis not given).
        let givenX = Number.NaN;
        let givenY = Number.NaN;
        let givenZ = Number.NaN;
        let givenE = Number.NaN;
        while (at < end) {
          byte = bytes[at]!;
          if (byte === LINE_FEED || byte === SEMICOLON) break;
          const axis = byte & ~LOWER;
          at += 1;
          if (axis !== X && axis !== Y && axis !== Z && axis !== E) continue;
          // A number: an optional sign, digits, an optional point and more digits, one digit at
          // least (".5" and "-.5" are numbers, "-" and "." are not); no exponent.
          let place = at;
          byte = bytes[place]!;
          const negative = byte === MINUS;
          if (negative || byte === PLUS) byte = bytes[++place]!;
          let whole = 0;
          let digits = 0;
          while (byte >= ZERO && byte <= NINE) {
            whole = whole * 10 + (byte - ZERO);
            digits += 1;
            byte = bytes[++place]!;
          }
          let fraction = 0;
          let scale = 1;
          if (byte === POINT) {
            byte = bytes[++place]!;
            while (byte >= ZERO && byte <= NINE) {
              fraction = fraction * 10 + (byte - ZERO);
              scale *= 10;
              digits += 1;
              byte = bytes[++place]!;
            }
          }
          if (digits === 0) continue;
          const magnitude = scale === 1 ? whole : whole + fraction / scale;
          const value = negative ? -magnitude : magnitude;
          if (axis === X) givenX = value;
          else if (axis === Y) givenY = value;
          else if (axis === Z) givenZ = value;
          else givenE = value;
          at = place;
        }
        if (code === 92) {
          // Only E is followed; the other axes keep their places.
          if (!Number.isNaN(givenE)) e = givenE;
        } else {
          const toX = Number.isNaN(givenX) ? x : relativePositions ? x + givenX : givenX;
          const toY = Number.isNaN(givenY) ? y : relativePositions ? y + givenY : givenY;
          const toZ = Number.isNaN(givenZ) ? z : relativePositions ? z + givenZ : givenZ;
          if (!Number.isNaN(givenE)) {
            const toE = relativeExtrusion ? e + givenE : givenE;
            if (toE - e > EXTRUDING && (toX !== x || toY !== y)) collected.add(x, y, toX, toY, toZ);
            e = toE;
          }
          x = toX;
          y = toY;
          z = toZ;
        }
      }
    }
    if (bytes[at] !== LINE_FEED) {
      const lineEnd = bytes.indexOf(LINE_FEED, at);
      at = lineEnd < 0 ? end : lineEnd;
    }
    at += 1;
  }
  return collected.toolpath();
}

/** The tool paths of a G-code or binary G-code file; null for binary G-code that does not unpack. */
export async function readToolpath(bytes: Uint8Array): Promise<Toolpath | null> {
  if (!isBinaryGcode(bytes)) return parseToolpath(bytes);
  const text = await unpackBinaryGcode(bytes);
  return text === null ? null : parseToolpath(text);
}
