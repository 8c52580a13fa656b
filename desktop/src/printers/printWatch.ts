// The print watch's pictures: a camera picture shrunk to 32 × 24 grey levels, and the rule that
// tells a printer's newest one changed from a minute before. A changed picture is one whose mean
// grey difference from the newest picture at least 60 s older is over 40 of 255.

export const GREY_WIDTH = 32;
export const GREY_HEIGHT = 24;
/** Pictures older than this are dropped; the one compared with is at least `COMPARED_AGE_MS` old. */
export const KEPT_MS = 70_000;
export const COMPARED_AGE_MS = 60_000;
/** Mean absolute grey difference, of 255, over which a picture has changed. */
export const CHANGED_OVER = 40;
/** A printer is told again only this long after its last alert. */
export const ALERT_GAP_MS = 600_000;

/** `GREY_WIDTH` × `GREY_HEIGHT` grey levels, row by row. */
export type GreyPicture = Uint8Array;

/** A decoded picture drawn scaled on `canvas` (`GREY_WIDTH` × `GREY_HEIGHT`) and read as grey levels. */
export function shrinkToGrey(bitmap: ImageBitmap, canvas: HTMLCanvasElement | OffscreenCanvas): GreyPicture {
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('The picture could not be drawn.');
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, 0, 0, GREY_WIDTH, GREY_HEIGHT);
  const { data } = context.getImageData(0, 0, GREY_WIDTH, GREY_HEIGHT);
  const grey = new Uint8Array(GREY_WIDTH * GREY_HEIGHT);
  for (let at = 0; at < grey.length; at++) grey[at] = Math.round(0.299 * data[4 * at]! + 0.587 * data[4 * at + 1]! + 0.114 * data[4 * at + 2]!);
  return grey;
}

/** A JPEG or PNG as a small grey picture, decoded and drawn on the page's thread. */
export async function greyPicture(bytes: Uint8Array): Promise<GreyPicture> {
  const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>]));
  try {
    const canvas = document.createElement('canvas');
    canvas.width = GREY_WIDTH;
    canvas.height = GREY_HEIGHT;
    return shrinkToGrey(bitmap, canvas);
  } finally {
    bitmap.close();
  }
}

function meanDifference(one: GreyPicture, other: GreyPicture): number {
  let sum = 0;
  for (let at = 0; at < one.length; at++) sum += Math.abs(one[at]! - (other[at] ?? 0));
  return sum / one.length;
}

/** One printer's pictures of the last `KEPT_MS`, oldest first, and when it was last told. */
export interface WatchedPrint {
  pictures: { at: number; grey: GreyPicture }[];
  alertedAt: number | null;
}

export const unwatched = (): WatchedPrint => ({ pictures: [], alertedAt: null });

/** Keeps a picture taken at `at`; answers whether to alert: changed, and over the gap since the last alert. */
export function takePicture(watched: WatchedPrint, grey: GreyPicture, at: number): boolean {
  watched.pictures = watched.pictures.filter((picture) => picture.at > at - KEPT_MS);
  const compared = watched.pictures.findLast((picture) => picture.at <= at - COMPARED_AGE_MS);
  watched.pictures.push({ at, grey });
  const changed = compared !== undefined && meanDifference(grey, compared.grey) > CHANGED_OVER;
  if (!changed || (watched.alertedAt !== null && at - watched.alertedAt <= ALERT_GAP_MS)) return false;
  watched.alertedAt = at;
  return true;
}
