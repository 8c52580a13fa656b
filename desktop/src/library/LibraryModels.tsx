// The models of the open library as a grid of cards, newest first, or the models in Recently
// Deleted; a card opens the model's page, which steps through the same order.

import { memo, useCallback, useMemo, useState } from 'react';

import { failureText } from '../frame/failureText';
import { lastPrintTime } from '../journal/journal';
import type { LibraryStore } from '../store/store';
import { useRecentModels } from '../viewer/recentModels';
import { otherCopies } from './duplicates';
import { sortItems } from './formatting';
import { ITEM, type ItemView } from './itemView';
import { setStarred } from './items';
import { useLibrary, useLibraryData } from './libraryContext';
import { MergeDuplicatesDialog } from './MergeDuplicatesDialog';
import { ModelCard } from './ModelCard';
import { ModelPage } from './ModelPage';

type Section = 'all' | 'deleted';

const TAB = 'rounded-lg border px-3 py-1.5 text-sm';
const TAB_CHOSEN = `${TAB} border-line-bright bg-card font-semibold text-fg`;
const TAB_OTHER = `${TAB} border-transparent text-fg-muted hover:bg-card-hover hover:text-fg`;

function useCardActions(store: LibraryStore, onStatus: (text: string) => void) {
  const star = useCallback(
    (item: ItemView) => setStarred(store, item, !item.isStarred).catch((error: unknown) => onStatus(failureText(error, 'The star could not be saved.'))),
    [store, onStatus],
  );
  const restore = useCallback(
    (item: ItemView) =>
      store.setDeleted(ITEM, item.id, false).catch((error: unknown) => onStatus(failureText(error, 'The model could not be restored.'))),
    [store, onStatus],
  );
  return { star, restore };
}

/** Drawn again only when the library changes, never for a new text of the host's status line. */
export const LibraryModels = memo(function LibraryModels({ onStatus }: { onStatus: (text: string) => void }) {
  const { libraryStore } = useLibrary();
  const { live, deleted, prints, links } = useLibraryData();
  const readOnly = libraryStore.readOnlyReason !== null;
  const linkNames = useMemo(() => new Map(links.map((link) => [link.id, link.name])), [links]);
  const [merging, setMerging] = useState(false);
  const [section, setSection] = useState<Section>('all');
  const [openId, setOpenId] = useState<string | null>(null);
  const { push } = useRecentModels();
  const { star, restore } = useCardActions(libraryStore, onStatus);

  const shown = useMemo(
    () => sortItems(section === 'deleted' ? deleted : live, 'added', (item) => lastPrintTime(prints.get(item.id) ?? [])),
    [section, live, deleted, prints],
  );
  const printCount = (item: ItemView) => prints.get(item.id)?.length ?? 0;

  const openModel = useCallback(
    (id: string) => {
      setOpenId(id);
      push(id);
    },
    [push],
  );
  const openItem = openId === null ? undefined : (live.find((item) => item.id === openId) ?? deleted.find((item) => item.id === openId));
  const at = openItem ? shown.indexOf(openItem) : -1;
  const onStep =
    at === -1
      ? undefined
      : {
          previous: at > 0 ? () => openModel(shown[at - 1]!.id) : undefined,
          next: at < shown.length - 1 ? () => openModel(shown[at + 1]!.id) : undefined,
        };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <nav aria-label="Models" className="flex gap-1 px-4 pt-3">
        <button type="button" aria-pressed={section === 'all'} onClick={() => setSection('all')} className={section === 'all' ? TAB_CHOSEN : TAB_OTHER}>
          All Models
        </button>
        <button
          type="button"
          aria-pressed={section === 'deleted'}
          onClick={() => setSection('deleted')}
          className={section === 'deleted' ? TAB_CHOSEN : TAB_OTHER}
        >
          Recently Deleted <span data-testid="deleted-count" className="ml-1 text-fg-subtle">{deleted.length}</span>
        </button>
      </nav>
      <div data-testid="model-grid" className="grid min-h-0 flex-1 auto-rows-min grid-cols-[repeat(auto-fill,minmax(200px,1fr))] gap-4 overflow-y-auto p-4">
        {shown.map((item) => (
          <ModelCard
            key={item.id}
            item={item}
            deleted={section === 'deleted'}
            selecting={false}
            selected={false}
            prints={printCount(item)}
            compact={false}
            onOpen={() => openModel(item.id)}
            onToggleSelect={() => undefined}
            onStar={() => void star(item)}
            onRestore={() => void restore(item)}
          />
        ))}
      </div>
      {openItem && (
        <ModelPage
          item={openItem}
          deleted={deleted.includes(openItem)}
          onClose={() => setOpenId(null)}
          onStep={onStep}
          onOpenModel={openModel}
          sameFile={otherCopies(openItem, live, linkNames)}
          onMergeDuplicates={readOnly ? undefined : () => setMerging(true)}
          onStatus={onStatus}
        />
      )}
      {merging && (
        <MergeDuplicatesDialog
          readOnly={readOnly}
          onDone={(text) => {
            setMerging(false);
            onStatus(text);
          }}
          onClose={() => setMerging(false)}
        />
      )}
    </div>
  );
});
