// The printed report of the library: a layer shown only in print, with the live models and the
// journal. Mounting it prints it; it closes once printing is over.

import { useEffect, useMemo } from 'react';
import { createPortal } from 'react-dom';

import type { JournalEntry } from '../printRecords/journal';
import { STATS_TEXT } from '../platform/edition';
import { dimensionsText } from '../records/formatting';
import type { ItemView } from '../records/itemView';
import { JournalList } from './JournalList';

interface PrintableReportProps {
  /** The live models. */
  models: readonly ItemView[];
  prints: ReadonlyMap<string, readonly JournalEntry[]>;
  journal: readonly JournalEntry[];
  /** Called once printing is over (or cancelled). */
  onDone: () => void;
  now?: Date;
}

export function PrintableReport({ models, prints, journal, onDone, now = new Date() }: PrintableReportProps) {
  const byId = useMemo(() => new Map(models.map((item) => [item.id, item])), [models]);
  useEffect(() => {
    window.addEventListener('afterprint', onDone, { once: true });
    window.print();
    return () => window.removeEventListener('afterprint', onDone);
  }, [onDone]);
  return createPortal(
    <article data-testid="report" className="print-only bg-white p-8 text-black">
      <h1 className="text-2xl font-semibold">{STATS_TEXT.reportTitle}</h1>
      <p className="mb-6 text-sm">{now.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' })}</p>
      <table className="mb-8 w-full text-left text-sm">
        <thead>
          <tr>
            {STATS_TEXT.reportColumns.map((column) => (
              <th key={column} className="border-b border-black py-1 pr-3">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {models.map((item) => (
            <tr key={item.id} data-testid="report-model">
              <td className="py-1 pr-3">{item.displayName}</td>
              <td className="py-1 pr-3">{item.category}</td>
              <td className="py-1 pr-3">{item.material ?? ''}</td>
              <td className="py-1 pr-3">{dimensionsText(item) ?? ''}</td>
              <td className="py-1 pr-3">{prints.get(item.id)?.length ?? 0}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h2 className="mb-2 text-lg font-semibold">{STATS_TEXT.journal}</h2>
      {journal.length === 0 ? <p className="text-sm">{STATS_TEXT.noPrints}</p> : <JournalList entries={journal} models={byId} />}
    </article>,
    document.body,
  );
}
