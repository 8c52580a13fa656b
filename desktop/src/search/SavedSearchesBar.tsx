// The bar of saved searches above the library's models: one button per saved search, the active
// one pressed, and "Save search" for the current filters.

import { useState } from 'react';

import type { SavedSearch } from '../records/savedSearches';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { NameField } from '../ui/NameField';

const MAX_NAME = 60;

interface SavedSearchesBarProps {
  searches: readonly SavedSearch[];
  /** The saved search that is the same search as the view's filters, if any. */
  activeId: string | null;
  /** Whether the view's filters can be saved now. */
  canSave: boolean;
  readOnly: boolean;
  onSave: (name: string) => Promise<unknown>;
  onApply: (search: SavedSearch) => void;
  onDelete: (search: SavedSearch) => void;
}

const CHIP = 'flex items-center rounded-full border text-xs';

function SavedSearchChip({
  search,
  active,
  readOnly,
  onApply,
  onDelete,
}: {
  search: SavedSearch;
  active: boolean;
  readOnly: boolean;
  onApply: () => void;
  onDelete: () => void;
}) {
  return (
    <span className={`${CHIP} ${active ? 'border-accent bg-accent text-on-accent' : 'border-line-bright text-fg-muted'}`}>
      <button
        type="button"
        aria-pressed={active}
        title={search.label}
        onClick={onApply}
        className={`max-w-48 truncate px-3 py-1 ${active ? 'font-semibold' : 'hover:text-fg'}`}
      >
        {search.label}
      </button>
      {!readOnly && (
        <button
          type="button"
          aria-label={`Remove the saved search ${search.label}`}
          onClick={onDelete}
          className="pr-2.5 pl-0.5 opacity-70 hover:opacity-100"
        >
          ×
        </button>
      )}
    </span>
  );
}

export function SavedSearchesBar({ searches, activeId, canSave, readOnly, onSave, onApply, onDelete }: SavedSearchesBarProps) {
  const [naming, setNaming] = useState(false);
  const savable = canSave && !readOnly;
  if (searches.length === 0 && !savable) return null;
  return (
    <div data-testid="saved-searches" className="flex flex-wrap items-center gap-2 px-4 py-2">
      {savable &&
        (naming ? (
          <NameField
            initial=""
            label="Name for this search"
            placeholder="Name for this search"
            maxLength={MAX_NAME}
            failure="The search could not be saved."
            onSave={async (name) => {
              await onSave(name);
              setNaming(false);
            }}
            onCancel={() => setNaming(false)}
          />
        ) : (
          <button type="button" onClick={() => setNaming(true)} className={SMALL_BORDERED_BUTTON}>
            Save search
          </button>
        ))}
      {searches.map((search) => (
        <SavedSearchChip
          key={search.id}
          search={search}
          active={search.id === activeId}
          readOnly={readOnly}
          onApply={() => onApply(search)}
          onDelete={() => onDelete(search)}
        />
      ))}
    </div>
  );
}
