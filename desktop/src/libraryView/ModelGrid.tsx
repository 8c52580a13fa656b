// The shown models as a grid of cards, a showcase or a list, drawn in rows of as many columns as
// the area holds. Only the rows near the visible part of the scrolling area are in the page; each
// row is measured once drawn. A row is drawn again only when what it shows changed, so scrolling
// draws just the rows that come into view; a row's cells keep their place when the list changes,
// so a new list updates the drawn cards instead of building new ones.

import { defaultRangeExtractor, observeElementRect, useVirtualizer, type Range, type Rect, type Virtualizer } from '@tanstack/react-virtual';
import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

import { showcaseColumnWidths, showcaseHeights, type CardSize } from '../records/formatting';
import type { ItemView } from '../records/itemView';
import type { ViewMode } from './libraryCommands';
import { cardWidths } from './libraryList';

const GAP = 16;
const LIST_GAP = 6;
const ROWS_AROUND = 3;
/** A rough first height of a row of each mode, before it is measured. */
const ESTIMATES: Record<ViewMode, (size: CardSize) => number> = {
  grid: (size) => (size === 'compact' ? 190 : size === 'normal' ? 250 : 320),
  list: () => 60,
  showcase: (size) => showcaseHeights[size],
};
/** The name of the moment the first screen of cards of the page was painted. */
export const CARDS_PAINTED_MARK = 'library-cards-painted';
let cardsPainted = false;

/** Calls `painted(true)` in the frame after the first rows of cards were drawn, and marks that moment once per page. */
function useFirstPaint(drawn: boolean, painted: (painted: true) => void) {
  useEffect(() => {
    if (!drawn) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        if (!cardsPainted) performance.mark(CARDS_PAINTED_MARK);
        cardsPainted = true;
        painted(true);
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [drawn, painted]);
}

/** The rows of the visible part and those above it, none below: the first screen's. */
function firstRows(range: Range): number[] {
  return defaultRangeExtractor({ ...range, startIndex: Math.max(0, range.startIndex - range.overscan), overscan: 0 });
}

/** An area that has no size yet (not laid out) draws every row. */
const UNMEASURED: Rect = { width: 0, height: 1_000_000 };

export function columnCount(mode: ViewMode, size: CardSize, width: number): number {
  if (mode === 'list' || width <= 0) return 1;
  const least = Math.min(mode === 'showcase' ? showcaseColumnWidths[size] : cardWidths[size], width);
  return Math.max(1, Math.floor((width + GAP) / (least + GAP)));
}

/** The window's size stands for the scrolling area's until that is measured, so the first render holds the first screen's rows. */
function firstGuess(): Rect {
  return { width: window.innerWidth, height: window.innerHeight };
}

function observeOrAll(instance: Virtualizer<HTMLElement, Element>, seen: (rect: Rect) => void) {
  return observeElementRect(instance, (rect) => seen(rect.height > 0 ? rect : UNMEASURED));
}

/** The width of the element, followed as it changes; null until it is first measured. */
function useWidth(element: React.RefObject<HTMLElement | null>): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    setWidth(target.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(target.clientWidth));
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

interface ModelGridProps {
  items: readonly ItemView[];
  mode: ViewMode;
  size: CardSize;
  /** The element that scrolls the models, once it is in the page. */
  scroller: HTMLElement | null;
  card: (item: ItemView) => ReactNode;
  /**
   * Draws no rows until the grid and its scrolling area are laid out and measured (which is still
   * before the frame is painted), so the first rows are drawn once, in their columns, just those on
   * screen; without it the first render draws rows at the window's size.
   */
  measureFirst?: boolean;
}

export function ModelGrid({ items, mode, size, scroller, card, measureFirst = false }: ModelGridProps) {
  const grid = useRef<HTMLDivElement>(null);
  const measured = useWidth(grid);
  const width = measured ?? 0;
  const columns = columnCount(mode, size, width);
  const rows = Math.ceil(items.length / columns);
  const gap = mode === 'list' ? LIST_GAP : GAP;
  // The grid's offset in its scrolling area, null until measured.
  const [measuredMargin, setMargin] = useState<number | null>(null);
  const margin = measuredMargin ?? 0;
  useLayoutEffect(() => {
    const start = grid.current;
    // Whole pixels: the fractions of a smooth scroll would otherwise move every row at each step.
    if (scroller && start) setMargin(Math.round(start.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop));
    // Measured again whenever the view draws the grid anew (it makes `card` at each drawing), since
    // what stands above the grid may have changed; a scroll alone does not move it.
  }, [scroller, card, items, mode, size, width]);
  // The rows below the visible ones come once those are painted.
  const [painted, setPainted] = useState(false);
  const rowsShown = useVirtualizer<HTMLElement, Element>({
    count: measureFirst && (measured === null || measuredMargin === null) ? 0 : rows,
    getScrollElement: () => scroller,
    estimateSize: () => ESTIMATES[mode](size) + gap,
    overscan: ROWS_AROUND,
    rangeExtractor: painted ? defaultRangeExtractor : firstRows,
    scrollMargin: margin,
    initialRect: firstGuess(),
    observeElementRect: observeOrAll,
  });
  useFirstPaint(!painted && rowsShown.getVirtualItems().length > 0, setPainted);
  const testId = mode === 'showcase' ? 'showcase-grid' : mode === 'list' ? 'model-list' : 'model-grid';
  return (
    <div ref={grid} data-testid={testId} data-columns={columns} className="relative w-full" style={{ height: rowsShown.getTotalSize() }}>
      {rowsShown.getVirtualItems().map((row) => (
        <GridRow
          key={row.key}
          items={items}
          index={row.index}
          columns={columns}
          top={row.start - margin}
          gap={gap}
          card={card}
          measure={rowsShown.measureElement}
        />
      ))}
    </div>
  );
}

interface GridRowProps {
  items: readonly ItemView[];
  index: number;
  columns: number;
  /** The row's offset from the top of the grid. */
  top: number;
  gap: number;
  card: (item: ItemView) => ReactNode;
  measure: (element: Element | null) => void;
}

/** One row of cards; its cells are keyed by column, so another model in a cell updates that cell's card. */
const GridRow = memo(function GridRow({ items, index, columns, top, gap, card, measure }: GridRowProps) {
  return (
    <div
      data-index={index}
      ref={measure}
      className="absolute inset-x-0 top-0 grid"
      style={{ transform: `translateY(${top}px)`, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: gap, paddingBottom: gap }}
    >
      {items.slice(index * columns, (index + 1) * columns).map((item, column) => (
        <div key={column} className="min-w-0">
          {card(item)}
        </div>
      ))}
    </div>
  );
});
