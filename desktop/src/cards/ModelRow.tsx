// A model in the list: a small picture, the name over a line of prints and tags, then columns.
// A narrow list drops the category, then the date, so the name always keeps its room.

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

export function ModelRow(props: ModelCardProps) {
  const { item, deleted, selecting, selected, prints, onStar, onRestore } = props;
  const { thumbnail, notOnThisPc } = useCardFacts(item);
  return (
    <div
      data-testid="model-row"
      data-selected={selected || undefined}
      className={`@container group relative flex items-center gap-3 rounded-lg border px-2 py-1.5 ${
        selected ? 'border-accent bg-accent/10' : 'border-transparent hover:bg-card-hover'
      }`}
    >
      <OpenButton card={props} className="flex min-w-0 flex-1 items-center gap-3 text-left">
        <div className="relative h-11 w-14 shrink-0 overflow-hidden rounded-md bg-bg-alt text-fg-subtle">
          <Thumbnail url={thumbnail} iconSize={20} />
        </div>
        <div className="min-w-0 flex-1">
          <p className="truncate text-sm font-semibold text-fg" title={item.displayName}>
            {item.displayName}
          </p>
          <p className="truncate text-xs text-fg-subtle">
            {prints > 0 && `Printed ${prints}× · `}
            {notOnThisPc && <NotOnThisPc after=" · " />}
            {item.tags.length > 0 ? tagsText(item.tags, item.tags.length) : item.originalFilename}
          </p>
        </div>
        <span className="hidden w-36 shrink-0 items-center gap-1.5 truncate text-xs text-fg-muted @3xl:flex">
          <CategoryDot category={item.category} />
          <span className="truncate">{item.category}</span>
        </span>
        <span className="w-12 shrink-0">
          <KindBadge item={item} />
        </span>
        <span className="w-20 shrink-0 text-right text-xs tabular-nums text-fg-muted">{sizeText(item.byteCount)}</span>
        <span className="hidden w-24 shrink-0 truncate text-xs text-fg-subtle @xl:block">{relativeTime(item.importedAt)}</span>
      </OpenButton>
      {selecting && <SelectionMark selected={selected} />}
      <span className="flex w-20 shrink-0 justify-end">
        {deleted ? <RestoreButton onRestore={onRestore} /> : !selecting && <StarButton item={item} onStar={onStar} />}
      </span>
    </div>
  );
}
