/** The text of a failure: the text itself, the error's message, or the fallback. */
export function failureText(failure: unknown, fallback: string): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return fallback;
}
