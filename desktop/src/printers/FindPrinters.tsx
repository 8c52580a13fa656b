// "Find Printers": asks the native side which printers answer on this computer's networks and lists
// them, each with "Add" (which fills the add form) or "Already added". Nothing is added here.

import { useState } from 'react';

import { PRINTER_TEXT } from '../platform/edition';
import type { FoundPrinter, PrintingMember } from '../platform/types';
import type { PrinterFields, PrinterView } from '../printRecords/printers';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { failureText } from '../ui/failureText';
import { alreadyAdded, formFields } from './foundPrinters';

type Search = { state: 'idle' } | { state: 'looking' } | { state: 'found'; found: FoundPrinter[] } | { state: 'failed'; message: string };

export function FindPrinters({ printing, printers, onAdd }: { printing: PrintingMember; printers: readonly PrinterView[]; onAdd: (fields: PrinterFields) => void }) {
  const [search, setSearch] = useState<Search>({ state: 'idle' });

  const find = () => {
    setSearch({ state: 'looking' });
    printing.find().then(
      (found) => setSearch({ state: 'found', found }),
      (error: unknown) => setSearch({ state: 'failed', message: failureText(error, PRINTER_TEXT.findFailed) }),
    );
  };

  return (
    <section className="space-y-2">
      <button type="button" data-testid="printers-find" disabled={search.state === 'looking'} onClick={find} className={BORDERED_BUTTON}>
        {PRINTER_TEXT.find}
      </button>
      {search.state === 'looking' && <p className="text-sm text-fg-muted">{PRINTER_TEXT.looking}</p>}
      {search.state === 'failed' && (
        <p role="alert" className="text-sm text-bad">
          {search.message}
        </p>
      )}
      {search.state === 'found' && search.found.length === 0 && <p className="text-sm text-fg-muted">{PRINTER_TEXT.noneFound}</p>}
      {search.state === 'found' && search.found.length > 0 && (
        <ul data-testid="found-printers" className="space-y-1">
          {search.found.map((found) => (
            <li key={`${found.url} ${found.apiType}`} data-testid="found-printer" className="flex items-center gap-3 rounded-lg border border-line px-3 py-2 text-sm">
              <span className="min-w-0 flex-1 truncate text-fg">{found.name}</span>
              <span className="text-fg-muted">{found.url}</span>
              {alreadyAdded(found, printers) ? (
                <span className="text-fg-subtle">{PRINTER_TEXT.alreadyAdded}</span>
              ) : (
                <button type="button" onClick={() => onAdd(formFields(found))} className={BORDERED_BUTTON}>
                  {PRINTER_TEXT.addFound}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
