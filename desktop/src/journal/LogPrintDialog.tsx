// The Log Print dialog of a model's page: how the print went, its spool, grams, time and a note.
// Logging writes the entry and the spool's grams in one batch, then hands back the closing message.

import { useMemo, useState, type ReactNode } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { LOG_PRINT_TEXT as TEXT } from '../platform/edition';
import { failureModeLabel, failureModes, type JournalEntry } from '../printRecords/journal';
import { spoolDisplayName } from '../printRecords/spools';
import type { ItemView } from '../records/itemView';
import { materialForRules } from '../records/smartCollections';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import { useOneAtATime } from '../ui/oneAtATime';
import { announcePrint, loggableSpools, logPrint, printDraft, type PrintDraft } from './logPrint';

export const LOG_FIELD = 'w-full rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg placeholder:text-fg-subtle';
const CHOICE = 'rounded-lg border px-3 py-1.5 text-sm aria-pressed:border-accent aria-pressed:bg-accent/15 aria-pressed:text-accent border-line-bright text-fg-muted';

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-sm text-fg-muted">
      {label}
      {children}
    </label>
  );
}

function Stars({ rating, onRate }: { rating: number; onRate: (rating: number) => void }) {
  return (
    <div role="group" aria-label={TEXT.rating} className="flex gap-1">
      {[1, 2, 3, 4, 5].map((stars) => (
        <button
          key={stars}
          type="button"
          aria-label={TEXT.stars(stars)}
          aria-pressed={rating === stars}
          onClick={() => onRate(rating === stars ? 0 : stars)}
          className={`text-xl leading-none ${stars <= rating ? 'text-warn' : 'text-fg-subtle'} hover:text-warn`}
        >
          ★
        </button>
      ))}
    </div>
  );
}

interface LogPrintDialogProps {
  item: ItemView;
  onClose: () => void;
  /** Called with the closing message and the entry written once the print is logged. */
  onLogged: (message: string, entry: JournalEntry) => void;
}

export function LogPrintDialog({ item, onClose, onLogged }: LogPrintDialogProps) {
  const { libraryStore: store } = useLibrary();
  const data = useLibraryData();
  const spools = useMemo(() => loggableSpools(data.spools), [data.spools]);
  const [draft, setDraft] = useState<PrintDraft>(() => printDraft(item.assignedSpoolID, spools));
  const { busy, problem, run } = useOneAtATime(TEXT.notLogged);
  useEscapeToClose(onClose);
  const change = (fields: Partial<PrintDraft>) => setDraft((now) => ({ ...now, ...fields }));

  const submit = () =>
    void run(async () => {
      const logged = await logPrint(store, item.id, draft, materialForRules(item, data.presets));
      onLogged(await announcePrint(store, item, logged), logged.entry);
      onClose();
    });

  return (
    <ModalDialog label={TEXT.title} testId="log-print" backdrop="z-[60] bg-black/60" onClose={onClose} className="flex max-h-full w-full max-w-md flex-col gap-4 overflow-y-auto p-6">
      <h2 className="text-lg font-bold text-fg">{TEXT.title}</h2>
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <div role="group" aria-label="How the print went" className="flex gap-2">
          <button type="button" aria-pressed={draft.success} onClick={() => change({ success: true })} className={CHOICE}>
            {TEXT.success}
          </button>
          <button type="button" aria-pressed={!draft.success} onClick={() => change({ success: false })} className={CHOICE}>
            {TEXT.failed}
          </button>
        </div>
        {draft.success ? (
          <Stars rating={draft.rating} onRate={(rating) => change({ rating })} />
        ) : (
          <Field label={TEXT.failureMode}>
            <select value={draft.failureMode} onChange={(event) => change({ failureMode: event.target.value })} className={LOG_FIELD}>
              <option value="">{TEXT.noFailureMode}</option>
              {failureModes.map((mode) => (
                <option key={mode} value={mode}>
                  {failureModeLabel(mode)}
                </option>
              ))}
            </select>
          </Field>
        )}
        <Field label={TEXT.spool}>
          <select value={draft.spoolID} onChange={(event) => change({ spoolID: event.target.value })} className={LOG_FIELD}>
            <option value="">{TEXT.noSpool}</option>
            {spools.map((spool) => (
              <option key={spool.id} value={spool.id}>
                {spoolDisplayName(spool)}
              </option>
            ))}
          </select>
        </Field>
        <div className="flex gap-3">
          <Field label={TEXT.grams}>
            <input inputMode="decimal" placeholder={TEXT.gramsPlaceholder} value={draft.grams} onChange={(event) => change({ grams: event.target.value })} className={LOG_FIELD} />
          </Field>
          <Field label={TEXT.minutes}>
            <input inputMode="numeric" placeholder={TEXT.minutesPlaceholder} value={draft.minutes} onChange={(event) => change({ minutes: event.target.value })} className={LOG_FIELD} />
          </Field>
        </div>
        <Field label={TEXT.note}>
          <textarea rows={3} maxLength={2000} value={draft.note} onChange={(event) => change({ note: event.target.value })} className={LOG_FIELD} />
        </Field>
        {problem !== null && (
          <p role="alert" className="text-sm text-bad">
            {problem}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className={BORDERED_BUTTON}>
            {TEXT.cancel}
          </button>
          <button type="submit" disabled={busy} className={FILLED_BUTTON}>
            {TEXT.save}
          </button>
        </div>
      </form>
    </ModalDialog>
  );
}
