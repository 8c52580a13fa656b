// Reading the stored values of records that other computers, older versions and backups wrote:
// every reader checks what it finds.

import type { Json } from '../store/canonical';
import type { StoreRecord } from '../store/record';

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

/** The stored value of a field, undefined when the record has no such field. */
export function fieldValue(record: StoreRecord, name: string): unknown {
  return Object.hasOwn(record.fields, name) ? record.fields[name]!.v : undefined;
}

/** The value when it is text, else the empty text. */
export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The value when it is a text that is not empty, else the fallback. */
export function textOr(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

/** A colour read from a record: the stored text when it is "#" and six hexadecimal digits, else the fallback. */
export function checkedColor(value: unknown, fallback: string): string {
  return typeof value === 'string' && HEX_COLOR.test(value) ? value : fallback;
}

/** The ids after `prefix` of the boolean fields that are true, such as "in." + item id. */
export function idsMarkedTrue(record: StoreRecord, prefix: string): Set<string> {
  const ids = new Set<string>();
  for (const [name, field] of Object.entries(record.fields)) {
    if (name.startsWith(prefix) && name.length > prefix.length && field.v === true) ids.add(name.slice(prefix.length));
  }
  return ids;
}

/** The membership fields ("in." + id = state) for the ids whose state differs from the wanted one. */
export function membershipChanges(prefix: string, members: ReadonlySet<string>, ids: Iterable<string>, state: boolean): Record<string, Json> {
  const changes: Record<string, Json> = {};
  for (const id of ids) if (members.has(id) !== state) changes[`${prefix}${id}`] = state;
  return changes;
}

/** A reader of record views that reads each stored record once: the same record gives the same view. */
export function cachedView<T>(read: (record: StoreRecord) => T): (record: StoreRecord) => T {
  const views = new WeakMap<StoreRecord, T>();
  return (record) => {
    let view = views.get(record);
    if (view === undefined) {
      view = read(record);
      views.set(record, view);
    }
    return view;
  };
}

export function isoTime(now: number): string {
  return new Date(now).toISOString();
}
