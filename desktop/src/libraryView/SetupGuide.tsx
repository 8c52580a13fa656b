// The setup guide of a new library: a welcome, then optional steps that add a printer, a first
// spool, a first model and (on the desktop) a linked folder, and a summary. Each step only calls
// what does the work; the guide sees a thing added when its number rises, says so, and moves on.

import { useEffect, useRef, useState, type ReactNode } from 'react';

import { useLibrary } from '../library/libraryContext';
import { saveSpool, spoolDraft } from '../printRecords/spools';
import { otherModalOpen, useEscapeToClose } from '../ui/escapeToClose';
import { failureText } from '../ui/failureText';
import { focusableIn } from '../ui/focusTrap';
import { PackageIcon } from '../ui/icons';
import {
  addedSince,
  AUTO_MOVE_MS,
  isAddingStep,
  markSetupDone,
  setupMaterials,
  setupSpoolColors,
  setupSteps,
  type AddedFlags,
  type AddingStep,
  type SetupCounts,
  type SetupStepKind,
} from './setupGuide';

export const GUIDE_TEST_ID = 'setup-guide';

export interface SetupGuideProps {
  isDesktop: boolean;
  readOnly: boolean;
  printers: number;
  spools: number;
  /** Live models. */
  models: number;
  links: number;
  /** Opens the printers sheet; without it the printer step offers only to skip. */
  onAddPrinter?: () => void;
  onAddModels: () => void;
  onLinkFolder: () => void;
  onClose: () => void;
}

const DONE_TEXTS: Record<AddingStep, string> = {
  printer: 'Printer added.',
  spool: 'Spool added.',
  model: 'Model added.',
  folder: 'Folder linked.',
};

const SUMMARY: readonly { step: AddingStep; text: string }[] = [
  { step: 'printer', text: 'Printer connected' },
  { step: 'spool', text: 'Spool added' },
  { step: 'model', text: 'First model added' },
  { step: 'folder', text: 'Folder linked' },
];

const LINK = 'text-sm hover:text-fg';

export function SetupButton({ children, disabled = false, onClick }: { children: ReactNode; disabled?: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      disabled={disabled}
      onClick={onClick}
      className="w-full rounded-md bg-accent px-4 py-2.5 text-sm font-bold text-on-accent hover:bg-accent-pressed disabled:opacity-50"
    >
      {children}
    </button>
  );
}

interface SetupStepProps {
  title: string;
  subtitle: string;
  onSkip: () => void;
  children: ReactNode;
}

export function SetupStep({ title, subtitle, onSkip, children }: SetupStepProps) {
  return (
    <div className="space-y-4">
      <div className="space-y-1">
        <h2 className="text-xl font-bold text-fg">{title}</h2>
        <p className="text-sm text-fg-muted">{subtitle}</p>
      </div>
      {children}
      <div className="text-center">
        <button type="button" onClick={onSkip} className={`${LINK} text-fg-muted`}>
          Skip This Step
        </button>
      </div>
    </div>
  );
}

export function StepDoneNote({ text }: { text: string }) {
  return (
    <div role="status" className="rounded-lg border border-good/40 bg-good/10 px-4 py-3 text-center text-sm font-semibold text-good">
      ✓ {text}
    </div>
  );
}

function StepDots({ step, total }: { step: number; total: number }) {
  return (
    <div data-testid="setup-step" className="mb-6 flex items-center justify-center gap-2">
      <span className="sr-only">{`Step ${step} of ${total}`}</span>
      {Array.from({ length: total }, (_, index) => (
        <span
          key={index}
          aria-hidden="true"
          className={`rounded-full ${index + 1 <= step ? 'bg-accent' : 'bg-line-bright'} ${
            index + 1 === step ? 'size-2.5 ring-2 ring-accent ring-offset-2 ring-offset-surface' : 'size-2'
          }`}
        />
      ))}
    </div>
  );
}

/**
 * Moves on 900 ms after the shown step's thing counts as added, once per step; a change of the
 * step or of any flag within that time drops the move for good. The timer ends with the guide.
 */
function useMovingOn(step: number, kind: SetupStepKind, added: AddedFlags, next: () => void) {
  const moved = useRef<number | null>(null);
  const latestNext = useRef(next);
  latestNext.current = next;
  const stepAdded = isAddingStep(kind) && added[kind];
  const flags = `${added.printer}${added.spool}${added.model}${added.folder}`;
  useEffect(() => {
    if (!stepAdded || moved.current === step) return;
    moved.current = step;
    const timer = setTimeout(() => latestNext.current(), AUTO_MOVE_MS);
    return () => clearTimeout(timer);
  }, [step, stepAdded, flags]);
}

/** False once the guide has gone, so a save that ends later sets nothing. */
function useShown() {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}

function SpoolForm({ readOnly }: { readOnly: boolean }) {
  const { libraryStore } = useLibrary();
  const shown = useShown();
  const [material, setMaterial] = useState<string>(setupMaterials[0]);
  const [swatch, setSwatch] = useState(setupSpoolColors[0]!);
  const [brand, setBrand] = useState('');
  const [weight, setWeight] = useState('1000');
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);

  const addSpool = async () => {
    if (savingNow.current) return;
    savingNow.current = true;
    setSaving(true);
    setFailure(null);
    try {
      const draft = { ...spoolDraft(null), brand: brand.trim() || 'Unknown', material, color: swatch.color, colorName: swatch.name, total: weight.trim() || '1000' };
      await saveSpool(libraryStore, null, draft);
    } catch (error) {
      if (shown.current) setFailure(failureText(error, 'The spool could not be added.'));
    } finally {
      savingNow.current = false;
      if (shown.current) setSaving(false);
    }
  };

  const label = 'mb-1.5 block text-xs font-semibold text-fg-muted';
  const field = 'w-full rounded-lg border border-line bg-input px-2.5 py-1.5 text-sm text-fg outline-none placeholder:text-fg-subtle focus:border-accent';
  return (
    <div className="space-y-4">
      <div>
        <span className={label}>Material</span>
        <div className="flex flex-wrap gap-2">
          {setupMaterials.map((each) => (
            <button
              key={each}
              type="button"
              aria-pressed={material === each}
              onClick={() => setMaterial(each)}
              className={`rounded-full border px-3 py-1 text-sm ${material === each ? 'border-accent bg-accent/15 text-accent' : 'border-line-bright text-fg-muted'}`}
            >
              {each}
            </button>
          ))}
        </div>
      </div>
      <div>
        <span className={label}>Color</span>
        <div className="flex flex-wrap gap-2">
          {setupSpoolColors.map((each) => (
            <button
              key={each.color}
              type="button"
              aria-label={each.name}
              title={each.name}
              aria-pressed={swatch === each}
              onClick={() => setSwatch(each)}
              style={{ backgroundColor: each.color }}
              className={`size-7 rounded-full border-2 ${swatch === each ? 'scale-110 border-fg' : 'border-line-bright'}`}
            />
          ))}
        </div>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <label>
          <span className={label}>Brand (optional)</span>
          <input value={brand} placeholder="Such as Prusament" onChange={(event) => setBrand(event.target.value)} className={field} />
        </label>
        <label>
          <span className={label}>Weight in grams</span>
          <input value={weight} placeholder="Such as 1000" inputMode="decimal" onChange={(event) => setWeight(event.target.value)} className={field} />
        </label>
      </div>
      {failure !== null && (
        <p role="alert" className="text-sm text-bad">
          {failure}
        </p>
      )}
      <SetupButton disabled={readOnly || saving} onClick={() => void addSpool()}>
        Add Spool
      </SetupButton>
    </div>
  );
}

function Welcome({ onStart }: { onStart: () => void }) {
  const points = ['Keep every model in one place, with tags and collections', 'Send models to your printer and track what you print', 'See what you print most and what it costs'];
  return (
    <div className="space-y-5 text-center">
      <div className="mx-auto flex size-14 items-center justify-center rounded-2xl bg-accent text-on-accent">
        <PackageIcon size={30} />
      </div>
      <div className="space-y-1.5">
        <h2 className="text-2xl font-bold text-fg">Welcome to Corvantile</h2>
        <p className="text-sm text-fg-muted">Your 3D printing library. A few optional steps get it ready.</p>
      </div>
      <ul className="space-y-2 text-left">
        {points.map((point) => (
          <li key={point} className="rounded-xl border border-line bg-card px-4 py-2.5 text-sm text-fg">
            {point}
          </li>
        ))}
      </ul>
      <SetupButton onClick={onStart}>Get Started</SetupButton>
    </div>
  );
}

function Ready({ isDesktop, added, onFinish }: { isDesktop: boolean; added: AddedFlags; onFinish: () => void }) {
  const items = SUMMARY.filter((item) => isDesktop || item.step !== 'folder');
  const tips = ['Press Ctrl+K to find any command', 'What Should I Print? suggests your next print', 'Settings has backups, appearance and more'];
  return (
    <div className="space-y-5">
      <div className="space-y-1.5 text-center">
        <h2 className="text-2xl font-bold text-fg">You’re all set</h2>
        <p className="text-sm text-fg-muted">Here is what you set up:</p>
      </div>
      <ul data-testid="setup-summary" className="space-y-2">
        {items.map(({ step, text }) => (
          <li
            key={step}
            aria-label={`${text}: ${added[step] ? 'done' : 'skipped'}`}
            className={`flex items-center gap-3 rounded-xl border border-line bg-card px-4 py-2.5 text-sm ${added[step] ? 'text-fg' : 'text-fg-subtle'}`}
          >
            <span aria-hidden="true" className={added[step] ? 'font-bold text-good' : ''}>
              {added[step] ? '✓' : '—'}
            </span>
            {text}
          </li>
        ))}
      </ul>
      <ul className="grid grid-cols-1 gap-2 sm:grid-cols-3">
        {tips.map((tip) => (
          <li key={tip} className="rounded-lg border border-line bg-card px-3 py-2 text-xs text-fg-muted">
            {tip}
          </li>
        ))}
      </ul>
      <SetupButton onClick={onFinish}>Start Exploring</SetupButton>
    </div>
  );
}

export function SetupGuide(props: SetupGuideProps) {
  const { isDesktop, readOnly, onAddPrinter, onAddModels, onLinkFolder, onClose } = props;
  const counts: SetupCounts = { printer: props.printers, spool: props.spools, model: props.models, folder: props.links };
  const [start] = useState(counts);
  const added = addedSince(start, counts);
  const steps = setupSteps(isDesktop);
  const [step, setStep] = useState(1);
  const kind = steps[step - 1]!;
  const next = () => setStep((now) => Math.min(now + 1, steps.length));
  useMovingOn(step, kind, added, next);

  const finish = () => {
    markSetupDone();
    onClose();
  };
  // A dialog opened from the guide (the printers sheet) stands above it and takes Escape itself.
  useEscapeToClose(finish, () => otherModalOpen(GUIDE_TEST_ID));

  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (step > 1 && panel.current && !panel.current.contains(document.activeElement)) focusableIn(panel.current)[0]?.focus();
  }, [step]);

  const body = (adding: AddingStep, content: ReactNode) => (added[adding] ? <StepDoneNote text={DONE_TEXTS[adding]} /> : content);

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-black/75 p-6">
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label="Set up Corvantile"
        data-testid={GUIDE_TEST_ID}
        className="max-h-full w-full max-w-[28rem] overflow-y-auto rounded-2xl border border-line-bright bg-surface p-7 shadow-2xl"
      >
        <StepDots step={step} total={steps.length} />
        {kind === 'welcome' && <Welcome onStart={next} />}
        {kind === 'printer' && (
          <SetupStep title="Connect your printer" subtitle="Optional. You can add printers any time from Printers in the sidebar." onSkip={next}>
            {body(
              'printer',
              <div className="space-y-4">
                <p className="text-sm text-fg">
                  Corvantile works with printers that run OctoPrint, Moonraker (Klipper) or PrusaLink on your network. Find Printers looks for them for you.
                </p>
                {onAddPrinter && (
                  <SetupButton disabled={readOnly} onClick={onAddPrinter}>
                    Add a Printer…
                  </SetupButton>
                )}
              </div>,
            )}
          </SetupStep>
        )}
        {kind === 'spool' && (
          <SetupStep title="What filament are you using?" subtitle="Add your first spool. Optional; spools are under Filament in the sidebar." onSkip={next}>
            {body('spool', <SpoolForm readOnly={readOnly} />)}
          </SetupStep>
        )}
        {kind === 'model' && (
          <SetupStep title="Add your first model" subtitle="STL, 3MF, OBJ, STEP, G-code, or a ZIP of them. You can also drop files on the window." onSkip={next}>
            {body(
              'model',
              <SetupButton disabled={readOnly} onClick={onAddModels}>
                Choose Model Files…
              </SetupButton>,
            )}
          </SetupStep>
        )}
        {kind === 'folder' && (
          <SetupStep
            title="Models you already keep in a folder"
            subtitle="Optional. Corvantile can show a folder of models where it is, in iCloud Drive or Dropbox for example, without copying or changing it."
            onSkip={next}
          >
            {body(
              'folder',
              <SetupButton disabled={readOnly} onClick={onLinkFolder}>
                Link a Folder…
              </SetupButton>,
            )}
          </SetupStep>
        )}
        {kind === 'ready' && <Ready isDesktop={isDesktop} added={added} onFinish={finish} />}
        {kind !== 'ready' && (
          <div className="mt-5 text-center">
            <button type="button" onClick={finish} className={`${LINK} text-fg-subtle`}>
              Skip setup
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
