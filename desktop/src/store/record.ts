// Stamped records: validation, the field-by-field merge (the later stamp wins) and the change
// entries of the change log.

import { isObject, setMember, type Json } from './canonical';
import { compareStamps, isStamp, laterStamp } from './stamp';

export interface StampedValue {
  v: Json;
  t: string;
  [member: string]: Json;
}

export interface StoreRecord {
  format: number;
  id: string;
  kind: string;
  fields: Record<string, StampedValue>;
  deleted?: StampedValue;
  [member: string]: unknown;
}

/** One field set at one stamp; the field "deleted" stands for the delete marker. */
export interface ChangeEntry {
  id: string;
  kind: string;
  field: string;
  v: Json;
  t: string;
}

export const DELETED_FIELD = 'deleted';

const OWN_MEMBERS = new Set(['format', 'id', 'kind', 'fields', DELETED_FIELD]);

export class RecordError extends Error {
  override name = 'RecordError';
}

function fieldOf(fields: Record<string, StampedValue>, name: string): StampedValue | undefined {
  return Object.hasOwn(fields, name) ? fields[name] : undefined;
}

/** `matched` is a stamp already found valid, which needs no second look. */
function isStampedValue(value: unknown, matched?: string): value is StampedValue {
  return isObject(value) && 'v' in value && ((matched !== undefined && value.t === matched) || isStamp(value.t));
}

function isNonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

export function validateRecord(value: unknown): StoreRecord {
  if (!isObject(value)) throw new RecordError('a record is a JSON object');
  if (!isNonEmptyText(value.id)) throw new RecordError('a record needs an id');
  if (!isNonEmptyText(value.kind)) throw new RecordError('a record needs a kind');
  if (typeof value.format !== 'number') throw new RecordError('a record needs a format number');
  if (!isObject(value.fields)) throw new RecordError('a record needs fields');
  // A record's fields mostly share one stamp, which is matched against the pattern once.
  let matched: string | undefined;
  for (const [name, field] of Object.entries(value.fields)) {
    if (!isStampedValue(field, matched)) throw new RecordError(`field "${name}" has no valid stamp`);
    matched = field.t;
  }
  if (DELETED_FIELD in value && !isStampedValue(value.deleted)) {
    throw new RecordError('the delete marker has no valid stamp');
  }
  return value as StoreRecord;
}

/** The stamped value with the later stamp; on equal stamps the first. */
export function laterValue(a: StampedValue | undefined, b: StampedValue | undefined): StampedValue | undefined {
  if (a === undefined) return b;
  if (b === undefined) return a;
  return compareStamps(b.t, a.t) > 0 ? b : a;
}

export function latestStamp(record: StoreRecord): string | undefined {
  let latest = record.deleted?.t;
  for (const field of Object.values(record.fields)) latest = laterStamp(latest, field.t);
  return latest;
}

/** Every stamp a record holds: its fields' and its delete marker's. */
export function recordStamps(record: StoreRecord): string[] {
  const stamps = Object.values(record.fields).map((field) => field.t);
  if (record.deleted) stamps.push(record.deleted.t);
  return stamps;
}

function extraMembers(record: StoreRecord): [string, unknown][] {
  return Object.entries(record).filter(([name]) => !OWN_MEMBERS.has(name));
}

function isNewerForExtras(a: StoreRecord, b: StoreRecord): boolean {
  const latestA = latestStamp(a);
  const latestB = latestStamp(b);
  return latestB === undefined || (latestA !== undefined && compareStamps(latestA, latestB) >= 0);
}

export function mergeRecords(a: StoreRecord, b: StoreRecord): StoreRecord {
  if (a.id !== b.id) throw new RecordError('cannot merge records with different ids');
  if (a.kind !== b.kind) throw new RecordError('cannot merge records of different kinds');
  const fields: Record<string, StampedValue> = {};
  const names = new Set([...Object.keys(a.fields), ...Object.keys(b.fields)]);
  for (const name of [...names].sort()) {
    setMember(fields, name, laterValue(fieldOf(a.fields, name), fieldOf(b.fields, name))!);
  }
  const [older, newer] = isNewerForExtras(a, b) ? [b, a] : [a, b];
  const merged: StoreRecord = { format: Math.max(a.format, b.format), id: a.id, kind: a.kind, fields };
  for (const [name, value] of [...extraMembers(older), ...extraMembers(newer)]) setMember(merged, name, value);
  const deleted = laterValue(a.deleted, b.deleted);
  if (deleted) merged.deleted = deleted;
  return merged;
}

export function isDeleted(record: StoreRecord): boolean {
  return record.deleted?.v === true;
}

export function emptyRecord(kind: string, id: string): StoreRecord {
  return { format: 1, id, kind, fields: {} };
}

export function withChanges(record: StoreRecord, changes: Record<string, Json>, stamp: string): StoreRecord {
  const fields = { ...record.fields };
  for (const [name, value] of Object.entries(changes)) setMember(fields, name, { v: value, t: stamp });
  return { ...record, fields };
}

export function withDeleted(record: StoreRecord, value: boolean, stamp: string): StoreRecord {
  return { ...record, deleted: { v: value, t: stamp } };
}

function stampedOf(entry: ChangeEntry): StampedValue {
  return { v: entry.v, t: entry.t };
}

export function recordFromChanges(id: string, kind: string, entries: ChangeEntry[]): StoreRecord {
  const record = emptyRecord(kind, id);
  for (const entry of entries) {
    if (entry.id !== id || entry.kind !== kind) continue;
    if (entry.field === DELETED_FIELD) {
      record.deleted = laterValue(record.deleted, stampedOf(entry));
    } else {
      setMember(record.fields, entry.field, laterValue(fieldOf(record.fields, entry.field), stampedOf(entry))!);
    }
  }
  return record;
}

/** The value a record holds for a field; the field "deleted" stands for the delete marker. */
export function heldValue(record: StoreRecord, field: string): StampedValue | undefined {
  return field === DELETED_FIELD ? record.deleted : fieldOf(record.fields, field);
}

/** The entries of this record's id that it lacks or holds under an earlier stamp. */
export function changesNotIn(record: StoreRecord, entries: ChangeEntry[]): ChangeEntry[] {
  return entries.filter((entry) => {
    if (entry.id !== record.id) return false;
    const held = heldValue(record, entry.field);
    return held === undefined || compareStamps(held.t, entry.t) < 0;
  });
}

export function changeEntry(record: StoreRecord, field: string, value: StampedValue): ChangeEntry {
  return { id: record.id, kind: record.kind, field, v: value.v, t: value.t };
}
