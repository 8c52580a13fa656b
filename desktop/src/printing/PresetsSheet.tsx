// The Print Presets sheet: the library's presets with their summaries, made, changed, shared as
// files, deleted and made the default; the five starters are written into a library that never
// had a preset.

import { useEffect, useRef, useState } from 'react';

import { buildPresetFile, presetFileName } from '../records/presetFile';
import { useLibrary, useLibraryData } from '../library/libraryContext';
import { platform } from '../platform/platform';
import { defaultPreset, deletePreset, savePreset, seedStarterPresets, setDefaultPreset, type Preset } from '../records/presets';
import { draftFromPrintSettings, printSettingsFromDraft, summarizePrintSettings } from '../records/printSettings';
import { BORDERED_BUTTON, FILLED_BUTTON, SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { countText } from '../ui/countText';
import { useEscapeToClose } from '../ui/escapeToClose';
import { failureText } from '../ui/failureText';
import { ModalDialog } from '../ui/ModalDialog';
import { useOneAtATime, type RunChange } from '../ui/oneAtATime';
import { SheetHeader } from '../ui/SheetHeader';
import { PrintSettingsFields, SETTINGS_FIELD } from './PrintSettingsFields';

interface PresetsSheetProps {
  readOnly: boolean;
  onClose: () => void;
}

const CHANGE_FAILED = 'The change could not be saved.';
const PRESET_FAILED = 'The preset could not be saved.';
const MAX_NAME = 60;

/** Which form is open: none (null), a new preset ("new"), or the id of the preset being changed. */
type OpenForm = null | string;

/** Writes the starters when the sheet opens and after each change of the store, one batch at a time. */
function useStarterPresets(readOnly: boolean, onFailure: (text: string) => void): void {
  const { libraryStore: store } = useLibrary();
  const seeding = useRef(false);
  const failed = useRef(onFailure);
  failed.current = onFailure;
  useEffect(() => {
    if (readOnly) return;
    const seed = () => {
      if (seeding.current) return;
      seeding.current = true;
      seedStarterPresets(store)
        .catch((error: unknown) => failed.current(failureText(error, CHANGE_FAILED)))
        .finally(() => {
          seeding.current = false;
        });
    };
    seed();
    return store.subscribe(seed);
  }, [store, readOnly]);
}

interface PresetFormProps {
  preset: Preset | null;
  onDone: () => void;
}

export function PresetForm({ preset, onDone }: PresetFormProps) {
  const { libraryStore: store } = useLibrary();
  const [name, setName] = useState(preset?.name ?? '');
  const [draft, setDraft] = useState(() => draftFromPrintSettings(preset?.settings ?? null, null));
  const { busy, problem, run } = useOneAtATime(PRESET_FAILED);
  const save = () =>
    void run(async () => {
      await savePreset(store, preset, name, printSettingsFromDraft(draft));
      onDone();
    });
  return (
    <form
      data-testid="preset-form"
      className="space-y-3 rounded-lg border border-line bg-card p-4"
      onSubmit={(event) => {
        event.preventDefault();
        save();
      }}
    >
      <h3 className="text-sm font-semibold text-fg">{preset ? 'Change preset' : 'New preset'}</h3>
      <label className="flex flex-col gap-1 text-xs text-fg-muted">
        Name
        <input autoFocus maxLength={MAX_NAME} placeholder="Such as PLA Draft Quality" value={name} onChange={(event) => setName(event.target.value)} className={SETTINGS_FIELD} />
      </label>
      <PrintSettingsFields draft={draft} onChange={setDraft} />
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
      <div className="flex gap-2">
        <button type="submit" disabled={busy} className={FILLED_BUTTON}>
          Save Preset
        </button>
        <button type="button" onClick={onDone} className={BORDERED_BUTTON}>
          Cancel
        </button>
      </div>
    </form>
  );
}

interface PresetRowProps {
  preset: Preset;
  isDefault: boolean;
  readOnly: boolean;
  busy: boolean;
  run: RunChange;
  /** Clears the error line; a button that changes nothing calls it before its action. */
  clearFailure: () => void;
  onShared: (path: string | null) => void;
  onEdit: () => void;
}

function PresetRow({ preset, isDefault, readOnly, busy, run, clearFailure, onShared, onEdit }: PresetRowProps) {
  const { libraryStore: store } = useLibrary();
  const [asking, setAsking] = useState(false);
  const ask = (now: boolean) => {
    clearFailure();
    setAsking(now);
  };
  const share = () =>
    void run(async () => {
      onShared(null);
      onShared(await platform.saveShare(buildPresetFile(preset.name, preset.settings), presetFileName(preset.name), 'cvpreset'));
    });
  return (
    <li data-testid="preset" className="flex flex-wrap items-center gap-x-3 gap-y-2 rounded-lg border border-line bg-card px-3 py-2">
      <div className="min-w-0 flex-1">
        <p className="flex items-center gap-2 text-sm font-semibold text-fg">
          <span className="truncate">{preset.name}</span>
          {isDefault && <span className="rounded-full bg-accent/15 px-2 py-0.5 text-[10px] font-semibold uppercase text-accent">Default</span>}
        </p>
        <p className="text-xs text-fg-muted">{summarizePrintSettings(preset.settings)}</p>
      </div>
      <div className="flex flex-wrap items-center gap-1.5">
        <button type="button" aria-label={`Share ${preset.name}`} title="Save this preset as a file to send to someone" disabled={busy} onClick={share} className={SMALL_BORDERED_BUTTON}>
          Share…
        </button>
        {!readOnly && (
          <>
            <button
              type="button"
              title={isDefault ? 'Models without their own settings show none' : "Show this preset's settings for models without their own"}
              disabled={busy}
              onClick={() => void run(() => setDefaultPreset(store, preset, !isDefault))}
              className={SMALL_BORDERED_BUTTON}
            >
              {isDefault ? 'Stop Default' : 'Make Default'}
            </button>
            <button
              type="button"
              aria-label={`Change ${preset.name}`}
              onClick={() => {
                clearFailure();
                onEdit();
              }}
              className={SMALL_BORDERED_BUTTON}
            >
              Edit
            </button>
            {asking ? (
              <span className="flex items-center gap-1.5 text-xs text-fg">
                Delete?
                <button type="button" disabled={busy} onClick={() => void run(() => deletePreset(store, preset))} className={SMALL_BORDERED_BUTTON}>
                  Yes
                </button>
                <button type="button" onClick={() => ask(false)} className={SMALL_BORDERED_BUTTON}>
                  No
                </button>
              </span>
            ) : (
              <button type="button" aria-label={`Delete ${preset.name}`} onClick={() => ask(true)} className={SMALL_BORDERED_BUTTON}>
                Delete
              </button>
            )}
          </>
        )}
      </div>
    </li>
  );
}

export function PresetsSheet({ readOnly, onClose }: PresetsSheetProps) {
  const { presets } = useLibraryData();
  const [form, setForm] = useState<OpenForm>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [seedProblem, setSeedProblem] = useState<string | null>(null);
  const { busy, problem, run, clear } = useOneAtATime(CHANGE_FAILED);
  useStarterPresets(readOnly, setSeedProblem);
  const clearFailure = () => {
    clear();
    setSeedProblem(null);
  };
  useEscapeToClose(() => (form !== null ? setForm(null) : onClose()));
  const shownDefault = defaultPreset(presets);
  const editing = form === null || form === 'new' ? null : (presets.find((preset) => preset.id === form) ?? null);
  const failure = problem ?? seedProblem;
  const onShared = (path: string | null) => setStatus(path === null ? null : `Saved ${path}. Opening it in Corvantile adds the preset.`);

  return (
    <ModalDialog label="Print presets" testId="presets" onClose={onClose} className="flex max-h-full w-full max-w-2xl flex-col">
      <SheetHeader title="Print Presets" count={countText(presets.length, 'preset', 'presets')} countTestId="presets-count" onClose={onClose}>
        {!readOnly && form === null && (
          <button
            type="button"
            onClick={() => {
              clearFailure();
              setForm('new');
            }}
            className={FILLED_BUTTON}
          >
            + New Preset
          </button>
        )}
      </SheetHeader>
      <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
        <p className="text-sm text-fg-muted">A preset fills a model’s print settings in one step. The default preset’s settings are shown for every model that has none of its own.</p>
        {form !== null && <PresetForm key={form} preset={editing} onDone={() => setForm(null)} />}
        {failure !== null && (
          <p role="alert" className="text-sm text-bad">
            {failure}
          </p>
        )}
        {status !== null && (
          <p role="status" className="text-sm text-fg-muted">
            {status}
          </p>
        )}
        {presets.length === 0 && form === null && <p className="py-4 text-center text-sm text-fg-subtle">No presets yet.</p>}
        <ul className="space-y-2">
          {presets.map((preset) => (
            <PresetRow
              key={preset.id}
              preset={preset}
              isDefault={preset.id === shownDefault?.id}
              readOnly={readOnly}
              busy={busy}
              run={(change) => {
                setSeedProblem(null);
                return run(change);
              }}
              clearFailure={clearFailure}
              onShared={onShared}
              onEdit={() => setForm(preset.id)}
            />
          ))}
        </ul>
      </div>
    </ModalDialog>
  );
}
