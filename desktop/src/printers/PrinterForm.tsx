// The fields of a printer, for adding one and for editing one: its name, type and address (for a
// printer in LAN mode also its serial number), and the key or access code and camera address this
// computer keeps for it.

import { useState, type FormEvent } from 'react';

import { PRINTER_TEXT } from '../platform/edition';
import type { PrinterTarget, PrintingMember } from '../platform/types';
import { apiTypes, MAX_PRINTER_NAME, printerTypeLabel, type ApiType, type PrinterFields } from '../printRecords/printers';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { failureText } from '../ui/failureText';

const FIELD = 'w-full rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg placeholder:text-fg-subtle';
const LABEL = 'flex flex-col gap-1 text-xs text-fg-muted';

/** The types this platform reaches: LAN mode only where the printing module has its transport. */
export function offeredTypes(printing: PrintingMember): readonly ApiType[] {
  return printing.transport.bambu ? apiTypes : apiTypes.filter((type) => type !== 'bambu');
}

/** What the form keeps on this computer: a key when one was typed, the camera address when its field was changed (empty: removed). */
export interface PrinterSecrets {
  key: string;
  cameraAddress: string | null;
}

/** Keeps the typed secrets for a kept printer; answers the sentence to show when one was not kept. */
export async function saveSecrets(printing: PrintingMember, printer: PrinterTarget, { key, cameraAddress }: PrinterSecrets): Promise<string | null> {
  try {
    if (key !== '') await printing.saveKey(printer, key);
    if (cameraAddress !== null) await printing.saveCameraAddress(printer, cameraAddress);
    return null;
  } catch (error) {
    return failureText(error, PRINTER_TEXT.notSaved);
  }
}

export interface PrinterFormProps {
  types: readonly ApiType[];
  initial?: { name: string; apiType: string; url: string; serial?: string };
  /** What the add form starts from, such as a printer Find Printers found. */
  start?: PrinterFields;
  /** The key field's hint when a key is saved already. */
  keyHint?: string;
  submitLabel: string;
  busyLabel: string;
  /**
   * Keeps the printer and its secrets. Fails with the sentence to show when the printer was not
   * kept; answers one when the printer was kept but a secret was not.
   */
  onSubmit: (fields: PrinterFields, secrets: PrinterSecrets) => Promise<string | null>;
  onCancel?: () => void;
}

function checked(fields: PrinterFields): string | null {
  if (fields.name.trim() === '') return PRINTER_TEXT.nameMissing;
  if (fields.url.trim() === '') return PRINTER_TEXT.addressMissing;
  return null;
}

/** A stored type this edition offers, else the first one. */
function offeredType(types: readonly ApiType[], apiType: string | undefined): ApiType {
  return (types as readonly string[]).includes(apiType ?? '') ? (apiType as ApiType) : types[0]!;
}

export function PrinterForm({ types, initial, start, keyHint, submitLabel, busyLabel, onSubmit, onCancel }: PrinterFormProps) {
  const [name, setName] = useState(initial?.name ?? start?.name ?? '');
  const [apiType, setApiType] = useState<ApiType>(offeredType(types, initial?.apiType ?? start?.apiType));
  const [url, setUrl] = useState(initial?.url ?? start?.url ?? '');
  const [serial, setSerial] = useState(initial?.serial ?? start?.serial ?? '');
  const [key, setKey] = useState('');
  const [cameraAddress, setCameraAddress] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const fields = apiType === 'bambu' ? { name, apiType, url, serial } : { name, apiType, url };
    const refused = checked(fields);
    setProblem(refused);
    if (refused !== null) return;
    setBusy(true);
    try {
      const typedCamera = cameraAddress?.trim() ?? null;
      setProblem(await onSubmit(fields, { key: key.trim(), cameraAddress: !initial && typedCamera === '' ? null : typedCamera }));
      if (!initial) {
        setName('');
        setUrl('');
        setSerial('');
      }
      setKey('');
      setCameraAddress(null);
    } catch (error) {
      setProblem(failureText(error, PRINTER_TEXT.notSaved));
    } finally {
      setBusy(false);
    }
  };

  const lanMode = apiType === 'bambu';
  return (
    <form onSubmit={(event) => void submit(event)} className="grid gap-3 sm:grid-cols-2">
      <label className={LABEL}>
        {PRINTER_TEXT.name}
        <input name="name" value={name} maxLength={MAX_PRINTER_NAME} onChange={(event) => setName(event.target.value)} className={FIELD} />
      </label>
      <label className={LABEL}>
        {PRINTER_TEXT.type}
        <select name="apiType" value={apiType} onChange={(event) => setApiType(event.target.value as ApiType)} className={FIELD}>
          {types.map((type) => (
            <option key={type} value={type}>
              {printerTypeLabel(type)}
            </option>
          ))}
        </select>
      </label>
      <label className={LABEL}>
        {PRINTER_TEXT.address}
        <input name="url" value={url} placeholder={lanMode ? PRINTER_TEXT.bambuAddressPlaceholder : PRINTER_TEXT.addressPlaceholder} onChange={(event) => setUrl(event.target.value)} className={FIELD} />
      </label>
      {lanMode && (
        <label className={LABEL}>
          {PRINTER_TEXT.serial}
          <input name="serial" value={serial} autoComplete="off" onChange={(event) => setSerial(event.target.value)} className={FIELD} />
        </label>
      )}
      <label className={LABEL}>
        {lanMode ? PRINTER_TEXT.accessCode : PRINTER_TEXT.key}
        <input name="key" type="password" autoComplete="off" value={key} placeholder={keyHint} onChange={(event) => setKey(event.target.value)} className={FIELD} />
      </label>
      <label className={`${LABEL} sm:col-span-2`}>
        {PRINTER_TEXT.cameraAddress}
        <input
          name="cameraAddress"
          autoComplete="off"
          value={cameraAddress ?? ''}
          placeholder={PRINTER_TEXT.cameraAddressPlaceholder}
          onChange={(event) => setCameraAddress(event.target.value)}
          className={FIELD}
        />
      </label>
      {problem !== null && (
        <p role="alert" className="text-sm text-bad sm:col-span-2">
          {problem}
        </p>
      )}
      <div className="flex gap-2 sm:col-span-2">
        <button type="submit" disabled={busy} className={FILLED_BUTTON}>
          {busy ? busyLabel : submitLabel}
        </button>
        {onCancel && (
          <button type="button" onClick={onCancel} className={BORDERED_BUTTON}>
            {PRINTER_TEXT.cancel}
          </button>
        )}
      </div>
    </form>
  );
}
