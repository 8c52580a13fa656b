// A user's pick kept in the web view's local storage under one key: read once when the component
// is made, written back at every change.

import { useCallback, useState } from 'react';

/** The stored text when it is one of the allowed values, else the default (also when storage fails). */
export function readStoredChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  try {
    const stored = localStorage.getItem(key);
    return stored !== null && (allowed as readonly string[]).includes(stored) ? (stored as T) : fallback;
  } catch {
    return fallback;
  }
}

/** Stores the text; a storage that refuses it is passed over. */
export function writeStored(key: string, text: string): void {
  try {
    localStorage.setItem(key, text);
  } catch {
    // The value still holds for this component.
  }
}

/** The current value and a setter that changes it at once and stores it, unchecked against `allowed`. */
export function useStoredChoice<T extends string>(key: string, allowed: readonly T[], fallback: T): [T, (value: T) => void] {
  const [value, setValue] = useState(() => readStoredChoice(key, allowed, fallback));
  const choose = useCallback(
    (next: T) => {
      setValue(next);
      writeStored(key, next);
    },
    [key],
  );
  return [value, choose];
}
