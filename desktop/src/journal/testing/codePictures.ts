// Pictures of codes made by an independent generator, as the camera would give them: black
// modules on white with a quiet zone around, RGBA like ImageData.

import bwipjs from 'bwip-js/node';

export interface Picture {
  data: Uint8ClampedArray;
  width: number;
  height: number;
}

const SCALE = 4;

function picture(width: number, height: number, dark: (x: number, y: number) => boolean): Picture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const shade = dark(x, y) ? 0 : 255;
      data.set([shade, shade, shade, 255], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

export function qrPicture(text: string): Picture {
  const [{ pixs, pixx, pixy }] = bwipjs.raw('qrcode', text, {}) as unknown as [{ pixs: number[]; pixx: number; pixy: number }];
  const quiet = 4;
  return picture((pixx + 2 * quiet) * SCALE, (pixy + 2 * quiet) * SCALE, (x, y) => {
    const column = Math.floor(x / SCALE) - quiet;
    const row = Math.floor(y / SCALE) - quiet;
    return column >= 0 && column < pixx && row >= 0 && row < pixy && pixs[row * pixx + column] === 1;
  });
}

export function code128Picture(text: string): Picture {
  const [{ sbs }] = bwipjs.raw('code128', text, {}) as unknown as [{ sbs: number[] }];
  const quiet = 10;
  // Bars and spaces alternate, a bar first; each width in modules.
  const bars: boolean[] = sbs.flatMap((width, index) => Array<boolean>(width).fill(index % 2 === 0));
  const modules = [...Array<boolean>(quiet).fill(false), ...bars, ...Array<boolean>(quiet).fill(false)];
  return picture(modules.length * SCALE, 80, (x) => modules[Math.floor(x / SCALE)]!);
}

/** Grey noise with no code in it, the same each run. */
export function noisePicture(width = 160, height = 120): Picture {
  let seed = 7;
  return picture(width, height, () => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31;
    return seed % 2 === 0;
  });
}
