import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { ITEM } from './itemView';
import { LibraryModels } from './LibraryModels';
import { renderInLibrary } from './testing/libraryHarness';
import { openTestLibrary } from './testing/testLibrary';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

/** Lets every queued store write finish. */
const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
const cardNames = () => screen.queryAllByTestId('model-card').map((card) => card.querySelector('p')?.textContent);

async function library() {
  const { store } = await openTestLibrary();
  await store.apply(
    ['Old', 'Newest', 'Middle'].map((displayName, i) => ({
      kind: ITEM,
      id: displayName.toLowerCase(),
      changes: { displayName, originalFilename: `${displayName}.stl`, ext: 'stl', importedAt: ['2025-01-01', '2025-03-01', '2025-02-01'][i]! },
    })),
  );
  const onStatus = vi.fn();
  renderInLibrary(store, <LibraryModels onStatus={onStatus} />);
  return { store, onStatus };
}

describe('the models of the open library', () => {
  it('shows the live models newest first, and opens and steps through them in that order', async () => {
    await library();
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
    fireEvent.click(screen.getByText('Middle'));
    expect(screen.getByRole('dialog', { name: 'Middle' })).toBeTruthy();
    fireEvent.keyDown(window, { key: 'ArrowRight' });
    expect(screen.getByRole('dialog', { name: 'Old' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Next model' }).hasAttribute('disabled')).toBe(true);
    expect(JSON.parse(localStorage.getItem('cn_recent')!)).toEqual(['old', 'middle']);
  });

  it('moves a deleted model to Recently Deleted, and Restore brings it back', async () => {
    const { store } = await library();
    fireEvent.click(screen.getByText('Newest'));
    fireEvent.click(screen.getByRole('button', { name: 'Delete File' }));
    await settle();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cardNames()).toEqual(['Middle', 'Old']);
    const deleted = screen.getByRole('button', { name: /^Recently Deleted/ });
    expect(within(deleted).getByTestId('deleted-count').textContent).toBe('1');
    fireEvent.click(deleted);
    expect(cardNames()).toEqual(['Newest']);
    fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
    await settle();
    expect(cardNames()).toEqual([]);
    expect(store.get(ITEM, 'newest')?.deleted?.v).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'All Models' }));
    expect(cardNames()).toEqual(['Newest', 'Middle', 'Old']);
  });

  it('lists the other models of the same file on the page, and opens the merge from there', async () => {
    const { store } = await library();
    await store.apply(['old', 'middle'].map((id) => ({ kind: ITEM, id, changes: { sha256: 'c'.repeat(64) } })));
    fireEvent.click(screen.getByText('Middle'));
    const sameFile = screen.getByTestId('same-file');
    expect(sameFile.textContent).toBe('The same file is also shown as:OldIn the libraryMerge Duplicates…');
    fireEvent.click(within(sameFile).getByRole('button', { name: 'Merge Duplicates…' }));
    const merge = screen.getByTestId('duplicates');
    expect(within(merge).getAllByTestId('duplicate-group')).toHaveLength(1);
    fireEvent.keyDown(merge, { key: 'Escape' });
    expect(screen.queryByTestId('duplicates')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Middle' })).toBeTruthy();
  });

  it('stars a model from its card', async () => {
    const { store } = await library();
    fireEvent.click(screen.getByRole('button', { name: 'Star Old' }));
    await settle();
    expect(store.get(ITEM, 'old')?.fields.isStarred?.v).toBe(true);
    expect(screen.getByRole('button', { name: 'Star Old' }).getAttribute('aria-pressed')).toBe('true');
  });
});
