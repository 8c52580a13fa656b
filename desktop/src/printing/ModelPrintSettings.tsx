// The "Print settings" section of a model's page: the settings in force (its own or the default
// preset's) with a filament hint; editing them with presets, suggestions and the failure-risk
// score; the spool it prints from; and its snapshots.

import { useState } from 'react';

import { useLibrary, useLibraryData } from '../library/libraryContext';
import { BED_CHOICE_KEY, bedChoices, NO_BED } from '../printRecords/printerProfiles';
import { gramsLeft, spoolDisplayName, type SpoolView } from '../printRecords/spools';
import { logActivity } from '../records/activity';
import { assignSpool } from '../records/items';
import type { ItemView } from '../records/itemView';
import { defaultPreset, effectivePrintSettings, saveModelPrintSettings, type Preset } from '../records/presets';
import { draftFromPrintSettings, printSettingsFromDraft, summarizePrintSettings, type PrintSettings, type PrintSettingsDraft } from '../records/printSettings';
import { BORDERED_BUTTON, FILLED_BUTTON, SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { PANEL_HEADING } from '../ui/headingClasses';
import { InfoRow } from '../ui/InfoRow';
import { useOneAtATime, type RunChange } from '../ui/oneAtATime';
import { readStoredChoice } from '../ui/storedChoice';
import { failureRisk, sameCategoryPrints } from './failureRisk';
import { FailureRiskPanel } from './FailureRiskPanel';
import { filamentHint } from './materialGuide';
import { PrintSettingsFields, SETTINGS_FIELD } from './PrintSettingsFields';
import { PrintSettingsSnapshots } from './PrintSettingsSnapshots';
import { applySuggestion, settingsSuggestions, suggestionMet, type SettingsSuggestion } from './settingsSuggestions';
import { SuggestionsPanel } from './SuggestionsPanel';

interface ModelPrintSettingsProps {
  item: ItemView;
  readOnly: boolean;
}

const CHANGE_FAILED = 'The change could not be saved.';

/** The settings a draft gives, or null while it does not convert. */
function converted(draft: PrintSettingsDraft | null): PrintSettings | null {
  if (draft === null) return null;
  try {
    return printSettingsFromDraft(draft);
  } catch {
    return null;
  }
}

/** "Generic Red (PLA) · 250 g left" or "… · empty". */
export function spoolChoiceText(spool: SpoolView): string {
  return `${spoolDisplayName(spool)} (${spool.material}) · ${spool.isEmpty ? 'empty' : `${Math.round(gramsLeft(spool))} g left`}`;
}

function ShownSettings({ settings }: { settings: PrintSettings | null }) {
  const supports = settings?.supports;
  return (
    <dl>
      <InfoRow label="Material">{settings?.material ?? '—'}</InfoRow>
      <InfoRow label="Layer height">{settings?.layerHeight ?? '—'}</InfoRow>
      <InfoRow label="Infill">{settings?.infill != null ? `${settings.infill}%` : '—'}</InfoRow>
      <InfoRow label="Supports">{supports === true ? 'Required' : supports === false ? 'None' : '—'}</InfoRow>
      <InfoRow label="Print time">{settings?.printTime ?? 'Not set'}</InfoRow>
    </dl>
  );
}

function PresetChooser({ presets, onChoose }: { presets: readonly Preset[]; onChoose: (preset: Preset) => void }) {
  const marked = defaultPreset(presets);
  return (
    <select
      aria-label="Fill these settings from a preset"
      value=""
      onChange={(event) => {
        const preset = presets.find((each) => each.id === event.target.value);
        if (preset) onChoose(preset);
      }}
      className={SETTINGS_FIELD}
    >
      <option value="">Fill from a preset…</option>
      {presets.map((preset) => (
        <option key={preset.id} value={preset.id}>
          {`${preset.id === marked?.id ? '★ ' : ''}${preset.name} · ${summarizePrintSettings(preset.settings)}`}
        </option>
      ))}
    </select>
  );
}

interface EditorProps {
  item: ItemView;
  draft: PrintSettingsDraft;
  bedType: string;
  /** The suggestions were hidden for this model. */
  hidden: boolean;
  busy: boolean;
  run: RunChange;
  onDraft: (draft: PrintSettingsDraft) => void;
  onHide: () => void;
  /** After a save. */
  onClose: () => void;
  onCancel: () => void;
}

/** The open draft: presets, the fields, and while it converts the suggestions and the risk. */
function Editor({ item, draft, bedType, hidden, busy, run, onDraft, onHide, onClose, onCancel }: EditorProps) {
  const { libraryStore: store } = useLibrary();
  const { live, presets, journal, prints, spools } = useLibraryData();
  const settings = converted(draft);
  const now = Date.now();
  const fill = (filled: PrintSettings) => onDraft(draftFromPrintSettings(filled, item.material));
  const suggestions =
    settings === null || hidden
      ? []
      : settingsSuggestions({ model: item, live, ownSettings: (model) => model.printSettings, journal, spools, bedType, now }).filter((found) => !suggestionMet(found, settings));
  const applyAll = (base: PrintSettings) => fill(suggestions.reduce((applied: PrintSettings, found: SettingsSuggestion) => applySuggestion(found, applied), base));
  const save = () =>
    void run(async () => {
      const saved = printSettingsFromDraft(draft);
      await saveModelPrintSettings(store, item, saved);
      await logActivity(store, 'settings_change', { fileID: item.id, fileName: item.displayName, detail: summarizePrintSettings(saved) });
      onClose();
    });
  return (
    <div className="space-y-3">
      {presets.length > 0 && <PresetChooser presets={presets} onChoose={(preset) => fill(preset.settings)} />}
      <PrintSettingsFields draft={draft} onChange={onDraft} />
      {settings !== null && suggestions.length > 0 && (
        <SuggestionsPanel suggestions={suggestions} onApply={(found) => fill(applySuggestion(found, settings))} onApplyAll={() => applyAll(settings)} onHide={onHide} />
      )}
      {settings !== null && <FailureRiskPanel risk={failureRisk(item, settings, prints.get(item.id) ?? [], sameCategoryPrints(item, live, journal), now)} />}
      <div className="flex gap-2">
        <button type="button" disabled={busy} onClick={save} className={FILLED_BUTTON}>
          Save
        </button>
        <button type="button" onClick={onCancel} className={BORDERED_BUTTON}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function SpoolChooser({ item, readOnly, run }: { item: ItemView; readOnly: boolean; run: RunChange }) {
  const { libraryStore: store } = useLibrary();
  const { spools } = useLibraryData();
  if (spools.length === 0) return null;
  return (
    <label className="flex flex-col gap-1 text-xs text-fg-muted">
      Assigned spool
      <select
        data-testid="assigned-spool"
        title="The spool this model prints from; Log Print takes the grams off it first"
        disabled={readOnly}
        value={item.assignedSpoolID ?? ''}
        onChange={(event) => void run(() => assignSpool(store, item, event.target.value === '' ? null : event.target.value))}
        className={SETTINGS_FIELD}
      >
        <option value="">None</option>
        {spools.map((spool) => (
          <option key={spool.id} value={spool.id}>
            {spoolChoiceText(spool)}
          </option>
        ))}
      </select>
    </label>
  );
}

interface SectionProps extends ModelPrintSettingsProps {
  snapshotsOpen: boolean;
  onToggleSnapshots: () => void;
}

/** One model's section; drawn anew for another model, so its draft, label, hiding and failure go. */
function ModelSection({ item, readOnly, snapshotsOpen, onToggleSnapshots }: SectionProps) {
  const { presets } = useLibraryData();
  const [draft, setDraft] = useState<PrintSettingsDraft | null>(null);
  const [bedType, setBedType] = useState<string>(NO_BED);
  const [hidden, setHidden] = useState(false);
  const { busy, problem, run, clear } = useOneAtATime(CHANGE_FAILED);
  const shown = effectivePrintSettings(item.printSettings, presets);
  const hint = filamentHint(shown.settings?.material ?? item.material);
  const open = () => {
    setBedType(readStoredChoice(BED_CHOICE_KEY, bedChoices, NO_BED));
    setDraft(draftFromPrintSettings(shown.settings, item.material));
  };
  const kept = draft === null ? shown.settings : converted(draft);
  return (
    <section data-testid="print-settings" className="space-y-3">
      <div className="flex items-center gap-2">
        <h3 className={`flex-1 ${PANEL_HEADING} mb-0`}>Print settings</h3>
        {!readOnly && draft === null && (
          <button type="button" title="Edit the layer height, infill, supports and material for this model" onClick={open} className={SMALL_BORDERED_BUTTON}>
            Edit
          </button>
        )}
      </div>
      {draft === null ? (
        <>
          <ShownSettings settings={shown.settings} />
          {hint !== null && (
            <p data-testid="filament-hint" className="text-xs text-fg-muted">
              {hint}
            </p>
          )}
          {shown.source !== null && <p className="text-xs text-fg-subtle">{`Using your default preset, ${shown.source.name}. Edit to set values for this model.`}</p>}
        </>
      ) : (
        <Editor
          item={item}
          draft={draft}
          bedType={bedType}
          hidden={hidden}
          busy={busy}
          run={run}
          onDraft={setDraft}
          onHide={() => setHidden(true)}
          onClose={() => setDraft(null)}
          onCancel={() => {
            setDraft(null);
            clear();
          }}
        />
      )}
      <SpoolChooser item={item} readOnly={readOnly} run={run} />
      <PrintSettingsSnapshots item={item} readOnly={readOnly} kept={kept} busy={busy} run={run} open={snapshotsOpen} onToggle={onToggleSnapshots} />
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
    </section>
  );
}

export function ModelPrintSettings({ item, readOnly }: ModelPrintSettingsProps) {
  const [snapshotsOpen, setSnapshotsOpen] = useState(false);
  return <ModelSection key={item.id} item={item} readOnly={readOnly} snapshotsOpen={snapshotsOpen} onToggleSnapshots={() => setSnapshotsOpen(!snapshotsOpen)} />;
}
