// Reading pictures in tests: a rectangle of a PNG screenshot as RGB bytes (through ImageMagick),
// and the measures the 3D-view tests take of it.
import { execFileSync } from 'node:child_process';

/** The pixels of `rect` (whole pixels of the PNG) as {width, height, data: RGB bytes}. */
export function cropPixels(png, { x, y, width, height }) {
  const [left, top, w, h] = [x, y, width, height].map(Math.round);
  const data = execFileSync('convert', ['png:-', '-crop', `${w}x${h}+${left}+${top}`, '+repage', '-depth', '8', 'rgb:-'], {
    input: png,
    maxBuffer: 64 << 20,
  });
  return { width: w, height: h, data };
}

/** The share of pixels for which `test(r, g, b)` holds. */
export function share({ data }, test) {
  let count = 0;
  for (let i = 0; i + 2 < data.length; i += 3) if (test(data[i], data[i + 1], data[i + 2])) count += 1;
  return count / (data.length / 3);
}

/** The mean difference of two pictures of one size, per channel, 0 to 255. */
export function difference(a, b) {
  if (a.data.length !== b.data.length) throw new Error('the pictures differ in size');
  let sum = 0;
  for (let i = 0; i < a.data.length; i += 1) sum += Math.abs(a.data[i] - b.data[i]);
  return sum / a.data.length;
}

/** The lit model: every channel above 100, blue at least red. */
export const litModel = (r, g, b) => r > 100 && g > 100 && b > 100 && b >= r;

/** The accent orange #f97316 of a bed's edge, as lines leave it after antialiasing. */
export const bedEdge = (r, g, b) => r > 180 && g > 70 && g < 150 && b < 90 && r - b > 120;
