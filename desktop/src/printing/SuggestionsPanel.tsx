// The suggested values beside a model's print settings form, each with where it came from, how sure
// it is and why; applying one only changes the form.

import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { suggestionFieldLabels, suggestionValueText, type Confidence, type SettingsSuggestion, type SuggestionSource } from './settingsSuggestions';

interface SuggestionsPanelProps {
  suggestions: readonly SettingsSuggestion[];
  onApply: (suggestion: SettingsSuggestion) => void;
  onApplyAll: () => void;
  onHide: () => void;
}

const SOURCES: Readonly<Record<SuggestionSource, { word: string; hint: string; tone: string }>> = {
  journal: { word: 'learned', hint: 'From your print history', tone: 'text-sky' },
  geometry: { word: 'mesh', hint: "From the model's mesh", tone: 'text-violet' },
  inventory: { word: 'stock', hint: 'From your spools', tone: 'text-good' },
  rule: { word: 'rule', hint: 'A general rule', tone: 'text-fg-subtle' },
};

const CONFIDENCE_TONES: Readonly<Record<Confidence, string>> = { high: 'text-good', medium: 'text-accent', low: 'text-fg-muted' };

const isNotice = (suggestion: SettingsSuggestion) => suggestion.field === 'printTime';

export function SuggestionsPanel({ suggestions, onApply, onApplyAll, onHide }: SuggestionsPanelProps) {
  const applicable = suggestions.filter((suggestion) => !isNotice(suggestion)).length;
  return (
    <section data-testid="suggestions" className="rounded-lg border border-line bg-card p-3">
      <div className="flex items-center gap-2">
        <h4 className="flex-1 text-sm font-semibold text-fg">Suggestions</h4>
        {applicable > 1 && (
          <button type="button" title="Put every suggested value in the form; nothing is saved until Save" onClick={onApplyAll} className={SMALL_BORDERED_BUTTON}>
            Apply All
          </button>
        )}
        <button type="button" title="Hide the suggestions for this edit" onClick={onHide} className="text-xs text-fg-muted hover:text-fg">
          Hide
        </button>
      </div>
      <ul className="mt-2 space-y-2">
        {suggestions.map((suggestion) => {
          const source = SOURCES[suggestion.source];
          const label = suggestionFieldLabels[suggestion.field];
          const value = suggestionValueText(suggestion);
          return (
            <li key={suggestion.field} data-testid="suggestion" className="text-sm">
              <div className="flex items-center gap-2">
                <span title={source.hint} className={`rounded border border-line-bright px-1.5 text-[10px] font-semibold uppercase ${source.tone}`}>
                  {source.word}
                </span>
                <span className="text-fg-muted">{label}:</span>
                <span className={`font-semibold ${CONFIDENCE_TONES[suggestion.confidence]}`}>{value}</span>
                <span className="flex-1" />
                {!isNotice(suggestion) && (
                  <button type="button" aria-label={`Apply ${label.toLowerCase()} ${value}`} onClick={() => onApply(suggestion)} className={SMALL_BORDERED_BUTTON}>
                    Apply
                  </button>
                )}
              </div>
              <p className="mt-0.5 text-xs text-fg-subtle">{suggestion.reason}</p>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
