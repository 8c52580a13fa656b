// The Ready-to-print shelf: a row of never-printed models with the reason each was picked, and the
// two ways into the other suggestions below it.

import { memo } from 'react';

import { Thumbnail } from '../cards/cardParts';
import { useLibraryData, useThumbnailUrl } from '../library/libraryContext';
import type { LibraryData } from '../library/libraryData';
import type { ItemView } from '../records/itemView';
import { useShelfHidden } from './shelfHidden';
import { hasPrintTime, readyToPrint, type ShelfSuggestion } from './suggestions';

interface ReadyShelfProps {
  suggestions: readonly ShelfSuggestion[];
  open: (item: ItemView) => void;
  hide: () => void;
}

function ShelfCard({ suggestion, open }: { suggestion: ShelfSuggestion; open: (item: ItemView) => void }) {
  const { item, reason } = suggestion;
  const url = useThumbnailUrl(item);
  return (
    <li className="shrink-0">
      <button
        type="button"
        data-testid="ready-card"
        title={`Open ${item.displayName}`}
        onClick={() => open(item)}
        className="flex w-[176px] flex-col overflow-hidden rounded-lg border border-line bg-card text-left hover:border-line-bright hover:bg-card-hover"
      >
        <div className="aspect-[4/3] w-full bg-bg-alt text-fg-subtle">
          <Thumbnail url={url} iconSize={28} />
        </div>
        <span className="block truncate px-2.5 pt-2 text-sm font-semibold text-fg">{item.displayName}</span>
        <span className="line-clamp-2 px-2.5 pb-2.5 pt-0.5 text-xs text-fg-muted">{reason}</span>
      </button>
    </li>
  );
}

export function ReadyShelf({ suggestions, open, hide }: ReadyShelfProps) {
  if (suggestions.length === 0) return null;
  return (
    <section data-testid="ready-shelf" aria-label="Ready to print" className="space-y-2">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <h2 className="text-sm font-semibold text-fg">Ready to print</h2>
          <p className="text-xs text-fg-subtle">Never printed, picked from what you star, keep and print most</p>
        </div>
        <button
          type="button"
          title="Hide the shelf until Corvantile opens again"
          onClick={hide}
          className="rounded-lg px-2.5 py-1 text-xs text-fg-muted hover:bg-card-hover hover:text-fg"
        >
          Hide
        </button>
      </div>
      <ul className="flex gap-3 overflow-x-auto pb-1">
        {suggestions.map((suggestion) => (
          <ShelfCard key={suggestion.item.id} suggestion={suggestion} open={open} />
        ))}
      </ul>
    </section>
  );
}

const shelves = new WeakMap<readonly ItemView[], { prints: LibraryData['prints']; presets: LibraryData['presets']; suggestions: ShelfSuggestion[] }>();

/** The shelf of the library's lists, picked once for them: it goes while a search is shown and comes back over the same lists. */
function shelfOf({ live, prints, presets }: Pick<LibraryData, 'live' | 'prints' | 'presets'>): ShelfSuggestion[] {
  const kept = shelves.get(live);
  if (kept?.prints === prints && kept.presets === presets) return kept.suggestions;
  const suggestions = readyToPrint(live, prints, hasPrintTime(presets), Date.now());
  shelves.set(live, { prints, presets, suggestions });
  return suggestions;
}

interface PrintSuggestionsProps {
  onOpen: (item: ItemView) => void;
  onWizard: () => void;
  onSurprise: () => void;
}

const LINK = 'text-sm font-semibold text-accent hover:underline';

/**
 * The shelf over the whole library, and with more than one model the links to the wizard and
 * Surprise Me; nothing once the user hid the shelf.
 */
export const PrintSuggestions = memo(function PrintSuggestions({ onOpen, onWizard, onSurprise }: PrintSuggestionsProps) {
  const data = useLibraryData();
  const { hidden, hide } = useShelfHidden();
  if (hidden) return null;
  const suggestions = shelfOf(data);
  const { live } = data;
  return (
    <div className="space-y-3 px-4 pb-3">
      <ReadyShelf suggestions={suggestions} open={onOpen} hide={hide} />
      {live.length > 1 && (
        <p className="flex flex-wrap gap-x-4 gap-y-1">
          <button type="button" onClick={onWizard} className={LINK}>
            What Should I Print?
          </button>
          <button type="button" onClick={onSurprise} className={LINK}>
            Surprise Me
          </button>
        </p>
      )}
    </div>
  );
});
