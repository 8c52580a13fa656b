// The first steps of showing a model: whether the view draws its kind, and its bytes read under a
// time limit, or the message the view shows instead.

import { canDrawKind } from './modelGeometry';
import { cannotDrawText, loadFailureText, NOT_IN_LIBRARY_TEXT, SLOW_TEXT } from './viewerTexts';

export const SLOW_LOAD_MS = 60_000;

export interface ViewerMessage {
  text: string;
  /** Whether "Try Again" is offered. */
  retry: boolean;
}

export type ViewerState = { kind: 'loading' } | ({ kind: 'message' } & ViewerMessage) | { kind: 'ready' };

export type ReadForView = { bytes: Uint8Array } | { message: ViewerMessage };

/** A load that answers after the time limit is passed over. */
export async function readForView(ext: string, load: () => Promise<Uint8Array | null>, slowText?: string): Promise<ReadForView> {
  if (!canDrawKind(ext)) return { message: { text: cannotDrawText(ext), retry: false } };
  let timer: ReturnType<typeof setTimeout> | undefined;
  const slow = new Promise<'slow'>((resolve) => {
    timer = setTimeout(() => resolve('slow'), SLOW_LOAD_MS);
  });
  let answer: Uint8Array | null | 'slow';
  try {
    answer = await Promise.race([load(), slow]);
  } catch (error) {
    return { message: { text: loadFailureText(error), retry: true } };
  } finally {
    clearTimeout(timer);
  }
  if (answer === 'slow') return { message: { text: slowText ?? SLOW_TEXT, retry: true } };
  if (answer === null || answer === undefined) return { message: { text: NOT_IN_LIBRARY_TEXT, retry: false } };
  return { bytes: answer };
}
