// The moment the page's first screen has been painted, which work that screen does not need waits
// for. A page whose frames do not come (a hidden window draws none) counts as painted five seconds
// after its first screen was put in place; a busy machine's first frame can take over a second.

const PAINT_AT_LATEST_MS = 5000;

let painted: () => void = () => undefined;
let isPainted = false;
const firstPaint = new Promise<void>((resolve) => {
  painted = resolve;
}).then(() => {
  isPainted = true;
});

/** Settles once the first screen has been painted. */
export function firstScreenPainted(): Promise<void> {
  return firstPaint;
}

/** Whether the first screen has been painted (as `firstScreenPainted` has settled). */
export function firstScreenIsPainted(): boolean {
  return isPainted;
}

/**
 * Called once the first screen is in the page: it is painted at the end of the next frame. What
 * waits for that paint runs in a task of its own after the frame that follows, not among that
 * frame's callbacks, which would otherwise all wait for it.
 */
export function firstScreenShown(): void {
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => painted(), 0)));
  setTimeout(() => painted(), PAINT_AT_LATEST_MS);
}
