// What stands over and in place of the shown models: the notes, the subfolder tiles, the material
// chips, the filters in force and the saved searches; the empty states; the "Show More" line.

import { useEffect, useRef } from 'react';

import { modelSites, type ModelSiteId } from '../platform/siteSearch';
import type { FolderTileData } from '../records/folders';
import { searchExamples } from '../search/search';
import { FolderTile } from './FolderTile';
import { siteLineWords } from './libraryMessages';

const CHIP = 'rounded-full border border-line-bright px-2.5 py-0.5 text-xs text-fg hover:bg-card-hover';
const CHIP_ON = 'rounded-full border border-accent bg-accent/15 px-2.5 py-0.5 text-xs text-fg';
const LINK_BUTTON = 'text-accent underline-offset-2 hover:underline';
/** How near the end of the shown models, in pixels, the next page is drawn. */
const MORE_MARGIN = 600;

/** `linkedFilesLeft`: some of the models are linked ones whose file left its folder. */
export function DeletedNote({ linkedFilesLeft }: { linkedFilesLeft: boolean }) {
  return (
    <p className="px-4 pb-2 text-sm text-fg-muted">
      These models and their files are still in your library folder. Restore one to put it back, or open it to delete it for good.
      {linkedFilesLeft && ' A model whose file left a linked folder comes back by itself once the file is in the folder again.'}
    </p>
  );
}

export function SubfolderTiles({ folders, onOpen }: { folders: readonly FolderTileData[]; onOpen: (parts: string[]) => void }) {
  return (
    <div data-testid="subfolders" className="grid grid-cols-[repeat(auto-fill,minmax(220px,1fr))] gap-3 px-4 pb-3">
      {folders.map((folder) => (
        <FolderTile key={folder.path.join('/')} folder={folder} onOpen={() => onOpen(folder.path)} />
      ))}
    </div>
  );
}

export function MaterialChips({ counts, active, onChoose }: { counts: readonly { material: string; count: number }[]; active: string | null; onChoose: (material: string | null) => void }) {
  return (
    <div role="group" aria-label="Material" className="flex flex-wrap items-center gap-1.5 px-4 pb-2">
      <h3 className="mr-1 text-xs font-semibold text-fg-subtle">Material</h3>
      {counts.map(({ material, count }) => (
        <button key={material} type="button" aria-pressed={material === active} className={material === active ? CHIP_ON : CHIP} onClick={() => onChoose(material === active ? null : material)}>
          {`${material === active ? '✓ ' : ''}${material} ${count}`}
        </button>
      ))}
    </div>
  );
}

export interface FilterChipsProps {
  tags: readonly string[];
  material: string | null;
  described: readonly string[];
  onRemoveTag: (tag: string) => void;
  onClearMaterial: () => void;
  onClearAll: () => void;
}

export function FilterChips({ tags, material, described, onRemoveTag, onClearMaterial, onClearAll }: FilterChipsProps) {
  return (
    <div data-testid="filters" className="flex flex-wrap items-center gap-1.5 px-4 pb-2 text-xs text-fg-muted">
      <span>Showing</span>
      {tags.map((tag) => (
        <button key={tag} type="button" className={CHIP} aria-label={`Stop filtering by the tag ${tag}`} onClick={() => onRemoveTag(tag)}>
          {`#${tag} ×`}
        </button>
      ))}
      {material !== null && (
        <button type="button" className={CHIP} aria-label={`Stop filtering by the material ${material}`} onClick={onClearMaterial}>
          {`${material} ×`}
        </button>
      )}
      {described.map((text) => (
        <span key={text} className="rounded-full bg-card px-2.5 py-0.5 text-fg">
          {text}
        </span>
      ))}
      <button type="button" className={LINK_BUTTON} onClick={onClearAll}>
        Clear all
      </button>
    </div>
  );
}

export function EmptyLibrary({ readOnly, scanning, onLinkFolder }: { readOnly: boolean; scanning: boolean; onLinkFolder: () => void }) {
  return (
    <div className="mx-auto my-10 flex max-w-lg flex-col items-center gap-3 rounded-2xl border border-line bg-card p-8 text-center">
      <h2 className="text-lg font-semibold text-fg">Your library is empty</h2>
      <p className="text-sm text-fg-muted">
        Drop model files, ZIP, 7z or RAR packs, or whole folders anywhere on this window, or choose Add to Library. Corvantile keeps STL, 3MF, OBJ, PLY, AMF, STEP and G-code files.
      </p>
      {!readOnly && (
        <>
          <p className="text-sm text-fg-muted">Already have a folder of models? Link it, and Corvantile shows them where they are without copying them.</p>
          <button type="button" disabled={scanning} onClick={onLinkFolder} className="rounded-lg border border-accent px-4 py-2 text-sm font-semibold text-fg hover:bg-accent/10 disabled:opacity-50">
            Link a Folder…
          </button>
        </>
      )}
    </div>
  );
}

/** The sites as buttons: separated by ", " and by " or " before the last. */
function SiteButtons({ onSearch }: { onSearch: (site: ModelSiteId) => void }) {
  return modelSites.map((site, at) => (
    <span key={site.id}>
      {at === 0 ? '' : at === modelSites.length - 1 ? ' or ' : ', '}
      <button type="button" className={LINK_BUTTON} onClick={() => onSearch(site.id)}>
        {site.name}
      </button>
    </span>
  ));
}

export interface NoResultsProps {
  text: string;
  /** The search text to look for on the model sites, or null when the line is not offered. */
  siteSearch: string | null;
  examples: boolean;
  onSearchSite: (site: ModelSiteId) => void;
  onExample: (text: string) => void;
}

export function NoResults({ text, siteSearch, examples, onSearchSite, onExample }: NoResultsProps) {
  return (
    <div data-testid="no-results" className="mx-auto my-8 flex max-w-2xl flex-col gap-3 px-4 text-sm text-fg-muted">
      <p className="text-base text-fg">{text}</p>
      {siteSearch !== null && (
        <p data-testid="search-sites">
          {`Not in your library? Look for “${siteLineWords(siteSearch)}” on `}
          <SiteButtons onSearch={onSearchSite} />
          {' in your browser. Drop what you download here, or watch your Downloads folder (Settings › Watch a Folder) and it comes in by itself.'}
        </p>
      )}
      {examples && (
        <div className="flex flex-wrap items-center gap-1.5">
          <span>You can also search like this:</span>
          {searchExamples.map((example) => (
            <button key={example} type="button" className={CHIP} onClick={() => onExample(example)}>
              {example}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** "Showing n of total." with "Show More", which also comes by itself when the line nears the view. */
export function ShowMore({ shown, total, scroller, onMore }: { shown: number; total: number; scroller: HTMLElement | null; onMore: () => void }) {
  const line = useRef<HTMLDivElement>(null);
  const more = useRef(onMore);
  more.current = onMore;
  useEffect(() => {
    const target = line.current;
    if (!target || typeof IntersectionObserver === 'undefined') return;
    const watcher = new IntersectionObserver((entries) => entries.some((entry) => entry.isIntersecting) && more.current(), {
      root: scroller,
      rootMargin: `${MORE_MARGIN}px`,
    });
    watcher.observe(target);
    return () => watcher.disconnect();
  }, [scroller, shown]);
  return (
    <div ref={line} data-testid="more" className="flex items-center justify-center gap-3 py-4 text-sm text-fg-muted">
      {`Showing ${shown} of ${total}.`}
      <button type="button" className="rounded-lg border border-line-bright px-3 py-1.5 text-sm text-fg hover:bg-card-hover" onClick={onMore}>
        Show More
      </button>
    </div>
  );
}
