// The print journal as a list, newest first: each print's day, model, outcome, rating, filament,
// time and note. The statistics page and the printed report both show it.

import type { JournalEntry } from '../printRecords/journal';
import { durationText } from '../printRecords/journal';
import { STATS_TEXT } from '../platform/edition';
import type { ItemView } from '../records/itemView';

interface JournalListProps {
  entries: readonly JournalEntry[];
  /** The models the entries may name, live or deleted, by id. */
  models: ReadonlyMap<string, ItemView>;
  /** Opens a model's page; without it the model's name is plain text. */
  onOpen?: (item: ItemView) => void;
}

const dayText = (timestamp: string) => {
  const time = Date.parse(timestamp);
  return Number.isFinite(time) ? new Date(time).toLocaleDateString() : '';
};

export function journalFacts(entry: JournalEntry): string[] {
  const facts = [entry.success ? STATS_TEXT.success : STATS_TEXT.failed];
  if (entry.success && entry.rating > 0) facts.push('★'.repeat(entry.rating));
  if (entry.estimatedGrams !== null) facts.push(`${Math.round(entry.estimatedGrams * 10) / 10} g`);
  if (entry.actualDurationSeconds !== null) facts.push(durationText(entry.actualDurationSeconds));
  return facts;
}

export function JournalList({ entries, models, onOpen }: JournalListProps) {
  return (
    <ol className="divide-y divide-line">
      {entries.map((entry) => {
        const item = models.get(entry.fileID);
        const name = item?.displayName ?? entry.fileID;
        return (
          <li key={entry.id} data-testid="journal-entry" className="flex flex-wrap items-baseline gap-x-3 gap-y-1 py-2 text-sm">
            <span className="w-24 shrink-0 text-fg-subtle">{dayText(entry.timestamp)}</span>
            {item && onOpen ? (
              <button type="button" className="font-medium text-fg hover:underline" onClick={() => onOpen(item)}>
                {name}
              </button>
            ) : (
              <span className="font-medium text-fg">{name}</span>
            )}
            {journalFacts(entry).map((fact) => (
              <span key={fact} className={fact === STATS_TEXT.failed ? 'text-bad' : fact === STATS_TEXT.success ? 'text-good' : 'text-fg-muted'}>
                {fact}
              </span>
            ))}
            {entry.note !== '' && <span className="basis-full pl-27 text-fg-muted">{entry.note}</span>}
          </li>
        );
      })}
    </ol>
  );
}
