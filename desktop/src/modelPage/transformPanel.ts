// The Transform panel's reading of what the user types and presses, and its size line.

import { figureText } from '../records/formatting';
import type { Measurements } from '../records/itemView';
import { readNumber } from '../records/textNumber';
import { transformedSize, type TransformOptions } from '../viewer/transform';

export const ROTATE_STEP = 15;
export const MAX_SCALE_PERCENT = 10_000;

/** The remainder of a turn by 360 with the angle's sign, to 0.01: between −360 and 360 exclusive. */
export function normalizeAngle(degrees: number): number {
  return Math.round((degrees % 360) * 100) / 100 + 0;
}

/** The factor a typed percentage gives (its first comma read as a point), or null when it gives none. */
export function scaleFromText(text: string): number | null {
  const percent = readNumber(text.replace(',', '.'));
  return percent !== null && percent > 0 && percent <= MAX_SCALE_PERCENT ? percent / 100 : null;
}

/** The percentage that makes the longest side 200 mm, as typed text; null without a longest side. */
export function fitScaleText(measurements: Measurements | null): string | null {
  const longest = measurements ? Math.max(...measurements.size) : 0;
  return longest > 0 ? String(Math.floor((200 / longest) * 100 + 0.5)) : null;
}

export function angleText(degrees: number): string {
  return `${Math.round(degrees * 10) / 10 + 0}°`;
}

/** "80 × 60 × 10 mm": the size after the pending scale, mirror and turn. */
export function transformedSizeText(triangles: ArrayLike<number>, options: TransformOptions): string {
  return `${transformedSize(triangles, options).map(figureText).join(' × ')} mm`;
}
