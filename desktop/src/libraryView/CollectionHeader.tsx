// The header of an open collection: its colour, name and count; Rename and Delete with an inline
// confirmation when the library can be changed; then the given actions.

import { useEffect, useState, type ReactNode } from 'react';

import type { Collection } from '../records/collections';
import { failureText } from '../ui/failureText';
import { useFocusReturn } from '../ui/focusTrap';
import { ACCENT_BUTTON, PLAIN_BUTTON } from '../ui/FolderCard';
import { NameField } from '../ui/NameField';

interface CollectionHeaderProps {
  collection: Collection;
  readOnly: boolean;
  count: ReactNode;
  actions?: ReactNode;
  onRename: (name: string) => Promise<void> | void;
  onDelete: () => Promise<void> | void;
}

type Mode = 'view' | 'rename' | 'delete';

export function CollectionHeader({ collection, readOnly, count, actions, onRename, onDelete }: CollectionHeaderProps) {
  const [mode, setMode] = useState<Mode>('view');
  const [problem, setProblem] = useState<string | null>(null);
  const focus = useFocusReturn();
  useEffect(() => {
    setMode('view');
    setProblem(null);
  }, [collection.id]);

  async function remove() {
    try {
      await onDelete();
    } catch (error) {
      setProblem(failureText(error, 'The collection could not be deleted.'));
    }
  }

  function keep() {
    focus.back();
    setProblem(null);
    setMode('view');
  }

  return (
    <div data-testid="collection-header" className="flex flex-wrap items-center gap-2 px-4 py-2">
      {mode === 'rename' ? (
        <NameField
          initial={collection.name}
          label="New name for this collection"
          placeholder="Collection name"
          onSave={async (name) => {
            await onRename(name);
            setMode('view');
          }}
          onCancel={() => setMode('view')}
        />
      ) : (
        <h2 className="flex min-w-0 items-center gap-2 text-sm font-semibold text-fg">
          <span aria-hidden="true" className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: collection.colorHex }} />
          <span className="truncate">{collection.name}</span>
        </h2>
      )}
      {count}
      <div className="ml-auto flex items-center gap-2">
        {!readOnly && mode === 'view' && (
          <>
            <button type="button" className={PLAIN_BUTTON} onClick={() => setMode('rename')}>
              Rename
            </button>
            <button type="button" ref={focus.target} className={PLAIN_BUTTON} onClick={() => setMode('delete')}>
              Delete collection…
            </button>
          </>
        )}
        {actions}
      </div>
      {mode === 'delete' && (
        <div
          role="alertdialog"
          aria-label="Delete this collection"
          className="flex w-full flex-wrap items-center gap-2 rounded-lg border border-bad/60 bg-bad/10 px-3 py-2"
        >
          <p className="text-sm text-fg">Delete this collection? Its models stay in your library.</p>
          <button type="button" className={ACCENT_BUTTON} onClick={() => void remove()}>
            Delete collection
          </button>
          <button type="button" autoFocus className={PLAIN_BUTTON} onClick={keep}>
            Keep it
          </button>
          {problem !== null && (
            <p role="alert" className="w-full text-sm text-bad">
              {problem}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
