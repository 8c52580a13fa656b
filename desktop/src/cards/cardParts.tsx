// The pieces that the grid card, the list row and the showcase card share: what they take, the
// button that opens or selects, the picture or its placeholder, the category, the kind badge, the
// star, Restore and the selection mark.

import type { ReactNode } from 'react';
import { useLibrary, useThumbnailUrl } from '../library/libraryContext';
import { CLOUD_FILE_TOOLTIP } from '../platform/edition';
import { categoryColors } from '../records/categories';
import { kindLabel, type ItemView } from '../records/itemView';
import { PackageIcon, StarIcon } from '../ui/icons';

export interface ModelCardProps {
  item: ItemView;
  /** The library view shows Recently Deleted. */
  deleted: boolean;
  selecting: boolean;
  selected: boolean;
  /** How many times the model was printed. */
  prints: number;
  onOpen: () => void;
  onToggleSelect: () => void;
  onStar: () => void;
  onRestore: () => void;
}

/** The two facts of a card that the open library knows: its picture and whether the file is here. */
export function useCardFacts(item: ItemView): { thumbnail: string | null | undefined; notOnThisPc: boolean } {
  const { offline } = useLibrary();
  return { thumbnail: useThumbnailUrl(item), notOnThisPc: offline.has(item.id) };
}

/** The card's main button: opens the model, or while selecting toggles its selection. */
export function OpenButton({
  card,
  label,
  className,
  children,
}: {
  card: Pick<ModelCardProps, 'selecting' | 'selected' | 'onOpen' | 'onToggleSelect'>;
  label?: string;
  className: string;
  children?: ReactNode;
}) {
  const { selecting, selected, onOpen, onToggleSelect } = card;
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={selecting ? selected : undefined}
      onClick={selecting ? onToggleSelect : onOpen}
      className={className}
    >
      {children}
    </button>
  );
}

export const NOT_ON_THIS_PC = 'Not on this PC';

export function NotOnThisPc({ before = '', after = '' }: { before?: string; after?: string }) {
  return <span title={CLOUD_FILE_TOOLTIP}>{`${before}${NOT_ON_THIS_PC}${after}`}</span>;
}

/** The first tags as "#tag", with " +n" for the ones left out. */
export function tagsText(tags: readonly string[], limit: number): string {
  const shown = tags
    .slice(0, limit)
    .map((tag) => `#${tag}`)
    .join(' ');
  return tags.length > limit ? `${shown} +${tags.length - limit}` : shown;
}

/**
 * The picture, covering its box; without one the model icon, pulsing while the picture is still
 * being looked up (undefined).
 */
export function Thumbnail({ url, iconSize, className = '' }: { url: string | null | undefined; iconSize: number; className?: string }) {
  if (typeof url === 'string') return <img src={url} alt="" draggable={false} className={`h-full w-full object-cover ${className}`} />;
  return (
    <div
      data-testid="model-placeholder"
      data-looking={url === undefined || undefined}
      className={`flex h-full w-full items-center justify-center ${url === undefined ? 'animate-pulse' : ''}`}
    >
      <PackageIcon size={iconSize} />
    </div>
  );
}

export function CategoryDot({ category }: { category: ItemView['category'] }) {
  return <span aria-hidden="true" className="inline-block h-2 w-2 shrink-0 rounded-full" style={{ background: categoryColors[category] }} />;
}

/** The material, or without one the kind label ("STL", "Sliced"). */
export function KindBadge({ item, onPicture = false }: { item: ItemView; onPicture?: boolean }) {
  const tone = onPicture ? 'bg-white/10 text-white/80' : 'bg-card-hover text-fg-muted';
  return (
    <span className={`shrink-0 rounded px-1.5 py-0.5 text-[10px] font-semibold uppercase tracking-wide ${tone}`}>
      {item.material ?? kindLabel(item)}
    </span>
  );
}

/** Shown always when starred, otherwise while the card is hovered or the button has the focus. */
export function StarButton({ item, onStar, onPicture = false, className = '' }: { item: ItemView; onStar: () => void; onPicture?: boolean; className?: string }) {
  const tone = item.isStarred ? 'text-accent' : `${onPicture ? 'text-white' : 'text-fg-muted hover:text-fg'} opacity-0 group-hover:opacity-100`;
  return (
    <button
      type="button"
      aria-label={`Star ${item.displayName}`}
      aria-pressed={item.isStarred}
      onClick={onStar}
      className={`rounded-full p-1.5 transition-opacity focus:opacity-100 ${onPicture ? 'bg-black/50' : 'hover:bg-card-hover'} ${tone} ${className}`}
    >
      <StarIcon filled={item.isStarred} />
    </button>
  );
}

export function RestoreButton({ onRestore, onPicture = false, className = '' }: { onRestore: () => void; onPicture?: boolean; className?: string }) {
  const tone = onPicture ? 'border-white/30 bg-showcase text-white' : 'border-line-bright text-fg hover:bg-card-hover';
  return (
    <button type="button" onClick={onRestore} className={`rounded-lg border px-3 py-1 text-xs font-semibold ${tone} ${className}`}>
      Restore
    </button>
  );
}

export function SelectionMark({ selected }: { selected: boolean }) {
  return (
    <span
      aria-hidden="true"
      className={`pointer-events-none absolute left-2 top-2 z-10 flex h-5 w-5 items-center justify-center rounded border-2 text-xs font-bold ${
        selected ? 'border-accent bg-accent text-on-accent' : 'border-white/70 bg-black/40 text-transparent'
      }`}
    >
      ✓
    </span>
  );
}
