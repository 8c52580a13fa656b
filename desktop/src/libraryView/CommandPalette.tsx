// The command palette: a query field over the library view's commands, its places and its models.
// Arrow keys move the highlight, Enter or a click runs a row; running closes the palette first, so
// a command that opens a sheet shows it alone.

import { useEffect, useMemo, useState, type KeyboardEvent } from 'react';

import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import type { LibraryCommand } from './libraryCommands';
import { paletteRows, paletteRuns, type PaletteModel, type PaletteRow } from './paletteRows';

export const PALETTE_LAYER = 'z-[70] bg-black/60';

interface CommandPaletteProps<Model extends PaletteModel> {
  commands: readonly LibraryCommand[];
  /** The library's live models, in the view's order. */
  models: readonly Model[];
  onOpenModel: (model: Model) => void;
  onClose: () => void;
}

const rowId = (index: number) => `palette-row-${index}`;

export function KeyCap({ text }: { text: string }) {
  return <kbd className="shrink-0 rounded border border-line-bright bg-card px-1.5 py-0.5 font-mono text-[11px] text-fg-muted">{text}</kbd>;
}

export function CommandPalette<Model extends PaletteModel>({ commands, models, onOpenModel, onClose }: CommandPaletteProps<Model>) {
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState(0);
  const rows = useMemo(() => paletteRows(commands, models, query), [commands, models, query]);
  const active = Math.min(highlight, rows.length - 1);
  useEscapeToClose(onClose);

  useEffect(() => {
    if (active >= 0) document.getElementById(rowId(active))?.scrollIntoView?.({ block: 'nearest' });
  }, [active]);

  const run = (row: PaletteRow<Model>) => {
    onClose();
    if (row.kind === 'command') row.command.run();
    else onOpenModel(row.model);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlight(Math.max(0, Math.min(rows.length - 1, active + step)));
    } else if (event.key === 'Enter') {
      // An input method that is still composing owns this Enter.
      if (event.nativeEvent.isComposing) return;
      event.preventDefault();
      const row = rows[active];
      if (row) run(row);
    }
  };

  return (
    <ModalDialog label="Command palette" testId="palette" backdrop={PALETTE_LAYER} placement="top" onClose={onClose} className="flex max-h-[70vh] w-full max-w-[36rem] flex-col">
      <input
        data-initial-focus
        autoFocus
        role="combobox"
        aria-label="Command"
        aria-expanded={rows.length > 0}
        aria-controls="palette-list"
        aria-autocomplete="list"
        aria-activedescendant={rows.length > 0 ? rowId(active) : undefined}
        placeholder="Type a command, a place or a model's name"
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setHighlight(0);
        }}
        onKeyDown={onKeyDown}
        className="w-full border-b border-line bg-transparent px-4 py-3 text-base text-fg outline-none placeholder:text-fg-subtle"
      />
      <div id="palette-list" role="listbox" aria-label="Commands" className="min-h-0 flex-1 overflow-y-auto p-1.5">
        {rows.length === 0 && <p className="px-3 py-6 text-center text-sm text-fg-muted">Nothing matches.</p>}
        {paletteRuns(rows).map((each) => (
          <div key={each.start} role="group" aria-label={each.group}>
            <div aria-hidden="true" className="px-2.5 pt-2 pb-1 text-[11px] font-semibold tracking-widest text-fg-subtle uppercase">
              {each.group}
            </div>
            {each.rows.map((row, offset) => {
              const index = each.start + offset;
              return (
                <button
                  key={index}
                  type="button"
                  id={rowId(index)}
                  role="option"
                  aria-selected={index === active}
                  data-testid="palette-row"
                  tabIndex={-1}
                  onMouseMove={() => index !== active && setHighlight(index)}
                  onClick={() => run(row)}
                  className={`flex w-full items-center gap-3 rounded-lg px-2.5 py-1.5 text-left text-sm text-fg ${index === active ? 'bg-accent/15' : ''}`}
                >
                  <span className="min-w-0 flex-1 truncate">{row.kind === 'command' ? row.command.label : row.model.displayName}</span>
                  {row.kind === 'command' && row.command.shortcut !== undefined && <KeyCap text={row.command.shortcut} />}
                  {row.kind === 'model' && <span className="shrink-0 text-xs text-fg-subtle">{row.model.category}</span>}
                </button>
              );
            })}
          </div>
        ))}
      </div>
    </ModalDialog>
  );
}
