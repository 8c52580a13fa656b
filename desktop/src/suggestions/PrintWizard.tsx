// "What should I print?": a mood, then a filament and two check boxes, then up to five models ranked
// against them. The choices stay while the dialog is open.

import { useMemo, useState, type ReactNode } from 'react';

import { Thumbnail } from '../cards/cardParts';
import { useLibraryData, useThumbnailUrl } from '../library/libraryContext';
import type { ItemView } from '../records/itemView';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { countText } from '../ui/countText';
import { useEscapeToClose } from '../ui/escapeToClose';
import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';
import { findForWizard, randomBonus, suggestionMoods, wizardMaterials, type SurpriseBonus, type WizardChoices, type WizardSuggestion } from './suggestions';

interface PrintWizardProps {
  open: (item: ItemView) => void;
  close: () => void;
  /** The random numbers of the mood `surprise`. */
  bonus?: SurpriseBonus;
}

type Step = 'mood' | 'filament' | 'results';

const CHOICE = 'flex flex-col items-start gap-0.5 rounded-lg border px-3 py-2 text-left';
const choiceTone = (chosen: boolean) => (chosen ? 'border-accent bg-accent/10' : 'border-line-bright hover:bg-card-hover');

function StepIndicator({ step }: { step: Step }) {
  const at = step === 'mood' ? 1 : 2;
  return (
    <ol aria-label={`Step ${at} of 2`} className="flex gap-1.5">
      {[1, 2].map((number) => (
        <li key={number} aria-hidden="true" className={`h-1.5 w-8 rounded-full ${number <= at ? 'bg-accent' : 'bg-line-bright'}`} />
      ))}
    </ol>
  );
}

function Buttons({ children }: { children: ReactNode }) {
  return <div className="flex flex-wrap justify-end gap-2 border-t border-line px-5 py-3">{children}</div>;
}

function ResultButton({ rank, suggestion, open }: { rank: number; suggestion: WizardSuggestion; open: (item: ItemView) => void }) {
  const { item, reasons } = suggestion;
  const url = useThumbnailUrl(item);
  return (
    <li>
      <button
        type="button"
        data-testid="wizard-result"
        onClick={() => open(item)}
        className="flex w-full items-center gap-3 rounded-lg border border-line px-3 py-2 text-left hover:border-line-bright hover:bg-card-hover"
      >
        <span className="w-5 shrink-0 text-center text-sm font-semibold text-fg-subtle">{rank}</span>
        <span className="h-12 w-12 shrink-0 overflow-hidden rounded bg-bg-alt text-fg-subtle">
          <Thumbnail url={url} iconSize={20} />
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold text-fg">{item.displayName}</span>
          <span className="block text-xs text-fg-muted">{reasons.length > 0 ? reasons.join(' · ') : 'A fair match'}</span>
        </span>
      </button>
    </li>
  );
}

export function PrintWizard({ open, close, bonus = randomBonus }: PrintWizardProps) {
  const { live, prints } = useLibraryData();
  const [step, setStep] = useState<Step>('mood');
  const [choices, setChoices] = useState<WizardChoices>({ mood: null, material: null, neverPrinted: false, skipFailed: false });
  const [results, setResults] = useState<WizardSuggestion[]>([]);
  const materials = useMemo(() => wizardMaterials(live), [live]);
  useEscapeToClose(close);

  const choose = (change: Partial<WizardChoices>) => setChoices((before) => ({ ...before, ...change }));
  const find = () => {
    setResults(findForWizard(live, prints, choices, bonus));
    setStep('results');
  };

  return (
    <ModalDialog label="What should I print?" testId="wizard" onClose={close} className="flex max-h-[85vh] w-full max-w-xl flex-col">
      <header className="flex items-center gap-3 px-5 pt-4">
        <h2 className="flex-1 text-base font-semibold text-fg">✨ What should I print?</h2>
        <StepIndicator step={step} />
        <button type="button" aria-label="Close" onClick={close} className="rounded-lg p-1.5 text-fg-muted hover:bg-card-hover">
          <CloseIcon />
        </button>
      </header>

      {step === 'mood' && (
        <>
          <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
            <div>
              <h3 className="text-sm font-semibold text-fg">What's your mood?</h3>
              <p className="text-xs text-fg-subtle">Pick a feeling and Corvantile matches models to it.</p>
            </div>
            <div className="grid grid-cols-2 gap-2 sm:grid-cols-3">
              {suggestionMoods.map((mood) => (
                <button
                  key={mood.id}
                  type="button"
                  data-testid={`mood-${mood.id}`}
                  aria-pressed={choices.mood === mood.id}
                  onClick={() => choose({ mood: mood.id })}
                  className={`${CHOICE} ${choiceTone(choices.mood === mood.id)}`}
                >
                  <span aria-hidden="true" className="text-xl">
                    {mood.icon}
                  </span>
                  <span className="text-sm font-semibold text-fg">{mood.title}</span>
                  <span className="text-xs text-fg-muted">{mood.detail}</span>
                </button>
              ))}
            </div>
          </div>
          <Buttons>
            <button type="button" onClick={close} className={BORDERED_BUTTON}>
              Close
            </button>
            <button type="button" disabled={choices.mood === null} onClick={() => setStep('filament')} className={FILLED_BUTTON}>
              Next
            </button>
          </Buttons>
        </>
      )}

      {step === 'filament' && (
        <>
          <div className="min-h-0 flex-1 space-y-3 overflow-y-auto px-5 py-4">
            <div>
              <h3 className="text-sm font-semibold text-fg">Which filament?</h3>
              <p className="text-xs text-fg-subtle">Match models to a material, or any.</p>
            </div>
            <div className="flex flex-wrap gap-2">
              <button type="button" aria-pressed={choices.material === null} onClick={() => choose({ material: null })} className={`${CHOICE} ${choiceTone(choices.material === null)}`}>
                <span className="text-sm font-semibold text-fg">Any filament</span>
                <span className="text-xs text-fg-muted">No material filter</span>
              </button>
              {materials.map(({ material, count }) => (
                <button
                  key={material}
                  type="button"
                  aria-pressed={choices.material === material}
                  onClick={() => choose({ material })}
                  className={`${CHOICE} ${choiceTone(choices.material === material)}`}
                >
                  <span className="text-sm font-semibold text-fg">{material}</span>
                  <span className="text-xs text-fg-muted">{countText(count, 'model', 'models')}</span>
                </button>
              ))}
            </div>
            {materials.length === 0 && <p className="text-xs text-fg-subtle">Set a material on a model's page to match filament here.</p>}
            <div className="space-y-1.5 text-sm text-fg">
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={choices.neverPrinted} onChange={(event) => choose({ neverPrinted: event.target.checked })} />
                Only models never printed
              </label>
              <label className="flex items-center gap-2">
                <input type="checkbox" checked={choices.skipFailed} onChange={(event) => choose({ skipFailed: event.target.checked })} />
                Skip models whose last print failed
              </label>
            </div>
          </div>
          <Buttons>
            <button type="button" onClick={() => setStep('mood')} className={`${BORDERED_BUTTON} mr-auto`}>
              Back
            </button>
            <button type="button" onClick={close} className={BORDERED_BUTTON}>
              Close
            </button>
            <button type="button" data-testid="wizard-find" onClick={find} className={FILLED_BUTTON}>
              Find Models
            </button>
          </Buttons>
        </>
      )}

      {step === 'results' && (
        <>
          <div className="min-h-0 flex-1 overflow-y-auto px-5 py-4">
            {results.length === 0 ? (
              <p role="status" className="py-6 text-center text-sm text-fg-muted">
                No models fit those choices. Go back and loosen them.
              </p>
            ) : (
              <ol className="space-y-2">
                {results.map((suggestion, at) => (
                  <ResultButton key={suggestion.item.id} rank={at + 1} suggestion={suggestion} open={open} />
                ))}
              </ol>
            )}
          </div>
          <Buttons>
            <button type="button" onClick={() => setStep('filament')} className={`${BORDERED_BUTTON} mr-auto`}>
              Back
            </button>
            {choices.mood === 'surprise' && (
              <button type="button" onClick={find} className={BORDERED_BUTTON}>
                Shuffle Again
              </button>
            )}
            <button type="button" onClick={close} className={BORDERED_BUTTON}>
              Close
            </button>
          </Buttons>
        </>
      )}
    </ModalDialog>
  );
}
