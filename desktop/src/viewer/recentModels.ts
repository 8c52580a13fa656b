// The models opened most recently, newest first, kept under `cn_recent` as a JSON list of ids.

import { useCallback, useRef, useState } from 'react';

import { writeStored } from '../ui/storedChoice';

const KEY = 'cn_recent';
const MAX_RECENT = 6;

/** The stored ids: only text entries, at most six; anything unreadable is an empty list. */
export function readRecentModels(): string[] {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(KEY) ?? '[]');
    if (!Array.isArray(stored)) return [];
    return stored.filter((id): id is string => typeof id === 'string').slice(0, MAX_RECENT);
  } catch {
    return [];
  }
}

/** The recent ids, read once when the component is made, and `push`, which puts an id first and stores the list. */
export function useRecentModels(): { ids: string[]; push: (id: string) => void } {
  const [ids, setIds] = useState(readRecentModels);
  const current = useRef(ids);
  const push = useCallback((id: string) => {
    if (current.current[0] === id) return;
    const next = [id, ...current.current.filter((other) => other !== id)].slice(0, MAX_RECENT);
    current.current = next;
    setIds(next);
    writeStored(KEY, JSON.stringify(next));
  }, []);
  return { ids, push };
}
