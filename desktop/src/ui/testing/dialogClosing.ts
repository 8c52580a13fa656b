// The two ways every modal dialog of the library closes besides its buttons.

import { fireEvent, screen } from '@testing-library/react';
import { expect, vi, type Mock } from 'vitest';

/**
 * Escape pressed on an element inside the dialog closes it before any window listener sees the
 * key; a press on the dialog itself does not, a press on its backdrop does.
 */
export function expectClosesOnEscapeAndBackdrop(testId: string, inside: HTMLElement, close: Mock): void {
  const windowKeys = vi.fn();
  window.addEventListener('keydown', windowKeys);
  try {
    fireEvent.keyDown(inside, { key: 'Escape' });
    expect(close).toHaveBeenCalledTimes(1);
    expect(windowKeys).not.toHaveBeenCalled();
  } finally {
    window.removeEventListener('keydown', windowKeys);
  }
  const dialog = screen.getByTestId(testId);
  fireEvent.mouseDown(dialog);
  expect(close).toHaveBeenCalledTimes(1);
  fireEvent.mouseDown(dialog.parentElement!);
  expect(close).toHaveBeenCalledTimes(2);
}
