// One printer in the printers sheet: what it is doing, pause, resume or cancel its print, whether
// this computer keeps its key and camera address, its live camera, and (unless the library is read-only) editing and removing it.

import { useCallback, useEffect, useState } from 'react';

import { PRINTER_TEXT } from '../platform/edition';
import type { PrinterTarget, PrintingMember } from '../platform/types';
import { editPrinter, printerTypeLabel, removePrinter, type PrinterFields, type PrinterView } from '../printRecords/printers';
import type { LibraryStore } from '../store/store';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { Confirmation } from '../ui/Confirmation';
import { failureText } from '../ui/failureText';
import { offeredTypes, PrinterForm, saveSecrets, type PrinterSecrets } from './PrinterForm';
import { printerAction, statusText, type PrinterAction } from './status';
import { usePrinterCamera } from './usePrinterCamera';
import { usePrinterStatus } from './usePrinterStatus';

interface PrinterCardProps {
  printer: PrinterView;
  printing: PrintingMember;
  store: LibraryStore;
  readOnly: boolean;
  /** Changes when the sheet saved secrets: the card asks for their state again. */
  keysSaved: number;
}

type Asking = 'cancel' | 'remove' | null;

/** What `look` answers for the printer, asked again when `lookAgain` is called or `raised` changes. */
function useLookup<T>(look: (printer: PrinterTarget) => Promise<T>, printer: PrinterView, raised: number) {
  const [state, setState] = useState<T | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [asked, setAsked] = useState(0);
  const { id, url, apiType } = printer;
  useEffect(() => {
    let shown = true;
    look({ id, url, apiType }).then(
      (next) => shown && (setState(next), setFailure(null)),
      (error: unknown) => shown && (setState(null), setFailure(failureText(error, PRINTER_TEXT.notSaved))),
    );
    return () => {
      shown = false;
    };
  }, [look, id, url, apiType, asked, raised]);
  const lookAgain = useCallback(() => setAsked((count) => count + 1), []);
  return { state, failure, lookAgain };
}

const actionVerbs: Record<PrinterAction, string> = { pause: 'pause', resume: 'resume', cancel: 'cancel' };

export function PrinterCard({ printer, printing, store, readOnly, keysSaved }: PrinterCardProps) {
  const { status, lookNow } = usePrinterStatus(printing.transport, printer);
  const key = useLookup(useCallback((target: PrinterTarget) => printing.keyState(target), [printing]), printer, keysSaved);
  const cameraAddress = useLookup(useCallback((target: PrinterTarget) => printing.cameraAddressSaved(target), [printing]), printer, keysSaved);
  const [cameraShown, setCameraShown] = useState(false);
  const camera = usePrinterCamera(printing, printer, cameraAddress.failure === null ? cameraAddress.state : false, cameraShown);
  const [asking, setAsking] = useState<Asking>(null);
  const [editing, setEditing] = useState(false);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const run = async (work: () => Promise<void>, failed: (message: string) => string) => {
    setBusy(true);
    setProblem(null);
    try {
      await work();
    } catch (error) {
      setProblem(failed(failureText(error, PRINTER_TEXT.notSaved)));
    } finally {
      setBusy(false);
      setAsking(null);
    }
  };
  const act = (action: PrinterAction) =>
    void run(async () => {
      await printerAction(printing.transport, printer, action);
      lookNow();
    }, (message) => PRINTER_TEXT.actionFailed(actionVerbs[action], printer.name, message));
  const forgetKey = () =>
    void run(async () => {
      await printing.forgetKey(printer);
      key.lookAgain();
    }, (message) => message);
  const remove = () =>
    void run(async () => {
      // The key and camera address go first: a record without them is better than secrets without a record.
      await printing.forgetKey(printer);
      await printing.saveCameraAddress(printer, '');
      await removePrinter(store, printer);
    }, (message) => message);
  const saveEdit = async (fields: PrinterFields, secrets: PrinterSecrets) => {
    const saved = await editPrinter(store, printer, fields);
    setEditing(false);
    const refused = await saveSecrets(printing, saved, secrets);
    if (refused !== null) setProblem(refused);
    key.lookAgain();
    cameraAddress.lookAgain();
    lookNow();
    return null;
  };

  const active = status?.state === 'printing' || status?.state === 'paused';
  const savedLine = printer.apiType === 'bambu' ? PRINTER_TEXT.accessCodeSaved : PRINTER_TEXT.keySaved;
  const keyLine = key.state === 'saved' ? savedLine : key.state === 'otherAddress' ? PRINTER_TEXT.keyForOtherAddress : null;
  const shownProblem = problem ?? key.failure ?? cameraAddress.failure ?? camera.problem;

  return (
    <li data-testid="printer-card" className="space-y-2 rounded-xl border border-line bg-card p-4">
      <div className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
        <h3 className="text-sm font-semibold text-fg">{printer.name}</h3>
        <span className="text-xs text-fg-muted">{printerTypeLabel(printer.apiType)}</span>
        <span className="min-w-0 truncate text-xs text-fg-subtle" title={printer.url}>
          {printer.url}
        </span>
      </div>
      <p data-testid="printer-status" className="text-sm text-fg">
        {statusText(status)}
      </p>
      {active && asking !== 'cancel' && (
        <div className="flex flex-wrap gap-2">
          <button type="button" disabled={busy} onClick={() => act(status.state === 'paused' ? 'resume' : 'pause')} className={SMALL_BORDERED_BUTTON}>
            {status.state === 'paused' ? PRINTER_TEXT.resume : PRINTER_TEXT.pause}
          </button>
          <button type="button" disabled={busy} onClick={() => setAsking('cancel')} className={SMALL_BORDERED_BUTTON}>
            {PRINTER_TEXT.cancelPrint}
          </button>
        </div>
      )}
      {asking === 'cancel' && (
        <Confirmation label={PRINTER_TEXT.cancelQuestion(printer.name)} text={PRINTER_TEXT.cancelQuestion(printer.name)} act={PRINTER_TEXT.cancelConfirm} keep={PRINTER_TEXT.keepPrinting} busy={busy} onAct={() => act('cancel')} onKeep={() => setAsking(null)} />
      )}
      {keyLine !== null && (
        <div className="flex flex-wrap items-center gap-3">
          <p data-testid="printer-key" className="text-xs text-fg-muted">
            {keyLine}
          </p>
          <button type="button" disabled={busy} onClick={forgetKey} className={SMALL_BORDERED_BUTTON}>
            {PRINTER_TEXT.forgetKey}
          </button>
        </div>
      )}
      {cameraAddress.state === true && (
        <p data-testid="printer-camera-address" className="text-xs text-fg-muted">
          {PRINTER_TEXT.cameraAddressSaved}
        </p>
      )}
      <div className="flex flex-wrap items-center gap-3">
        <button type="button" aria-expanded={cameraShown} onClick={() => setCameraShown((now) => !now)} className={SMALL_BORDERED_BUTTON}>
          {cameraShown ? PRINTER_TEXT.hideCamera : PRINTER_TEXT.showCamera}
        </button>
        {cameraShown && camera.none && <p className="text-xs text-fg-muted">{PRINTER_TEXT.noCamera}</p>}
      </div>
      {cameraShown && camera.picture !== null && (
        <img data-testid="printer-camera" src={camera.picture} alt={PRINTER_TEXT.cameraOf(printer.name)} className="w-full rounded-lg border border-line bg-black object-contain" />
      )}
      {shownProblem !== null && (
        <p role="alert" className="text-sm text-bad">
          {shownProblem}
        </p>
      )}
      {!readOnly && editing && (
        <PrinterForm
          types={offeredTypes(printing)}
          initial={printer}
          keyHint={key.state === 'saved' ? PRINTER_TEXT.keyPlaceholderSaved : undefined}
          submitLabel={PRINTER_TEXT.save}
          busyLabel={PRINTER_TEXT.save}
          onSubmit={saveEdit}
          onCancel={() => setEditing(false)}
        />
      )}
      {!readOnly && !editing && asking !== 'remove' && (
        <div className="flex gap-2">
          <button type="button" disabled={busy} onClick={() => setEditing(true)} className={SMALL_BORDERED_BUTTON}>
            {PRINTER_TEXT.edit}
          </button>
          <button type="button" disabled={busy} onClick={() => setAsking('remove')} className={SMALL_BORDERED_BUTTON}>
            {PRINTER_TEXT.remove}
          </button>
        </div>
      )}
      {asking === 'remove' && (
        <Confirmation label={PRINTER_TEXT.removeQuestion(printer.name)} text={PRINTER_TEXT.removeQuestion(printer.name)} act={PRINTER_TEXT.removeConfirm} keep={PRINTER_TEXT.keep} busy={busy} onAct={remove} onKeep={() => setAsking(null)} />
      )}
    </li>
  );
}
