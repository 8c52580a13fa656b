// The library as a CSV table: one row a live model, with its prints and print settings.

import { printSummary, type JournalEntry } from '../printRecords/journal';
import { roundGrams } from '../printRecords/spools';
import type { ItemView } from '../records/itemView';
import { effectivePrintSettings, type Preset } from '../records/presets';
import { summarizePrintSettings } from '../records/printSettings';
import { compareNames } from '../records/recordNames';
import { STATS_TEXT } from '../platform/edition';

/** A field as its own text (ours) or as text the user typed, which may not start a formula. */
type Field = { own: string } | string;

// A spreadsheet reads a field that starts with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

function quoted(field: Field): string {
  const text = typeof field === 'string' ? (FORMULA_START.test(field) ? `'${field}` : field) : field.own;
  return `"${text.replace(/"/g, '""')}"`;
}

const own = (value: number | string): Field => ({ own: String(value) });

function localDate(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

function row(item: ItemView, prints: readonly JournalEntry[], presets: readonly Preset[]): Field[] {
  const summary = printSummary(prints);
  const grams = prints.reduce((sum, entry) => sum + (entry.estimatedGrams ?? 0), 0);
  const settings = effectivePrintSettings(item.printSettings, presets).settings;
  return [
    item.displayName,
    own(item.category),
    item.material ?? '',
    item.tags.join('; '),
    item.folderPaths.join('; '),
    item.originalFilename,
    own(item.byteCount),
    own(item.importedAt),
    own(summary.count),
    own(summary.succeeded),
    own(summary.failed),
    own(summary.lastPrintedAt ?? ''),
    own(summary.averageRating === null ? '' : summary.averageRating.toFixed(1)),
    own(roundGrams(grams)),
    own(settings ? summarizePrintSettings(settings) : ''),
  ];
}

/** The live models by name as CSV (every field quoted, CRLF rows) and the base of its file name. */
export function buildCsv(
  models: readonly ItemView[],
  prints: ReadonlyMap<string, readonly JournalEntry[]>,
  presets: readonly Preset[],
  now: Date = new Date(),
): { text: string; base: string } {
  const sorted = [...models].sort((a, b) => compareNames(a.displayName, b.displayName));
  const rows = [STATS_TEXT.csvColumns.map(own), ...sorted.map((item) => row(item, prints.get(item.id) ?? [], presets))];
  return { text: rows.map((fields) => `${fields.map(quoted).join(',')}\r\n`).join(''), base: `corvantile-${localDate(now)}` };
}
