// The Filament sheet: every spool with what is left on it, a form to add or change one, and
// marking a spool empty. A spool's material filters the library by it.

import { useState, type ReactNode } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { SPOOL_TEXT as TEXT } from '../platform/edition';
import { gramsLeft, saveSpool, setSpoolEmpty, spoolDisplayName, spoolDraft, spoolMaterials, spoolSummary, type SpoolDraft, type SpoolView } from '../printRecords/spools';
import { trimNumber } from '../records/textNumber';
import { BORDERED_BUTTON, FILLED_BUTTON, SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import { useOneAtATime, type RunChange } from '../ui/oneAtATime';
import { SheetHeader } from '../ui/SheetHeader';
import { CodeScanner } from './CodeScanner';
import { LOG_FIELD } from './LogPrintDialog';

interface SpoolsSheetProps {
  readOnly: boolean;
  /** Shows the library's models of that material. */
  onFilterMaterial: (material: string) => void;
  /** Opens the filament guide; without it the sheet offers none. */
  onOpenGuide?: () => void;
  onClose: () => void;
}

/** Which form is open: none, a new spool ("new"), or the id of the spool being changed. */
type OpenForm = null | string;

/** "3 spools · 1.2 kg left". */
export function spoolSummaryText(spools: readonly SpoolView[]): string {
  const { count, remainingKg } = spoolSummary(spools);
  return TEXT.summary(count, remainingKg.toFixed(1));
}

function Field({ label, wide = false, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={`flex flex-col gap-1 text-xs text-fg-muted ${wide ? 'col-span-2' : ''}`}>
      {label}
      {children}
    </label>
  );
}

function SpoolForm({ spool, onDone }: { spool: SpoolView | null; onDone: () => void }) {
  const { libraryStore: store } = useLibrary();
  const [draft, setDraft] = useState<SpoolDraft>(() => spoolDraft(spool));
  const { busy, problem, run } = useOneAtATime(TEXT.notSaved);
  const change = (fields: Partial<SpoolDraft>) => setDraft((now) => ({ ...now, ...fields }));
  const text = (name: keyof SpoolDraft, placeholder?: string) => ({
    value: draft[name],
    placeholder,
    onChange: (event: { target: { value: string } }) => change({ [name]: event.target.value }),
    className: LOG_FIELD,
  });
  return (
    <form
      data-testid="spool-form"
      className="grid grid-cols-2 gap-3 rounded-lg border border-line bg-card p-4"
      onSubmit={(event) => {
        event.preventDefault();
        void run(async () => {
          await saveSpool(store, spool, draft);
          onDone();
        });
      }}
    >
      <h3 className="col-span-2 text-sm font-semibold text-fg">{spool ? TEXT.editHeading(spoolDisplayName(spool)) : TEXT.addHeading}</h3>
      <Field label={TEXT.brand}>
        <input autoFocus maxLength={60} {...text('brand', TEXT.brandPlaceholder)} />
      </Field>
      <Field label={TEXT.material}>
        <select {...text('material')}>
          {spoolMaterials.map((material) => (
            <option key={material}>{material}</option>
          ))}
        </select>
      </Field>
      <Field label={TEXT.colorName}>
        <input maxLength={60} {...text('colorName', TEXT.colorNamePlaceholder)} />
      </Field>
      <Field label={TEXT.color}>
        <input type="color" {...text('color')} className="h-9 w-full rounded-lg border border-line-bright bg-input" />
      </Field>
      <Field label={TEXT.total}>
        <input inputMode="decimal" {...text('total')} />
      </Field>
      <Field label={TEXT.used}>
        <input inputMode="decimal" {...text('used', '0')} />
      </Field>
      <div className="col-span-2 flex flex-wrap items-end gap-2">
        <span className="flex-1">
          <Field label={TEXT.code}>
            <input maxLength={200} {...text('code', TEXT.codePlaceholder)} />
          </Field>
        </span>
        <CodeScanner onCode={(code) => change({ code })} />
      </div>
      <Field label={TEXT.notes} wide>
        <textarea rows={2} maxLength={1000} {...text('notes')} />
      </Field>
      {problem !== null && (
        <p role="alert" className="col-span-2 text-sm text-bad">
          {problem}
        </p>
      )}
      <div className="col-span-2 flex gap-2">
        <button type="submit" disabled={busy} className={FILLED_BUTTON}>
          {TEXT.save}
        </button>
        <button type="button" onClick={onDone} className={BORDERED_BUTTON}>
          {TEXT.cancel}
        </button>
      </div>
    </form>
  );
}

interface SpoolRowProps {
  spool: SpoolView;
  readOnly: boolean;
  busy: boolean;
  run: RunChange;
  onEdit: () => void;
  onFilterMaterial: (material: string) => void;
}

function SpoolRow({ spool, readOnly, busy, run, onEdit, onFilterMaterial }: SpoolRowProps) {
  const { libraryStore: store } = useLibrary();
  const left = gramsLeft(spool);
  const share = spool.totalWeightG > 0 ? Math.min(1, left / spool.totalWeightG) : 0;
  const name = spoolDisplayName(spool);
  return (
    <li data-testid="spool" className={`flex flex-wrap items-center gap-x-3 gap-y-2 rounded-lg border border-line bg-card px-3 py-2 ${spool.isEmpty ? 'opacity-60' : ''}`}>
      <span aria-hidden="true" className="h-6 w-6 shrink-0 rounded-full border border-line-bright" style={{ background: spool.color }} />
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-2 text-sm font-semibold text-fg">
          <span className="truncate">{name}</span>
          <button type="button" title={TEXT.filterBy(spool.material)} onClick={() => onFilterMaterial(spool.material)} className="rounded-full bg-accent/15 px-2 py-0.5 text-xs font-semibold text-accent hover:bg-accent/25">
            {spool.material}
          </button>
          {spool.isEmpty && <span className="rounded-full bg-card-hover px-2 py-0.5 text-[10px] font-semibold uppercase text-fg-muted">{TEXT.empty}</span>}
        </p>
        <p className="text-xs text-fg-muted">{TEXT.left(trimNumber(left), trimNumber(spool.totalWeightG))}</p>
        <div role="meter" aria-label={`${name} left`} aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(share * 100)} className="mt-1 h-1.5 overflow-hidden rounded-full bg-card-hover">
          <div className="h-full rounded-full" style={{ width: `${share * 100}%`, background: spool.color }} />
        </div>
      </div>
      {!readOnly && (
        <div className="flex gap-1.5">
          <button type="button" aria-label={`${TEXT.edit} ${name}`} onClick={onEdit} className={SMALL_BORDERED_BUTTON}>
            {TEXT.edit}
          </button>
          <button type="button" disabled={busy} onClick={() => void run(() => setSpoolEmpty(store, spool, !spool.isEmpty))} className={SMALL_BORDERED_BUTTON}>
            {spool.isEmpty ? TEXT.notEmpty : TEXT.markEmpty}
          </button>
        </div>
      )}
    </li>
  );
}

export function SpoolsSheet({ readOnly, onFilterMaterial, onOpenGuide, onClose }: SpoolsSheetProps) {
  const { spools } = useLibraryData();
  const [form, setForm] = useState<OpenForm>(null);
  const { busy, problem, run } = useOneAtATime(TEXT.notSaved);
  useEscapeToClose(() => (form !== null ? setForm(null) : onClose()));
  const editing = form === null || form === 'new' ? null : (spools.find((spool) => spool.id === form) ?? null);
  return (
    <ModalDialog label={TEXT.title} testId="spools" onClose={onClose} className="flex max-h-full w-full max-w-2xl flex-col">
      <SheetHeader title={TEXT.title} count={spoolSummaryText(spools)} countTestId="spools-count" onClose={onClose}>
        {onOpenGuide && (
          <button type="button" onClick={onOpenGuide} className={SMALL_BORDERED_BUTTON}>
            {TEXT.guide}
          </button>
        )}
        {!readOnly && form === null && (
          <button type="button" onClick={() => setForm('new')} className={FILLED_BUTTON}>
            {TEXT.add}
          </button>
        )}
      </SheetHeader>
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
        {form !== null && <SpoolForm key={form} spool={editing} onDone={() => setForm(null)} />}
        {problem !== null && (
          <p role="alert" className="text-sm text-bad">
            {problem}
          </p>
        )}
        {spools.length === 0 ? (
          <p className="text-sm text-fg-muted">{TEXT.none}</p>
        ) : (
          <ul className="space-y-2">
            {spools.map((spool) => (
              <SpoolRow key={spool.id} spool={spool} readOnly={readOnly} busy={busy} run={run} onEdit={() => setForm(spool.id)} onFilterMaterial={onFilterMaterial} />
            ))}
          </ul>
        )}
      </div>
    </ModalDialog>
  );
}
