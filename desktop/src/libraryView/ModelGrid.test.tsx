import { cleanup, render, screen } from '@testing-library/react';
import { renderToStaticMarkup } from 'react-dom/server';
import { useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import { ModelGrid } from './ModelGrid';

afterEach(cleanup);

const models = (...names: string[]) => names.map((displayName) => testItem({ displayName }));
const shownNames = () => screen.getAllByTestId('cell').map((cell) => cell.textContent);

/** A card that shows the model's name, and whether it is selected, and counts its drawings. */
function cardOf(selected: ReadonlySet<string> = new Set()) {
  const card = vi.fn((item: ItemView) => <p data-testid="cell">{`${item.displayName}${selected.has(item.id) ? ' ✓' : ''}`}</p>);
  return card;
}

/** The grid in its scrolling area, which jsdom gives no size, so every row is drawn. */
function Scrolled({ items, card }: { items: readonly ItemView[]; card: (item: ItemView) => ReactNode }) {
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  return (
    <main ref={setScroller}>
      <ModelGrid items={items} mode="list" size="normal" scroller={scroller} card={card} />
    </main>
  );
}

const grid = (items: readonly ItemView[], card: (item: ItemView) => ReactNode) => <Scrolled items={items} card={card} />;

describe('ModelGrid', () => {
  it('shows every change of the list in its cells, in order', () => {
    const [a, b, c, d] = models('A', 'B', 'C', 'D');
    const card = cardOf();
    const { rerender } = render(grid([a!, b!, c!], card));
    expect(shownNames()).toEqual(['A', 'B', 'C']);

    const cases: [ItemView[], string[]][] = [
      [[c!, a!, b!], ['C', 'A', 'B']],
      [[b!], ['B']],
      [[d!, c!, b!, a!], ['D', 'C', 'B', 'A']],
      [[], []],
      [[a!], ['A']],
    ];
    for (const [items, names] of cases) {
      rerender(grid(items, card));
      expect(screen.queryAllByTestId('cell').map((cell) => cell.textContent)).toEqual(names);
    }
  });

  it("draws the rows of a window's height in its first render, before its scrolling area is there to measure", () => {
    const items = Array.from({ length: 500 }, (_, at) => testItem({ displayName: `M${at}` }));
    const html = renderToStaticMarkup(<ModelGrid items={items} mode="list" size="normal" scroller={null} card={cardOf()} />);
    const drawn = html.split('data-testid="cell"').length - 1;
    expect(drawn).toBeGreaterThanOrEqual(Math.ceil(window.innerHeight / 66));
    expect(drawn).toBeLessThan(50);
  });

  it('measuring first, draws no rows before it is laid out, and then its first rows in the columns measured', () => {
    const items = Array.from({ length: 12 }, (_, at) => testItem({ displayName: `M${at}` }));
    const html = renderToStaticMarkup(<ModelGrid items={items} mode="grid" size="normal" scroller={null} card={cardOf()} measureFirst />);
    expect(html.split('data-testid="cell"').length - 1).toBe(0);

    const width = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1014);
    try {
      function Measured() {
        const [scroller, setScroller] = useState<HTMLElement | null>(null);
        return (
          <main ref={setScroller}>
            <ModelGrid items={items} mode="grid" size="normal" scroller={scroller} card={cardOf()} measureFirst />
          </main>
        );
      }
      render(<Measured />);
      expect(screen.getByTestId('model-grid').dataset.columns).toBe('4');
      expect(shownNames()).toEqual(items.map((item) => item.displayName));
    } finally {
      width.mockRestore();
    }
  });

  it('keeps the cell of the first place when another model comes into it', () => {
    const [a, b] = models('A', 'B');
    const card = cardOf();
    const { rerender } = render(grid([a!, b!], card));
    const cell = screen.getAllByTestId('cell')[0]!.parentElement;
    rerender(grid([b!, a!], card));
    expect(screen.getAllByTestId('cell')[0]!.parentElement).toBe(cell);
    expect(shownNames()).toEqual(['B', 'A']);
  });

  it('draws its rows again only when the list or the card drawing changed', () => {
    const items = models('A', 'B', 'C');
    const card = cardOf();
    const { rerender } = render(grid(items, card));
    const drawn = card.mock.calls.length;
    rerender(grid(items, card));
    expect(card.mock.calls.length).toBe(drawn);

    // A new drawing (such as a selection) reaches every card.
    const selecting = cardOf(new Set([items[1]!.id]));
    rerender(grid(items, selecting));
    expect(shownNames()).toEqual(['A', 'B ✓', 'C']);
  });
});
