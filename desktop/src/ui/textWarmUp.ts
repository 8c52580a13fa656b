// The first layout of text in a size and weight the page has not drawn before costs the web view a
// font lookup and its glyphs' first measures (up to 15 ms for one size here), and a library's first
// screen draws several that the opening screen does not. While the library's records are read, a
// line of each is drawn once, in the page's background colour, and taken away.

/** The sizes (px) and weights the library's screen draws its text in. */
export const WARMED_TEXT: readonly { size: number; weight: number; upper?: boolean }[] = [
  { size: 10, weight: 600, upper: true },
  { size: 11, weight: 400 },
  { size: 12, weight: 400 },
  { size: 12, weight: 500 },
  { size: 12, weight: 600 },
  { size: 14, weight: 400 },
  { size: 14, weight: 500 },
  { size: 14, weight: 600 },
  { size: 16, weight: 700 },
];
const SAMPLE = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?\'"()[]-+#%&/ ★▸✓⬡·×📦🔁';
/** Taken away at the latest then, for a window that draws no frames. */
const REMOVE_AT_LATEST_MS = 3000;

/**
 * Lays out and draws one sample line a frame, so that no answer the page waits for meanwhile waits
 * for more than one of them, and takes the lines away in the frame after the last; answers the
 * element that holds them.
 */
export function warmUpText(page: Document = document): HTMLElement {
  const lines = page.createElement('div');
  lines.setAttribute('aria-hidden', 'true');
  lines.style.cssText =
    'position:fixed;left:0;bottom:0;width:100vw;height:12em;contain:strict;pointer-events:none;color:var(--color-bg);background:var(--color-bg);font-family:var(--font-sans)';
  page.body.append(lines);
  const remove = () => lines.remove();
  const next = (at: number) => {
    if (!lines.isConnected) return;
    const sample = WARMED_TEXT[at];
    if (sample === undefined) return remove();
    const line = page.createElement('div');
    line.style.cssText = `font-size:${sample.size}px;font-weight:${sample.weight};line-height:1.2;white-space:nowrap${sample.upper ? ';text-transform:uppercase' : ''}`;
    line.textContent = SAMPLE;
    lines.append(line);
    void line.offsetWidth;
    requestAnimationFrame(() => next(at + 1));
  };
  requestAnimationFrame(() => next(0));
  setTimeout(remove, REMOVE_AT_LATEST_MS);
  return lines;
}
