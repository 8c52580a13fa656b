// The figures of a G-code or binary G-code file: a text file's comment lines at its two ends, a
// binary file's metadata blocks.

import { isBinaryGcode, readBinaryGcodeMetadata } from './binaryGcode';
import { parseFigureLines, type SlicerFigures } from './figureLines';

/** Lines read at each end of a G-code text. */
export const END_LINES = 300;
/** A file larger than twice this is decoded only in a window of this size at each end. */
export const END_WINDOW = 256 * 1024;

const decoder = new TextDecoder();

/** The lines of a text split at line feeds; what follows a final line feed is no line. */
function linesOf(text: string): string[] {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

/** The lines searched for figures: all of a short file, else the first and the last 300. */
function endLines(bytes: Uint8Array): string[] {
  if (bytes.length <= 2 * END_WINDOW) {
    const lines = linesOf(decoder.decode(bytes));
    return lines.length <= 2 * END_LINES ? lines : [...lines.slice(0, END_LINES), ...lines.slice(-END_LINES)];
  }
  const head = linesOf(decoder.decode(bytes.subarray(0, END_WINDOW))).slice(0, END_LINES);
  // The tail window's first line may begin mid-line; it is dropped even when it happens to be whole.
  const tail = linesOf(decoder.decode(bytes.subarray(bytes.length - END_WINDOW))).slice(1).slice(-END_LINES);
  return [...head, ...tail];
}

/** The figures of a G-code or binary G-code file. */
export async function readSlicerFigures(bytes: Uint8Array): Promise<SlicerFigures> {
  if (isBinaryGcode(bytes)) return (await readBinaryGcodeMetadata(bytes))!;
  return parseFigureLines(endLines(bytes));
}
