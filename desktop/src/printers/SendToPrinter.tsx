// The model page's "Send to Printer": a G-code model's file to one of the printers that take it,
// started there when asked; a sliced project to a printer in LAN mode, started from its screen.

import { useState } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { PRINTER_TEXT } from '../platform/edition';
import { platform } from '../platform/platform';
import type { ItemView } from '../records/itemView';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { failureText } from '../ui/failureText';
import { PANEL_HEADING } from '../ui/headingClasses';
import { fileFor, sendFile, takesFile } from './sendToPrinter';

type Outcome = { role: 'status' | 'alert'; text: string } | null;

/** Shown for a G-code model of a library that can change, when a printer takes its file. */
export function SendToPrinter({ item, readOnly }: { item: ItemView; readOnly: boolean }) {
  const { libraryStore, openModel } = useLibrary();
  const { printers } = useLibraryData();
  const [chosenId, setChosenId] = useState('');
  const [start, setStart] = useState(false);
  const [sending, setSending] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const reached = (apiType: string) => apiType !== 'bambu' || platform.printing.transport.bambu !== undefined;
  const takers = printers.filter((printer) => {
    const file = fileFor(printer, item);
    return reached(printer.apiType) && file !== null && takesFile(printer, file.name);
  });
  if (readOnly || takers.length === 0) return null;
  const printer = takers.find((each) => each.id === chosenId) ?? takers[0]!;
  const file = fileFor(printer, item)!;
  const startable = printer.apiType !== 'bambu';

  const send = async () => {
    setSending(true);
    setOutcome(null);
    try {
      const sliced = item.slicedFile;
      const bytes = file.sliced && sliced ? await libraryStore.readBlob(sliced.sha256, sliced.ext) : await openModel(item);
      if (bytes === null) throw new Error(PRINTER_TEXT.fileUnreadable);
      const text = await sendFile({ transport: platform.printing.transport, store: libraryStore, item, printer, fileName: file.name, bytes, start: startable && start });
      setOutcome({ role: 'status', text });
    } catch (error) {
      setOutcome({ role: 'alert', text: failureText(error, PRINTER_TEXT.fileUnreadable) });
    } finally {
      setSending(false);
    }
  };

  return (
    <section data-testid="send-to-printer">
      <h3 className={PANEL_HEADING}>{PRINTER_TEXT.sendHeading}</h3>
      <div className="space-y-2 text-sm text-fg">
        <select
          aria-label={PRINTER_TEXT.printer}
          value={printer.id}
          disabled={sending}
          onChange={(event) => setChosenId(event.target.value)}
          className="w-full rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg"
        >
          {takers.map((each) => (
            <option key={each.id} value={each.id}>
              {each.name}
            </option>
          ))}
        </select>
        {startable && (
          <label className="flex items-center gap-2 text-fg-muted">
            <input type="checkbox" checked={start} disabled={sending} onChange={(event) => setStart(event.target.checked)} className="accent-[var(--color-accent)]" />
            {PRINTER_TEXT.startAfter}
          </label>
        )}
        <button type="button" disabled={sending} onClick={() => void send()} className={BORDERED_BUTTON}>
          {sending ? PRINTER_TEXT.sending : PRINTER_TEXT.send}
        </button>
        {outcome !== null && (
          <p role={outcome.role} className={outcome.role === 'alert' ? 'text-bad' : 'text-fg-muted'}>
            {outcome.text}
          </p>
        )}
      </div>
    </section>
  );
}
