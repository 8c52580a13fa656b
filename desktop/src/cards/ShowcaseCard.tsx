// A model as a large picture card: the thumbnail over the whole card, a shade, and the texts at
// the bottom, with a stripe in the category's colour along the top.

import { categoryColors } from '../records/categories';
import { relativeTime, showcaseHeights, type CardSize } from '../records/formatting';
import { sizeText } from '../records/itemView';
import { CategoryDot, KindBadge, NotOnThisPc, OpenButton, RestoreButton, SelectionMark, StarButton, Thumbnail, useCardFacts, type ModelCardProps } from './cardParts';

const MAX_TAGS = 5;

function borderClass(selected: boolean, starred: boolean): string {
  if (selected) return 'border-accent';
  return starred ? 'border-accent/30' : 'border-showcase-line';
}

export function ShowcaseCard(props: ModelCardProps & { size: CardSize }) {
  const { item, deleted, selecting, selected, prints, size, onStar, onRestore } = props;
  const { thumbnail, notOnThisPc } = useCardFacts(item);
  const color = categoryColors[item.category];
  const label = selecting ? `${selected ? 'Deselect' : 'Select'} ${item.displayName}` : `Open ${item.displayName}`;
  return (
    <article
      data-testid="showcase-card"
      data-selected={selected || undefined}
      style={{ height: showcaseHeights[size] }}
      className={`group relative rounded-2xl border-2 bg-showcase ${borderClass(selected, item.isStarred)}`}
    >
      {/* A rounded clip costs at every paint of all it holds, and a scroll paints the whole area
          anew at each frame: only a picture is clipped to the corners (a placeholder's icon stays
          clear of them), the shade is a rounded box of its own and the stripe has a clip as high
          as the corners. The button's focus ring stays unseen, as under the picture's clip. */}
      <div className={`absolute inset-0 ${typeof thumbnail === 'string' ? 'overflow-hidden rounded-[14px]' : ''}`}>
        <div className="absolute inset-0 text-showcase-muted">
          <Thumbnail url={thumbnail} iconSize={56} className="transition-transform duration-300 group-hover:scale-[1.03]" />
        </div>
        <OpenButton card={props} label={label} className="absolute inset-0 z-0 rounded-2xl outline-none" />
      </div>
      <div aria-hidden="true" className="showcase-shade pointer-events-none absolute inset-0 rounded-[14px]" />
      <div aria-hidden="true" className="pointer-events-none absolute inset-x-0 top-0 h-[14px] overflow-hidden rounded-t-[14px]">
        <div className="h-[3px]" style={{ background: `linear-gradient(90deg, ${color}, ${color}55)`, opacity: item.isStarred ? 1 : 0.6 }} />
      </div>
      <div className="pointer-events-none absolute inset-x-0 bottom-0 flex flex-col gap-1.5 p-4">
        <span className="flex items-center gap-1.5 text-xs font-semibold [font-variant-caps:all-small-caps]" style={{ color }}>
          <CategoryDot category={item.category} />
          {item.category}
        </span>
        <p className="line-clamp-2 text-[17px] font-bold leading-snug text-white" title={item.displayName}>
          {item.displayName}
        </p>
        {/* A tag's text is cut inside its pill, so that the pill needs no rounded clip. */}
        {item.tags.length > 0 && (
          <div data-testid="showcase-tags" className="flex gap-1 overflow-hidden">
            {item.tags.slice(0, MAX_TAGS).map((tag) => (
              <span key={tag} className="min-w-0 max-w-[45%] rounded-full bg-white/10 px-2 py-0.5 text-[11px] text-white/80">
                <span className="block truncate">{`#${tag}`}</span>
              </span>
            ))}
          </div>
        )}
        <div className="flex items-center gap-2 text-xs text-white/70">
          <KindBadge item={item} onPicture />
          <span>{sizeText(item.byteCount)}</span>
          {prints > 0 && (
            <span data-testid="print-count" className="text-showcase-good">
              {`Printed ${prints}×`}
            </span>
          )}
          {notOnThisPc && <NotOnThisPc />}
          <span className="flex-1" />
          <span>{relativeTime(item.importedAt)}</span>
        </div>
      </div>
      {selecting && <SelectionMark selected={selected} />}
      {deleted ? (
        <RestoreButton onRestore={onRestore} onPicture className="absolute right-3 top-3 z-10" />
      ) : (
        !selecting && <StarButton item={item} onStar={onStar} onPicture className="absolute right-3 top-3 z-10" />
      )}
    </article>
  );
}
