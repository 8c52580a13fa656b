// The bar over the models in selection mode: how many are selected, and the changes to make to all
// of them at once.

import { useId, useState } from 'react';

import { modelCategories, type ModelCategory } from '../records/categories';
import type { Collection } from '../records/collections';
import { MAX_MATERIAL, type ItemsChange } from '../records/items';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';

const FIELD = 'rounded-lg border border-line bg-input px-2 py-1 text-xs text-fg placeholder:text-fg-subtle';
const NEW_COLLECTION = 'new';

export interface SelectionBarProps {
  selected: number;
  total: number;
  busy: boolean;
  folderPaths: readonly string[];
  collections: readonly Collection[];
  /** The folder shown, its path joined by "/", or null. */
  shownFolder: string | null;
  shownCollection: Collection | null;
  isDesktop: boolean;
  onSelectAll: () => void;
  onChange: (change: ItemsChange) => void;
  onAddToFolder: (path: string) => void;
  onRemoveFromFolder: () => void;
  onAddToCollection: (target: { id: string } | { name: string }) => void;
  onRemoveFromCollection: () => void;
  onSaveZip: () => void;
  onSmartNames: () => void;
  onDone: () => void;
}

interface BoxActionProps {
  placeholder: string;
  label: string;
  maxLength: number;
  width: string;
  button: string;
  hint?: string;
  /** The button waits for a text that is not empty after trimming. */
  needsText?: boolean;
  suggestions?: readonly string[];
  disabled: boolean;
  onApply: (text: string) => void;
}

/** A box and the button that applies its text, after which the box empties. */
function BoxAction({ placeholder, label, maxLength, width, button, hint, needsText = false, suggestions, disabled, onApply }: BoxActionProps) {
  const [text, setText] = useState('');
  const listId = useId();
  return (
    <>
      <input
        className={`${FIELD} ${width}`}
        placeholder={placeholder}
        aria-label={label}
        maxLength={maxLength}
        list={suggestions ? listId : undefined}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      {suggestions && (
        <datalist id={listId}>
          {suggestions.map((path) => (
            <option key={path} value={path} />
          ))}
        </datalist>
      )}
      <button
        type="button"
        className={SMALL_BORDERED_BUTTON}
        disabled={disabled || (needsText && text.trim() === '')}
        title={hint}
        onClick={() => {
          onApply(text);
          setText('');
        }}
      >
        {button}
      </button>
    </>
  );
}

export function SelectionBar(props: SelectionBarProps) {
  const { selected, total, busy, shownFolder, shownCollection } = props;
  const none = busy || selected === 0;
  const [collection, setCollection] = useState('');
  const [collectionName, setCollectionName] = useState('');
  const making = collection === NEW_COLLECTION;
  const collectionReady = collection !== '' && (!making || collectionName.trim() !== '');

  function addToCollection() {
    props.onAddToCollection(making ? { name: collectionName } : { id: collection });
    setCollection('');
    setCollectionName('');
  }

  return (
    <div role="group" aria-label="Change the selected models" data-testid="selection-bar" className="flex flex-col gap-2 border-b border-line bg-surface px-4 py-2">
      <div className="flex flex-wrap items-center gap-2">
        <span data-testid="selected-count" aria-live="polite" className="text-sm font-semibold text-fg">
          {`${selected} selected`}
        </span>
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={busy || selected >= total} onClick={props.onSelectAll}>
          {`Select all ${total}`}
        </button>
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={() => props.onChange({ kind: 'star', isStarred: true })}>
          ★ Star
        </button>
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={() => props.onChange({ kind: 'star', isStarred: false })}>
          ☆ Unstar
        </button>
        {shownFolder !== null && (
          <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={props.onRemoveFromFolder}>
            Remove from this folder
          </button>
        )}
        {shownCollection !== null && (
          <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={props.onRemoveFromCollection}>
            Remove from this collection
          </button>
        )}
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} title="Tidier names proposed from the current ones, for you to review" onClick={props.onSmartNames}>
          Smart Names…
        </button>
        {props.isDesktop && (
          <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={props.onSaveZip}>
            Save as ZIP…
          </button>
        )}
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none} onClick={() => props.onChange({ kind: 'delete' })}>
          Delete
        </button>
        <button type="button" className={`${SMALL_BORDERED_BUTTON} ml-auto`} onClick={props.onDone}>
          Done
        </button>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <BoxAction
          placeholder="Tag, such as desk"
          label="Tag to add to the selected models"
          maxLength={32}
          width="w-36"
          button="+ Tag"
          needsText
          disabled={none}
          onApply={(text) => props.onChange({ kind: 'addTag', tag: text })}
        />
        <label className="flex items-center gap-1 text-xs text-fg-muted">
          Move to
          <select
            className={FIELD}
            aria-label="Move the selected models to a category"
            disabled={none}
            value=""
            onChange={(event) => event.target.value !== '' && props.onChange({ kind: 'category', category: event.target.value as ModelCategory })}
          >
            <option value="">Category…</option>
            {modelCategories.map((category) => (
              <option key={category} value={category}>
                {category}
              </option>
            ))}
          </select>
        </label>
        <BoxAction
          placeholder="Material, such as PETG"
          label="Material for the selected models"
          maxLength={MAX_MATERIAL}
          width="w-40"
          button="Set material"
          hint="An empty box clears the material"
          disabled={none}
          onApply={(text) => props.onChange({ kind: 'material', material: text.trim() === '' ? null : text.trim() })}
        />
        <BoxAction
          placeholder="Folder, such as Gifts/2026"
          label="Folder to add the selected models to"
          maxLength={400}
          width="w-44"
          button="+ Folder"
          needsText
          suggestions={props.folderPaths}
          disabled={none}
          onApply={props.onAddToFolder}
        />
        <select className={FIELD} aria-label="Collection to add the selected models to" value={collection} onChange={(event) => setCollection(event.target.value)}>
          <option value="">Collection…</option>
          {props.collections.map((record) => (
            <option key={record.id} value={record.id}>
              {record.name}
            </option>
          ))}
          <option value={NEW_COLLECTION}>New collection…</option>
        </select>
        {making && (
          // The box appears because the user just chose to name a new collection.
          <input
            autoFocus
            className={`${FIELD} w-44`}
            placeholder="Collection name, such as Gifts"
            aria-label="Name for the new collection"
            maxLength={80}
            value={collectionName}
            onChange={(event) => setCollectionName(event.target.value)}
          />
        )}
        <button type="button" className={SMALL_BORDERED_BUTTON} disabled={none || !collectionReady} onClick={addToCollection}>
          + Collection
        </button>
      </div>
    </div>
  );
}
