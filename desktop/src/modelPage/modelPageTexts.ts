// The texts of a model's page that come from its data: its format, its prints summed up, one line
// per print, and the other models that show the same file.

import { durationText, failureModeLabel, printSummary, type JournalEntry, type SpoolUse } from '../printRecords/journal';
import { roundGrams } from '../printRecords/spools';
import { dateTimeText, relativeTimeInText } from '../records/formatting';
import { isSlicedProject, modelKinds, type ItemView } from '../records/itemView';

/** "3MF, sliced project", the kind's label ("STL"), or the kind in upper case. */
export function formatText(item: Pick<ItemView, 'originalFilename' | 'ext'>): string {
  if (isSlicedProject(item)) return '3MF, sliced project';
  return modelKinds[item.ext] ?? item.ext.toUpperCase();
}

/** "Not printed yet." or "Printed 3 times, 1 failed. Last 2 days ago." */
export function printsSummaryText(prints: readonly JournalEntry[], now: number = Date.now()): string {
  const { count, failed, lastPrintedAt } = printSummary(prints);
  if (count === 0) return 'Not printed yet.';
  const printed = `${count === 1 ? 'Printed once' : `Printed ${count} times`}${failed > 0 ? `, ${failed} failed` : ''}`;
  const last = lastPrintedAt === null ? '' : relativeTimeInText(lastPrintedAt, now);
  return last === '' ? `${printed}.` : `${printed}. Last ${last}.`;
}

/** The failure mode, material, grams and time of a print that has them: "Layer shift · PLA · 12 g · 1 h 30 min". */
export function printFactsLine(entry: JournalEntry): string {
  return [
    failureModeLabel(entry.failureMode),
    entry.materialUsed,
    entry.estimatedGrams === null ? null : `${roundGrams(entry.estimatedGrams)} g`,
    entry.actualDurationSeconds === null ? null : durationText(entry.actualDurationSeconds),
  ]
    .filter((part): part is string => part !== null && part !== '')
    .join(' · ');
}

export function removedPrintText(entry: JournalEntry, givenBack: readonly SpoolUse[]): string {
  const back = givenBack.length > 0 ? ' Its grams are back on the spool.' : '';
  return `Removed the print from ${dateTimeText(entry.timestamp)}.${back}`;
}

export function sameFileHeading(count: number): string {
  return count === 1 ? 'The same file is also shown as:' : `The same file is also shown as ${count} other models:`;
}

/** A folder path for people: "Gifts › 2026". */
export function folderPathText(path: string): string {
  return path.split('/').filter(Boolean).join(' › ');
}
