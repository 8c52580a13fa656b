// The 3D view's draw modes and the sentences it shows while a model loads or fails to.

export type DrawMode = 'solid' | 'wireframe' | 'xray';

export const drawModes: readonly { mode: DrawMode; label: string }[] = Object.freeze([
  { mode: 'solid', label: 'Solid' },
  { mode: 'wireframe', label: 'Wireframe' },
  { mode: 'xray', label: 'X-Ray' },
]);

export const OPENING_TEXT = 'Opening model…';
export const SLOW_TEXT = "The model's file is taking a long time to read.";
export const UNREADABLE_FILE_TEXT = "The model's file could not be read.";
export const NOT_IN_LIBRARY_TEXT = "This model's file is not in the library folder. It may still be syncing from another computer.";
/** What the repair and transform views say when the file to change is missing. */
export const FILE_NOT_IN_LIBRARY = "This model's file is not in the library folder.";
export const NO_WEBGL_TEXT = 'The 3D view could not be started on this computer.';
export const CANVAS_LABEL =
  '3D view of the model. Drag to turn it and scroll to zoom, or focus it and use the arrow keys to turn it, plus and minus to zoom, and 0 to reset the view. In full screen, the keys 1, 2 and 3 change how it is drawn and R turns rotation on or off.';
export const SHORTCUTS_HINT = '1 Solid · 2 Wireframe · 3 X-Ray · R Rotate';

export function cannotDrawText(ext: string): string {
  return `Corvantile keeps ${ext.toUpperCase()} files but cannot draw them yet.`;
}

/** The error's text as a sentence ending in "."; nothing when it has none. */
export function errorSentence(error: unknown): string | null {
  const message = typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  const text = (typeof error === 'string' ? error : typeof message === 'string' ? message : '').trim();
  if (text === '') return null;
  return text.endsWith('.') ? text : `${text}.`;
}

/** "The model's file could not be read." and the error as a sentence. */
export function loadFailureText(error: unknown): string {
  return `${UNREADABLE_FILE_TEXT} ${errorSentence(error) ?? ''}`.trim();
}
