import { act, fireEvent, screen, within } from '@testing-library/react';
import type { ComponentType } from 'react';
import { beforeAll, describe, expect, it, vi } from 'vitest';

import { emptyLibrary, fakeThumbnails, renderInLibrary, type LibraryFacts } from '../library/testing/libraryHarness';
import type { ItemView } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import type { LibraryStore } from '../store/store';
import { freezeDateAt } from '../ui/testing/frozenDate';
import type { ModelCardProps } from './cardParts';
import { ModelCard } from './ModelCard';
import { ModelRow } from './ModelRow';
import { ShowcaseCard } from './ShowcaseCard';

const NOW = Date.parse('2025-03-10T12:00:00.000Z');
const TWO_DAYS_AGO = '2025-03-08T11:00:00.000Z';

let store: LibraryStore;
beforeAll(async () => {
  store = await emptyLibrary();
});
freezeDateAt(NOW);

const bracket = (change: Partial<ItemView> = {}) =>
  testItem({ id: 'bracket', displayName: 'Bracket', importedAt: TWO_DAYS_AGO, byteCount: 1024, category: 'Functional', ...change });

interface Shown {
  deleted?: boolean;
  selecting?: boolean;
  selected?: boolean;
  prints?: number;
  compact?: boolean;
}

const presentations: [string, ComponentType<ModelCardProps>, string][] = [
  ['grid card', (props) => <ModelCard {...props} compact={false} />, 'model-card'],
  ['list row', ModelRow, 'model-row'],
  ['showcase card', (props) => <ShowcaseCard {...props} size="normal" />, 'showcase-card'],
];

function show(Presentation: ComponentType<ModelCardProps>, item: ItemView, shown: Shown = {}, facts: LibraryFacts = {}) {
  const actions = { onOpen: vi.fn(), onToggleSelect: vi.fn(), onStar: vi.fn(), onRestore: vi.fn() };
  const { deleted = false, selecting = false, selected = false, prints = 0 } = shown;
  renderInLibrary(
    store,
    <Presentation item={item} deleted={deleted} selecting={selecting} selected={selected} prints={prints} {...actions} />,
    facts,
  );
  return actions;
}

/** Lets every queued store write finish. */
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));

describe.each(presentations)('the %s', (_, Presentation, testId) => {
  it.each([
    ['unknown', undefined, { looking: true, picture: null }],
    ['none', null, { looking: false, picture: null }],
    ['an address', 'blob:thumb-1', { looking: false, picture: 'blob:thumb-1' }],
  ])('shows a thumbnail that is %s', async (_, answer, expected) => {
    show(Presentation, bracket(), {}, { thumbs: fakeThumbnails({ bracket: answer }) });
    await settle();
    const card = screen.getByTestId(testId);
    const placeholder = within(card).queryByTestId('model-placeholder');
    expect(placeholder?.hasAttribute('data-looking') ?? false).toBe(expected.looking);
    expect(placeholder?.className.includes('animate-pulse') ?? false).toBe(expected.looking);
    expect(card.querySelector('img')?.getAttribute('src') ?? null).toBe(expected.picture);
  });

  it.each([
    ['not starred', false, 'false'],
    ['starred', true, 'true'],
  ])('has a star button when %s', (_, isStarred, pressed) => {
    const actions = show(Presentation, bracket({ isStarred }));
    const star = screen.getByRole('button', { name: 'Star Bracket' });
    expect(star.getAttribute('aria-pressed')).toBe(pressed);
    fireEvent.click(star);
    expect(actions.onStar).toHaveBeenCalledOnce();
    expect(actions.onOpen).not.toHaveBeenCalled();
  });

  it.each([
    ['in Recently Deleted', { deleted: true }, true],
    ['in Recently Deleted while selecting', { deleted: true, selecting: true }, true],
    ['while selecting', { selecting: true }, false],
  ])('%s shows no star', (_, shown, restore) => {
    const actions = show(Presentation, bracket({ isStarred: true }), shown);
    expect(screen.queryByRole('button', { name: 'Star Bracket' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Restore' }) !== null).toBe(restore);
    if (restore) {
      fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
      expect(actions.onRestore).toHaveBeenCalledOnce();
    }
  });

  it.each([
    ['opens the model', { selecting: false, selected: false }, 'onOpen', null],
    ['toggles the selection while selecting', { selecting: true, selected: false }, 'onToggleSelect', 'false'],
    ['is pressed when selected', { selecting: true, selected: true }, 'onToggleSelect', 'true'],
  ] as const)('%s', (_, shown, action, pressed) => {
    const actions = show(Presentation, bracket(), shown);
    const card = screen.getByTestId(testId);
    const body = within(card).getAllByRole('button')[0]!;
    expect(body.getAttribute('aria-pressed')).toBe(pressed);
    expect(card.hasAttribute('data-selected')).toBe(shown.selected);
    fireEvent.click(body);
    expect(actions[action]).toHaveBeenCalledOnce();
  });

  it('says when the file is not on this PC, with what happens when it is opened', () => {
    show(Presentation, bracket(), {}, { offline: new Set(['bracket']) });
    const note = screen.getByText(/Not on this PC/);
    expect(note.getAttribute('title')).toBe('This file is in your cloud drive. Your cloud drive downloads it when you open the model.');
  });

  it.each([
    ['its material', { material: 'PETG' }, 'PETG'],
    ['its kind without a material', {}, 'STL'],
    ['"Sliced" for a sliced project', { ext: '3mf', originalFilename: 'plate.gcode.3mf' }, 'Sliced'],
  ])('shows %s in the badge', (_, change, badge) => {
    show(Presentation, bracket(change));
    expect(screen.getByText(badge, { exact: true })).toBeTruthy();
  });
});

describe('the grid card', () => {
  const card = (item: ItemView, shown: Shown = {}) => {
    renderInLibrary(
      store,
      <ModelCard
        item={item}
        deleted={false}
        selecting={false}
        selected={false}
        prints={shown.prints ?? 0}
        compact={shown.compact ?? false}
        onOpen={vi.fn()}
        onToggleSelect={vi.fn()}
        onStar={vi.fn()}
        onRestore={vi.fn()}
      />,
    );
    return screen.getByTestId('model-card');
  };

  it.each([
    ['five tags', ['a', 'b', 'c', 'd', 'e'], false, '#a #b #c +2'],
    ['three tags', ['a', 'b', 'c'], false, '#a #b #c'],
    ['five tags on a compact card', ['a', 'b', 'c', 'd', 'e'], true, null],
  ])('with %s shows %s', (_, tags, compact, text) => {
    const shown = card(bracket({ tags }), { compact });
    expect(within(shown).queryByText(/^#a/)?.textContent ?? null).toBe(text);
  });

  it.each([
    ['never printed', 0, '1.0 KB · 2 days ago'],
    ['printed three times', 3, '1.0 KB · 2 days ago · Printed 3×'],
  ])('shows its figures when %s', (_, prints, line) => {
    const shown = card(bracket(), { prints });
    expect(within(shown).getByText(/^1\.0 KB/).textContent).toBe(line);
    expect(within(shown).queryByTestId('print-count')?.textContent ?? null).toBe(prints > 0 ? ` · Printed ${prints}×` : null);
  });

  it('shows the name cut to one line with the full name as tooltip, and the category', () => {
    const shown = card(bracket({ displayName: 'A very long bracket name for the shelf' }));
    expect(within(shown).getByText('A very long bracket name for the shelf').getAttribute('title')).toBe('A very long bracket name for the shelf');
    expect(within(shown).getByText('Functional')).toBeTruthy();
  });
});

describe('the list row', () => {
  it.each([
    ['tags', { tags: ['a', 'b'] }, 0, false, '#a #b'],
    ['no tags: the file it was added under', { originalFilename: 'bracket_v2.stl' }, 0, false, 'bracket_v2.stl'],
    ['prints and a file not here', { tags: ['a'] }, 2, true, 'Printed 2× · Not on this PC · #a'],
  ])('has a second line with %s', (_, change, prints, offline, line) => {
    show(ModelRow, bracket(change), { prints }, { offline: new Set(offline ? ['bracket'] : []) });
    const row = screen.getByTestId('model-row');
    expect(row.querySelector('p + p')?.textContent).toBe(line);
    expect(within(row).getByText('1.0 KB')).toBeTruthy();
    expect(within(row).getByText('2 days ago')).toBeTruthy();
  });
});

describe('the showcase card', () => {
  it.each([
    ['not selecting', { selecting: false, selected: false }, 'Open Bracket'],
    ['selecting, not selected', { selecting: true, selected: false }, 'Select Bracket'],
    ['selecting, selected', { selecting: true, selected: true }, 'Deselect Bracket'],
  ])('labels its button when %s', (_, shown, label) => {
    show((props) => <ShowcaseCard {...props} size="normal" />, bracket(), shown);
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
  });

  it.each([
    ['compact', 240],
    ['normal', 280],
    ['spacious', 310],
  ] as const)('is %s high: %i pixels', (size, height) => {
    show((props) => <ShowcaseCard {...props} size={size} />, bracket());
    expect(screen.getByTestId('showcase-card').style.height).toBe(`${height}px`);
  });

  it('clips the picture and its button to the rounded corners, and neither the texts nor the star', async () => {
    show((props) => <ShowcaseCard {...props} size="normal" />, bracket(), {}, { thumbs: fakeThumbnails({ bracket: 'blob:thumb-1' }) });
    await settle();
    const card = screen.getByTestId('showcase-card');
    const clipOf = (element: Element) => element.parentElement?.closest('.overflow-hidden');
    const corners = clipOf(card.querySelector('img')!);
    expect(corners?.className).toContain('rounded-[14px]');
    expect(clipOf(screen.getByRole('button', { name: 'Open Bracket' }))).toBe(corners);
    expect(card.className).not.toContain('overflow-hidden');
    for (const outside of [screen.getByText('Bracket'), screen.getByRole('button', { name: 'Star Bracket' })]) expect(corners?.contains(outside)).toBe(false);
  });

  it('clips nothing without a picture, the shade and the stripe rounded themselves, and a long tag cut inside its pill', async () => {
    show((props) => <ShowcaseCard {...props} size="normal" />, bracket({ tags: ['x'.repeat(80)] }), {}, { thumbs: fakeThumbnails({}) });
    await settle();
    const card = screen.getByTestId('showcase-card');
    expect(card.querySelector('[data-testid="model-placeholder"]')).not.toBeNull();
    expect(card.querySelector('.overflow-hidden.rounded-\\[14px\\]')).toBeNull();
    expect(card.querySelector('.showcase-shade')?.className).toContain('rounded-[14px]');
    const pill = within(screen.getByTestId('showcase-tags')).getByText(`#${'x'.repeat(80)}`);
    expect(pill.className).toContain('truncate');
    expect(pill.parentElement?.className).not.toContain('overflow-hidden');
    expect(pill.parentElement?.className).toContain('rounded-full');
  });

  it('shows up to five tags and the print count', () => {
    show((props) => <ShowcaseCard {...props} size="normal" />, bracket({ tags: ['a', 'b', 'c', 'd', 'e', 'f'] }), { prints: 2 });
    expect(screen.getByTestId('showcase-tags').textContent).toBe('#a#b#c#d#e');
    expect(screen.getByTestId('print-count').textContent).toBe('Printed 2×');
  });
});
