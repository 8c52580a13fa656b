// The printers sheet: every printer of the library with its status and print actions, and a form
// that adds one. Escape closes the sheet alone, also when it stands over another dialog.

import { useState } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { PRINTER_TEXT } from '../platform/edition';
import { platform } from '../platform/platform';
import { addPrinter, type PrinterFields } from '../printRecords/printers';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import { FindPrinters } from './FindPrinters';
import { PrinterCard } from './PrinterCard';
import { offeredTypes, PrinterForm, saveSecrets, type PrinterSecrets } from './PrinterForm';

export function PrintersSheet({ readOnly, onClose }: { readOnly: boolean; onClose: () => void }) {
  const { libraryStore } = useLibrary();
  const { printers } = useLibraryData();
  // Raised when secrets were saved for a new printer, whose card may have asked before it was there.
  const [keysSaved, setKeysSaved] = useState(0);
  // A found printer's fields; each "Add" starts the add form again from them.
  const [formStart, setFormStart] = useState<{ fields: PrinterFields; count: number } | null>(null);
  useEscapeToClose(onClose);

  const add = async (fields: PrinterFields, secrets: PrinterSecrets) => {
    const printer = await addPrinter(libraryStore, fields);
    const refused = await saveSecrets(platform.printing, printer, secrets);
    setKeysSaved((count) => count + 1);
    return refused;
  };

  return (
    <ModalDialog label={PRINTER_TEXT.sheetTitle} testId="printers" onClose={onClose} className="flex max-h-[85vh] w-full max-w-2xl flex-col">
      <header className="flex items-center gap-3 border-b border-line px-5 py-3">
        <h2 className="flex-1 text-base font-semibold text-fg">{PRINTER_TEXT.sheetTitle}</h2>
        <button type="button" onClick={onClose} className={BORDERED_BUTTON}>
          {PRINTER_TEXT.close}
        </button>
      </header>
      <div className="min-h-0 flex-1 space-y-5 overflow-y-auto px-5 py-4">
        {!readOnly && <FindPrinters printing={platform.printing} printers={printers} onAdd={(fields) => setFormStart((last) => ({ fields, count: (last?.count ?? 0) + 1 }))} />}
        {printers.length === 0 ? (
          <p className="text-sm text-fg-muted">{readOnly ? PRINTER_TEXT.noneReadOnly : PRINTER_TEXT.none}</p>
        ) : (
          <ul className="space-y-3">
            {printers.map((printer) => (
              <PrinterCard key={printer.id} printer={printer} printing={platform.printing} store={libraryStore} readOnly={readOnly} keysSaved={keysSaved} />
            ))}
          </ul>
        )}
        {!readOnly && (
          <section data-testid="printer-add" className="space-y-3 rounded-xl border border-dashed border-line-bright p-4">
            <h3 className="text-sm font-semibold text-fg">{PRINTER_TEXT.addHeading}</h3>
            <PrinterForm
              key={formStart?.count ?? 0}
              types={offeredTypes(platform.printing)}
              start={formStart?.fields}
              submitLabel={PRINTER_TEXT.add}
              busyLabel={PRINTER_TEXT.adding}
              onSubmit={add}
            />
          </section>
        )}
      </div>
    </ModalDialog>
  );
}
