// A library folder as Corvantile writes it, made by a test: the marker, records with stamped
// fields in their kind's folder, and model files stored once by their SHA-256.
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export const DAY_MS = 86_400_000;

/** The time `days` ago as an ISO text. */
export const daysAgo = (days) => new Date(Date.now() - days * DAY_MS).toISOString();

/** A field stamp of the given device, `days` ago. */
export const stampOf = (device, days = 30) => `${String(Date.now() - days * DAY_MS).padStart(15, '0')}-0000-${device}`;

export function writeLibraryFile(library, path, data) {
  mkdirSync(dirname(join(library, path)), { recursive: true });
  writeFileSync(join(library, path), data);
}

export function writeMarker(library, libraryID) {
  writeLibraryFile(library, 'corvantile.json', JSON.stringify({ libraryID, minReaderVersion: 1 }));
}

/** A record of `kind` whose every field carries `stamp`; items live in items/, other kinds under printing/. */
export function writeRecord(library, kind, id, values, stamp) {
  const fields = Object.fromEntries(Object.entries(values).map(([name, v]) => [name, { t: stamp, v }]));
  const folder = kind === 'item' ? 'items' : `printing/${kind}`;
  writeLibraryFile(library, `${folder}/${id}.json`, `${JSON.stringify({ fields, format: 1, id, kind }, null, 2)}\n`);
}

/** Marks every achievement seen, so that none is announced after the status texts a test reads. */
export function writeAchievementsSeen(library, stamp) {
  const seen = ['first-model', 'first-collection', 'first-spool', 'first-print', 'ten-prints', 'five-stars'];
  writeRecord(library, 'setting', 'achievements', Object.fromEntries(seen.map((id) => [`seen.${id}`, true])), stamp);
}

/** The field values of the record `id` in the library's `folder`. */
export function readRecord(library, folder, id) {
  const { fields } = JSON.parse(readFileSync(join(library, folder, `${id}.json`), 'utf8'));
  return Object.fromEntries(Object.entries(fields).map(([name, { v }]) => [name, v]));
}

/** Stores the file's text in blobs/ and answers the item fields that name it. */
export function writeBlob(library, name, text) {
  const sha256 = createHash('sha256').update(text).digest('hex');
  const ext = name.split('.').pop().toLowerCase();
  writeLibraryFile(library, `blobs/${sha256}.${ext}`, text);
  return { originalFilename: name, sha256, ext, byteCount: Buffer.byteLength(text) };
}

/** The live records of a kind's folder under printing/, each its id and field values. */
export function livePrintingRecords(library, kind) {
  const folder = join(library, 'printing', kind);
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .map((name) => JSON.parse(readFileSync(join(folder, name), 'utf8')))
    .filter((record) => record.deleted?.v !== true)
    .map((record) => ({ id: record.id, ...Object.fromEntries(Object.entries(record.fields).map(([field, { v }]) => [field, v])) }));
}
