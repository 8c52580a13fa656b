// What views ask of the open library's thumbnail pictures, and a stand-in that has none.

import type { ItemView } from '../records/itemView';

export interface Thumbnails {
  /** The model's picture address, or null when it has none; the same promise for the same model while it is kept. */
  url(item: ItemView): Promise<string | null>;
  /** Forgets the models whose file was missing, and tells every listener to ask again. */
  retryMissing(): void;
  /** Calls the listener at every retry; answers how to stop. */
  onRetry(listener: () => void): () => void;
  /** Grows by one with every retry. */
  readonly generation: number;
  /** Releases every picture address handed out. */
  dispose(): void;
}

/** Pictures for no model, never retried: every card shows its placeholder. */
export function noThumbnails(): Thumbnails {
  return {
    url: () => Promise.resolve(null),
    retryMissing: () => undefined,
    onRetry: () => () => undefined,
    generation: 0,
    dispose: () => undefined,
  };
}
