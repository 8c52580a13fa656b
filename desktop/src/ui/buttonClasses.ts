// The class names of the page's common buttons, so that each kind looks alike wherever it stands.

/** A bordered button of a toolbar, a form or a dialog. */
export const BORDERED_BUTTON = 'rounded-lg border border-line-bright px-3 py-1.5 text-sm text-fg hover:bg-card-hover disabled:opacity-40';

/** The accent-filled button of the main action beside bordered ones. */
export const FILLED_BUTTON = 'rounded-lg bg-accent px-3 py-1.5 text-sm font-semibold text-on-accent hover:bg-accent-pressed disabled:opacity-40';

/** The small bordered button of a bar or a list row. */
export const SMALL_BORDERED_BUTTON = 'rounded-lg border border-line-bright px-2.5 py-1 text-xs text-fg hover:bg-card-hover disabled:opacity-40';
