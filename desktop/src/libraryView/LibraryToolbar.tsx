// The row over the library's models: the search box, the order, the view mode and card size, and
// the buttons that add models and open the settings.

import type { ReactNode, RefObject } from 'react';

import { sortOrders, type CardSize, type SortKey } from '../records/formatting';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { PlusIcon, SearchIcon, SettingsIcon } from '../ui/icons';
import type { ViewMode } from './libraryCommands';
import { ACCEPTED_FILES } from './libraryList';

const SEGMENT = 'px-2.5 py-1 text-sm first:rounded-l-lg last:rounded-r-lg';
const PRESSED = `${SEGMENT} bg-accent text-on-accent`;
const UNPRESSED = `${SEGMENT} text-fg-muted hover:bg-card-hover hover:text-fg`;

const VIEW_BUTTONS: readonly { mode: ViewMode; label: string; hint: string }[] = [
  { mode: 'grid', label: 'Grid', hint: 'Grid (Ctrl+1)' },
  { mode: 'list', label: 'List', hint: 'List (Ctrl+2)' },
  { mode: 'showcase', label: 'Showcase', hint: 'Showcase: large pictures with the details over them (Ctrl+3)' },
];

const SIZE_BUTTONS: readonly { size: CardSize; label: string; name: string }[] = [
  { size: 'compact', label: 'S', name: 'Small cards' },
  { size: 'normal', label: 'M', name: 'Medium cards' },
  { size: 'spacious', label: 'L', name: 'Large cards' },
];

export interface LibraryToolbarProps {
  sidebarHidden: boolean;
  search: string;
  sort: SortKey;
  viewMode: ViewMode;
  cardSize: CardSize;
  busy: boolean;
  readOnly: boolean;
  isDesktop: boolean;
  searchBox: RefObject<HTMLInputElement | null>;
  fileInput: RefObject<HTMLInputElement | null>;
  /** Drawn after Add Folder and before Settings. */
  extra?: ReactNode;
  onShowSidebar: () => void;
  onSearch: (text: string) => void;
  onSort: (sort: SortKey) => void;
  onViewMode: (mode: ViewMode) => void;
  onCardSize: (size: CardSize) => void;
  onAddModels: () => void;
  onAddFolder: () => void;
  onFilesChosen: (files: File[]) => void;
  onOpenSettings: () => void;
}

export function LibraryToolbar(props: LibraryToolbarProps) {
  const { busy, readOnly } = props;
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-line bg-bg-alt px-4 py-2.5">
      {props.sidebarHidden && (
        <button type="button" className={BORDERED_BUTTON} aria-label="Show the sidebar" title="Show the sidebar (Ctrl+Alt+S)" onClick={props.onShowSidebar}>
          ☰
        </button>
      )}
      <label className="flex min-w-[27rem] flex-1 items-center gap-2 rounded-lg border border-line bg-input px-2.5 py-1.5 text-fg-subtle outline-offset-2 outline-accent has-focus-visible:outline-2 max-sm:min-w-full">
        <SearchIcon size={16} />
        <input
          ref={props.searchBox}
          id="library-search"
          type="search"
          aria-label="Search your library"
          placeholder="Search models, tags, materials, or tag:desk size:>500"
          value={props.search}
          onChange={(event) => props.onSearch(event.target.value)}
          className="min-w-0 flex-1 bg-transparent text-sm text-fg outline-none placeholder:text-fg-subtle"
        />
      </label>
      <label className="flex items-center gap-1.5 text-sm text-fg-muted">
        Sort
        <select
          value={props.sort}
          onChange={(event) => props.onSort(event.target.value as SortKey)}
          className="rounded-lg border border-line bg-input px-2 py-1.5 text-sm text-fg"
        >
          {sortOrders.map((order) => (
            <option key={order.key} value={order.key}>
              {order.label}
            </option>
          ))}
        </select>
      </label>
      <div role="group" aria-label="View" className="flex rounded-lg border border-line-bright">
        {VIEW_BUTTONS.map(({ mode, label, hint }) => (
          <button key={mode} type="button" title={hint} aria-pressed={props.viewMode === mode} className={props.viewMode === mode ? PRESSED : UNPRESSED} onClick={() => props.onViewMode(mode)}>
            {label}
          </button>
        ))}
      </div>
      {props.viewMode !== 'list' && (
        <div role="group" aria-label="Card size" className="flex rounded-lg border border-line-bright">
          {SIZE_BUTTONS.map(({ size, label, name }) => (
            <button
              key={size}
              type="button"
              aria-label={name}
              title={name}
              aria-pressed={props.cardSize === size}
              className={props.cardSize === size ? PRESSED : UNPRESSED}
              onClick={() => props.onCardSize(size)}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      <button type="button" disabled={busy || readOnly} onClick={props.onAddModels} className={`flex items-center gap-1.5 ${FILLED_BUTTON}`}>
        <PlusIcon size={16} />
        Add to Library
      </button>
      {props.isDesktop && (
        <button
          type="button"
          disabled={busy || readOnly}
          onClick={props.onAddFolder}
          title="Copies every model in a folder into your library and keeps its subfolders as folders. To show a folder's models without copying them, use Link a Folder in Settings."
          className={BORDERED_BUTTON}
        >
          Add Folder
        </button>
      )}
      {props.extra}
      <button type="button" aria-label="Settings" title="Settings" onClick={props.onOpenSettings} className="rounded-lg p-2 text-fg-muted hover:bg-card-hover hover:text-fg">
        <SettingsIcon />
      </button>
      {!props.isDesktop && (
        <input
          ref={props.fileInput}
          type="file"
          multiple
          hidden
          accept={ACCEPTED_FILES}
          data-testid="file-input"
          onChange={(event) => {
            const files = [...(event.target.files ?? [])];
            event.target.value = '';
            props.onFilesChosen(files);
          }}
        />
      )}
    </div>
  );
}
