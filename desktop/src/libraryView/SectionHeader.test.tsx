import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { SMART, smartCollectionsOf } from '../records/smartCollections';
import { openTestLibrary } from '../store/testing/testLibrary';
import type { ShownSection } from './libraryList';
import { NoResults } from './LibraryListing';
import { SectionHeader, type SectionHeaderProps } from './SectionHeader';

afterEach(cleanup);

const nothing = async () => undefined;

function Header({ deletedCount, ...change }: Partial<SectionHeaderProps> & { deletedCount: number }) {
  const [confirming, setConfirming] = useState(false);
  return (
    <SectionHeader
      shown={{ kind: 'deleted' }}
      count={deletedCount}
      readOnly={false}
      busy={false}
      onSelect={null}
      deletedCount={deletedCount}
      confirmingEmpty={confirming}
      onConfirmEmpty={setConfirming}
      onEmptyDeleted={() => undefined}
      onOpenFolder={() => undefined}
      onRenameFolder={nothing}
      onRenameCollection={nothing}
      onDeleteRecord={nothing}
      onShareCollection={() => undefined}
      onEditRecord={() => undefined}
      {...change}
    />
  );
}

describe('emptying Recently Deleted', () => {
  it.each([
    [1, 'Delete this model and its file for good? This cannot be undone.'],
    [2, 'Delete all 2 models and their files for good? This cannot be undone.'],
  ])('asks first for %i, focuses "Keep Them", and gives the focus back', (count, question) => {
    const empty = vi.fn();
    render(<Header deletedCount={count} onEmptyDeleted={empty} />);
    fireEvent.click(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    const confirmation = screen.getByRole('group', { name: 'Empty Recently Deleted' });
    expect(confirmation.textContent).toContain(question);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Keep Them' }));
    fireEvent.click(screen.getByRole('button', { name: 'Keep Them' }));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete Forever' }));
    expect(empty).toHaveBeenCalledTimes(1);
  });

  it('offers no emptying in a read-only library, nor with nothing deleted, and "Delete Forever" waits while busy', () => {
    const { rerender } = render(<Header deletedCount={2} readOnly />);
    expect(screen.queryByRole('button', { name: 'Empty Recently Deleted…' })).toBeNull();
    rerender(<Header deletedCount={0} />);
    expect(screen.queryByRole('button', { name: 'Empty Recently Deleted…' })).toBeNull();
    rerender(<Header deletedCount={2} busy />);
    fireEvent.click(screen.getByRole('button', { name: 'Empty Recently Deleted…' }));
    expect(screen.getByRole('button', { name: 'Delete Forever' }).hasAttribute('disabled')).toBe(true);
  });
});

describe('the headers of records', () => {
  it('draws a smart collection in its checked colour with its rules, and Edit Rules only when it can change', async () => {
    const { store } = await openTestLibrary();
    // A colour written by hand into the record never reaches the style.
    await store.put(SMART, 'sc-1', { name: 'Desk PLA', colorHex: 'red;background:url(x)', conjunction: 'AND', rules: [{ field: 'material', op: 'is', value: 'PLA' }] });
    const smart: ShownSection = { kind: 'smart', smart: smartCollectionsOf(store)[0]! };
    const { rerender } = render(<Header deletedCount={0} shown={smart} count={2} />);
    const header = screen.getByTestId('smart-header');
    expect(header.textContent).toContain('✦ Desk PLA');
    expect((header.querySelector('[aria-hidden="true"]') as HTMLElement).style.color).toBe('#a78bfa');
    expect(screen.getByText('Models matching all of: material is PLA')).toBeTruthy();
    expect(screen.getByTestId('count').textContent).toBe('2 models');
    rerender(<Header deletedCount={0} shown={smart} readOnly />);
    expect(screen.queryByRole('button', { name: 'Edit Rules' })).toBeNull();
  });

  it('offers Select only when the view says selecting is allowed', () => {
    const select = vi.fn();
    const { rerender } = render(<Header deletedCount={0} shown={{ kind: 'all' }} onSelect={select} />);
    fireEvent.click(screen.getByRole('button', { name: 'Select' }));
    expect(select).toHaveBeenCalled();
    rerender(<Header deletedCount={0} shown={{ kind: 'all' }} onSelect={null} />);
    expect(screen.queryByRole('button', { name: 'Select' })).toBeNull();
  });
});

describe('an empty list of models', () => {
  it('offers the model sites for the search cut to 60 characters, and the example searches', () => {
    const site = vi.fn();
    const example = vi.fn();
    const search = `${'a'.repeat(59)}🐉 dragon`;
    render(<NoResults text="No models match." siteSearch={search} examples onSearchSite={site} onExample={example} />);
    const line = screen.getByTestId('search-sites').textContent!;
    expect(line).toBe(
      `Not in your library? Look for “${'a'.repeat(59)}🐉” on Printables, Thingiverse, MakerWorld or MyMiniFactory in your browser. ` +
        'Drop what you download here, or watch your Downloads folder (Settings › Watch a Folder) and it comes in by itself.',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Thingiverse' }));
    expect(site).toHaveBeenCalledWith('thingiverse');
    fireEvent.click(screen.getByRole('button', { name: 'rating:>=4' }));
    expect(example).toHaveBeenCalledWith('rating:>=4');
  });
});
