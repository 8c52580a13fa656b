import type { KeyboardEvent } from 'react';

/** For a slider: arrow keys step it and do not reach a page's window keys, such as next model. */
export function keepArrows(event: KeyboardEvent) {
  if (event.key.startsWith('Arrow')) event.stopPropagation();
}
