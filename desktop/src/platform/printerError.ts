// The failures of requests to printers: a kind the page tells apart, and the sentence for the user.

export type PrinterErrorKind = 'timeout' | 'refused' | 'dns' | 'other';

const KINDS: readonly string[] = ['timeout', 'refused', 'dns', 'other'];

export class PrinterError extends Error {
  constructor(
    readonly kind: PrinterErrorKind,
    message: string,
  ) {
    super(message);
    this.name = 'PrinterError';
  }
}

/**
 * A kinded failure text ("dns:…") as a `PrinterError`: the kind before the first colon when it is
 * one of the four, else "other"; the message after that colon, or the whole text without one.
 */
export function printerError(failure: unknown): PrinterError {
  if (failure instanceof PrinterError) return failure;
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure);
  const colon = text.indexOf(':');
  if (colon < 0) return new PrinterError('other', text);
  const kind = text.slice(0, colon);
  return new PrinterError(KINDS.includes(kind) ? (kind as PrinterErrorKind) : 'other', text.slice(colon + 1));
}
