// The library as a CSV table: one row a live model, with its prints and print settings.

import { printSummary, type JournalEntry } from '../printRecords/journal';
import { roundGrams } from '../printRecords/spools';
import type { ItemView } from '../records/itemView';
import { effectivePrintSettings, type Preset } from '../records/presets';
import { summarizePrintSettings } from '../records/printSettings';
import { sortByName } from '../records/recordNames';
import { STATS_TEXT } from '../platform/edition';

// A spreadsheet reads a field that starts with one of these as a formula.
const FORMULA_START = /^[=+\-@\t\r]/;

/** Text with its quotes doubled, to go inside a field's quotes. */
const escaped = (text: string): string => (text.includes('"') ? text.replace(/"/g, '""') : text);

/** Text the user typed, which may not start a formula. */
const typed = (text: string): string => escaped(FORMULA_START.test(text) ? `'${text}` : text);

/** Fields already escaped (our numbers need none) as one row: each in quotes, commas between. */
const csvRow = (fields: readonly (string | number)[]): string => `"${fields.join('","')}"`;

function localDate(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
}

function row(item: ItemView, prints: readonly JournalEntry[], presets: readonly Preset[]): string {
  const summary = printSummary(prints);
  const grams = prints.reduce((sum, entry) => sum + (entry.estimatedGrams ?? 0), 0);
  const settings = effectivePrintSettings(item.printSettings, presets).settings;
  return csvRow([
    typed(item.displayName),
    escaped(item.category),
    typed(item.material ?? ''),
    typed(item.tags.join('; ')),
    typed(item.folderPaths.join('; ')),
    typed(item.originalFilename),
    item.byteCount,
    escaped(item.importedAt),
    summary.count,
    summary.succeeded,
    summary.failed,
    escaped(summary.lastPrintedAt ?? ''),
    summary.averageRating === null ? '' : summary.averageRating.toFixed(1),
    roundGrams(grams),
    escaped(settings ? summarizePrintSettings(settings) : ''),
  ]);
}

/** The live models by name as CSV (every field quoted, CRLF rows) and the base of its file name. */
export function buildCsv(
  models: readonly ItemView[],
  prints: ReadonlyMap<string, readonly JournalEntry[]>,
  presets: readonly Preset[],
  now: Date = new Date(),
): { text: string; base: string } {
  const sorted = sortByName(models, (item) => item.displayName);
  const rows = [csvRow(STATS_TEXT.csvColumns.map(escaped)), ...sorted.map((item) => row(item, prints.get(item.id) ?? [], presets))];
  return { text: `${rows.join('\r\n')}\r\n`, base: `corvantile-${localDate(now)}` };
}
