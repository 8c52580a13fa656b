// A model in the grid: its picture, category, kind, name, tags and a line of figures.

import { relativeTime } from '../records/formatting';
import { sizeText } from '../records/itemView';
import {
  CategoryDot,
  KindBadge,
  NotOnThisPc,
  OpenButton,
  RestoreButton,
  SelectionMark,
  StarButton,
  Thumbnail,
  tagsText,
  useCardFacts,
  type ModelCardProps,
} from './cardParts';

export function ModelCard(props: ModelCardProps & { compact: boolean }) {
  const { item, deleted, selecting, selected, prints, compact, onStar, onRestore } = props;
  const { thumbnail, notOnThisPc } = useCardFacts(item);
  return (
    <article
      data-testid="model-card"
      data-selected={selected || undefined}
      className={`group relative flex flex-col overflow-hidden rounded-xl border bg-card ${selected ? 'border-accent' : 'border-line hover:border-line-bright'}`}
    >
      <div aria-hidden="true" className="h-0.5 bg-accent" />
      <OpenButton card={props} className="flex min-w-0 flex-col text-left">
        <div className="aspect-[4/3] w-full overflow-hidden bg-bg-alt text-fg-subtle">
          <Thumbnail url={thumbnail} iconSize={40} />
        </div>
        <div className={`flex min-w-0 flex-col gap-1 ${compact ? 'p-2' : 'p-3'}`}>
          <div className="flex min-w-0 items-center gap-1.5 text-[11px] text-fg-muted [font-variant-caps:all-small-caps]">
            <CategoryDot category={item.category} />
            <span className="truncate">{item.category}</span>
            <span className="flex-1" />
            <KindBadge item={item} />
          </div>
          <p className="truncate text-sm font-semibold text-fg" title={item.displayName}>
            {item.displayName}
          </p>
          {!compact && item.tags.length > 0 && <p className="truncate text-xs text-fg-muted">{tagsText(item.tags, 3)}</p>}
          <p className="text-xs text-fg-subtle">
            {`${sizeText(item.byteCount)} · ${relativeTime(item.importedAt)}`}
            {prints > 0 && <span data-testid="print-count">{` · Printed ${prints}×`}</span>}
            {notOnThisPc && <NotOnThisPc before=" · " />}
          </p>
        </div>
      </OpenButton>
      {selecting && <SelectionMark selected={selected} />}
      {deleted ? (
        <div className="px-3 pb-3">
          <RestoreButton onRestore={onRestore} className="w-full" />
        </div>
      ) : (
        !selecting && <StarButton item={item} onStar={onStar} onPicture className="absolute right-2 top-2.5" />
      )}
    </article>
  );
}
