// The class names of the page's small headings, so that each kind looks alike wherever it stands.

/** The heading of one section of a side panel, such as the model page's "Info" and "Layers". */
export const PANEL_HEADING = 'mb-2 text-xs font-semibold uppercase tracking-wider text-fg-subtle';
