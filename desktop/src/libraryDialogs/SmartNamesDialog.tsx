// The Smart Names dialog: tidier names for the selected models, worked out once when it opens,
// each with a tick box; the ticked ones are renamed in one batch.

import { useMemo, useState, type KeyboardEvent } from 'react';

import { useLibrary } from '../library/libraryContext';
import { ITEM, type ItemView } from '../records/itemView';
import { FILLED_BUTTON } from '../ui/buttonClasses';
import { countText } from '../ui/countText';
import { failureText } from '../ui/failureText';
import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';
import { smartNames } from './smartNames';

const RENAME_FAILED = 'The models could not be renamed.';

interface SmartNamesDialogProps {
  items: readonly ItemView[];
  /** Called with the message once the models are renamed; the host closes the dialog and shows it. */
  onDone: (message: string) => void;
  onClose: () => void;
}

export function SmartNamesDialog({ items, onDone, onClose }: SmartNamesDialogProps) {
  const { libraryStore } = useLibrary();
  // Worked out once, when the dialog opens.
  const [proposals] = useState(() => smartNames(items));
  const [ticked, setTicked] = useState(() => new Set(proposals.map((proposal) => proposal.item.id)));
  const [renaming, setRenaming] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const chosen = useMemo(() => proposals.filter((proposal) => ticked.has(proposal.item.id)), [proposals, ticked]);

  const toggle = (id: string) =>
    setTicked((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const rename = async () => {
    setRenaming(true);
    setProblem(null);
    try {
      await libraryStore.apply(chosen.map((proposal) => ({ kind: ITEM, id: proposal.item.id, changes: { displayName: proposal.proposed } })));
      onDone(`Renamed ${countText(chosen.length, 'model', 'models')}.`);
    } catch (error) {
      setProblem(failureText(error, RENAME_FAILED) || RENAME_FAILED);
      setRenaming(false);
    }
  };
  // Escape is this dialog's alone: stopped here, it reaches no handler of the window.
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };

  return (
    <ModalDialog label="Smart Names" testId="smart-names" onClose={onClose} onKeyDown={onKeyDown} className="flex max-h-full w-full max-w-2xl flex-col gap-4 p-6">
      <header className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-lg font-bold text-fg">Smart Names</h2>
          <p className="text-sm text-fg-muted">{`${countText(items.length, 'model', 'models')} selected. Names are tidied from the names alone; nothing leaves this PC.`}</p>
        </div>
        <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1 text-fg-muted hover:bg-card-hover hover:text-fg">
          <CloseIcon />
        </button>
      </header>
      {proposals.length === 0 ? (
        <p className="py-4 text-center text-sm text-fg-subtle">These names are already tidy.</p>
      ) : (
        <ul className="max-h-[420px] space-y-2 overflow-y-auto">
          {proposals.map((proposal) => (
            <li key={proposal.item.id} data-testid="smart-name">
              <label className="flex cursor-pointer gap-3 rounded-lg border border-line bg-card p-3">
                <input type="checkbox" checked={ticked.has(proposal.item.id)} onChange={() => toggle(proposal.item.id)} className="mt-1 accent-accent" />
                <span className="flex min-w-0 flex-1 flex-col gap-0.5">
                  <s className="truncate text-xs text-fg-subtle">{proposal.item.displayName}</s>
                  <span className="truncate text-sm font-semibold text-fg">{proposal.proposed}</span>
                  <span className="text-xs text-fg-muted">{proposal.reason}</span>
                </span>
                <span
                  className={`h-fit shrink-0 rounded-full px-2 py-0.5 text-[11px] font-semibold ${
                    proposal.confidence === 'high' ? 'bg-good/15 text-good' : 'bg-warn/15 text-warn'
                  }`}
                >
                  {proposal.confidence === 'high' ? 'High confidence' : 'Review suggested'}
                </span>
              </label>
            </li>
          ))}
        </ul>
      )}
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onClose} className="rounded-lg border border-line-bright px-3 py-1.5 text-sm text-fg hover:bg-card-hover">
          Cancel
        </button>
        {proposals.length > 0 && (
          <button
            type="button"
            disabled={chosen.length === 0 || renaming}
            onClick={() => void rename()}
            className={FILLED_BUTTON}
          >
            {`Rename ${countText(chosen.length, 'Model', 'Models')}`}
          </button>
        )}
      </div>
    </ModalDialog>
  );
}
