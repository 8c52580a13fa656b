// The web view's local storage for this computer's preferences: storage that cannot be read counts
// as empty unless the caller says otherwise, and failed writes are dropped.

/** The stored value, or `unreadable` when local storage cannot be read. */
export function readKey(key: string, unreadable: string | null = null): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return unreadable;
  }
}

/** Answers whether the value was kept. */
export function writeKey(key: string, value: string): boolean {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    localStorage.removeItem(key);
  } catch {
    // ignored, as failed writes are
  }
}
