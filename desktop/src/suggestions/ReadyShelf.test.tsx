import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { emptyLibrary, fakeThumbnails, renderInLibrary } from '../library/testing/libraryHarness';
import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { libraryOfModels, type TestModel } from '../printRecords/testing/modelsWithPrints';
import { setStarred } from '../records/items';
import { allItems } from '../records/itemView';
import { testItem } from '../records/testing/testItems';
import type { LibraryStore } from '../store/store';
import { PrintSuggestions, ReadyShelf } from './ReadyShelf';
import type { ShelfSuggestion } from './suggestions';

afterEach(cleanup);

const lamp = testItem({ displayName: 'Desk Lamp' });
const hook = testItem({ displayName: 'Hook' });
const suggestions: ShelfSuggestion[] = [
  { item: lamp, score: 45, reason: '⭐ You starred this — ready to print?' },
  { item: hook, score: 15, reason: '🆕 Just added — strike while the idea is fresh' },
];

async function showShelf(shown: readonly ShelfSuggestion[]) {
  const open = vi.fn();
  const hide = vi.fn();
  const thumbs = fakeThumbnails({ [lamp.id]: 'blob:lamp', [hook.id]: null });
  const view = renderInLibrary(await emptyLibrary(), <ReadyShelf suggestions={shown} open={open} hide={hide} />, { thumbs });
  return { ...view, open, hide };
}

describe('the Ready-to-print shelf', () => {
  it('draws nothing at all without suggestions', async () => {
    const { container } = await showShelf([]);
    expect(container.innerHTML).toBe('');
  });

  it('shows one card per suggestion with its name and reason; a card opens its model', async () => {
    const { open } = await showShelf(suggestions);
    const shelf = screen.getByRole('region', { name: 'Ready to print' });
    expect(shelf).toBe(screen.getByTestId('ready-shelf'));
    expect(within(shelf).getByText('Never printed, picked from what you star, keep and print most')).toBeTruthy();
    const cards = screen.getAllByTestId('ready-card');
    expect(cards.map((card) => [card.title, card.textContent])).toEqual([
      ['Open Desk Lamp', 'Desk Lamp⭐ You starred this — ready to print?'],
      ['Open Hook', 'Hook🆕 Just added — strike while the idea is fresh'],
    ]);
    await waitFor(() => expect(within(cards[0]!).getByRole('presentation').getAttribute('src')).toBe('blob:lamp'));
    expect(within(cards[1]!).getByTestId('model-placeholder')).toBeTruthy();
    fireEvent.click(cards[1]!);
    expect(open).toHaveBeenCalledWith(hook);
  });

  it('asks to be hidden until Corvantile opens again', async () => {
    const { hide } = await showShelf(suggestions);
    const button = screen.getByRole('button', { name: 'Hide' });
    expect(button.title).toBe('Hide the shelf until Corvantile opens again');
    fireEvent.click(button);
    expect(hide).toHaveBeenCalledTimes(1);
  });
});

const recent = new Date(Date.now() - 86_400_000).toISOString();

function showSuggestions(store: LibraryStore) {
  const actions = { onOpen: vi.fn(), onWizard: vi.fn(), onSurprise: vi.fn() };
  const view = render(
    <TestLibraryProvider store={store}>
      <PrintSuggestions {...actions} />
    </TestLibraryProvider>,
  );
  return { ...view, ...actions };
}

describe('the suggestions of the library view', () => {
  it('ranks the whole library on the shelf, and offers the two dialogs with more than one model', async () => {
    const models: TestModel[] = [
      ['fresh', { displayName: 'Fresh', importedAt: recent }],
      ['star', { displayName: 'Star', importedAt: recent, isStarred: true }],
      ['step', { displayName: 'Step', importedAt: recent, ext: 'step', isStarred: true }],
    ];
    const { onWizard, onSurprise, unmount } = showSuggestions(await libraryOfModels(models));
    expect(screen.getAllByTestId('ready-card').map((card) => card.title)).toEqual(['Open Star', 'Open Fresh']);
    fireEvent.click(screen.getByRole('button', { name: 'What Should I Print?' }));
    fireEvent.click(screen.getByRole('button', { name: 'Surprise Me' }));
    expect([onWizard.mock.calls.length, onSurprise.mock.calls.length]).toEqual([1, 1]);
    unmount();

    showSuggestions(await libraryOfModels([models[0]!]));
    expect(screen.getAllByTestId('ready-card')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Surprise Me' })).toBeNull();
  });

  it("follows the library's changes, also once taken away and shown again over the same lists", async () => {
    const store = await libraryOfModels([
      ['fresh', { displayName: 'Fresh', importedAt: recent }],
      ['star', { displayName: 'Star', importedAt: recent }],
    ]);
    const shelf = () => screen.getAllByTestId('ready-card').map((card) => card.title);
    const first = showSuggestions(store);
    expect(shelf()).toEqual(['Open Fresh', 'Open Star']);
    await act(() => setStarred(store, allItems(store).find((item) => item.id === 'star')!, true));
    expect(shelf()).toEqual(['Open Star', 'Open Fresh']);
    first.unmount();
    showSuggestions(store);
    expect(shelf()).toEqual(['Open Star', 'Open Fresh']);
  });

  // Last in this file: the hidden shelf stays hidden for the page's life.
  it('once hidden stays hidden in another library too, links included', async () => {
    const models: TestModel[] = [
      ['one', { displayName: 'One', importedAt: recent }],
      ['two', { displayName: 'Two', importedAt: recent }],
    ];
    const first = showSuggestions(await libraryOfModels(models));
    fireEvent.click(screen.getByRole('button', { name: 'Hide' }));
    expect(screen.queryByTestId('ready-shelf')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Surprise Me' })).toBeNull();
    first.unmount();
    const other = showSuggestions(await libraryOfModels(models));
    expect(other.container.innerHTML).toBe('');
  });
});
