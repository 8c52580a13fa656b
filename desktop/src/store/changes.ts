// What a load or a batch changed: the kinds and ids that listeners are told.

import type { StoreRecord } from './record';

/** What one load or batch changed, told to every listener. */
export interface StoreChange {
  /** For each kind, the ids of the records that were added, changed or went away; empty when none. */
  readonly changed: ReadonlyMap<string, ReadonlySet<string>>;
}

export type Changes = Map<string, Set<string>>;

export function noteChange(changes: Changes, kind: string, id: string): void {
  let ids = changes.get(kind);
  if (!ids) changes.set(kind, (ids = new Set()));
  ids.add(id);
}

/** The ids whose record object differs between two indexes, gone ones included. */
export function changesBetween(
  before: Map<string, Map<string, StoreRecord>>,
  after: Map<string, Map<string, StoreRecord>>,
): Changes {
  const changes: Changes = new Map();
  for (const kind of new Set([...before.keys(), ...after.keys()])) {
    const old = before.get(kind) ?? new Map<string, StoreRecord>();
    const now = after.get(kind) ?? new Map<string, StoreRecord>();
    for (const [id, record] of now) if (old.get(id) !== record) noteChange(changes, kind, id);
    for (const id of old.keys()) if (!now.has(id)) noteChange(changes, kind, id);
  }
  return changes;
}
