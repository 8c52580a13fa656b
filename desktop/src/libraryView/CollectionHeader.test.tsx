import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { Collection } from '../records/collections';
import { CollectionHeader } from './CollectionHeader';

afterEach(cleanup);

const desk: Collection = { id: 'col-1', name: 'Desk', colorHex: '#4ade80', createdAt: '', itemIds: new Set(['a']) };
const shelf: Collection = { ...desk, id: 'col-2', name: 'Shelf' };

function header(collection: Collection, change: { readOnly?: boolean; onRename?: () => unknown; onDelete?: () => unknown } = {}) {
  return (
    <CollectionHeader
      collection={collection}
      readOnly={change.readOnly ?? false}
      count={<span>1 model</span>}
      actions={<button type="button">Share</button>}
      onRename={(change.onRename ?? (() => {})) as () => void}
      onDelete={(change.onDelete ?? (() => {})) as () => void}
    />
  );
}

const button = (name: string) => screen.queryByRole('button', { name });

describe('the collection header', () => {
  it('shows the colour, name, count and actions, with Rename and Delete only when writable', () => {
    const { rerender } = render(header(desk));
    const shown = screen.getByTestId('collection-header');
    expect(shown.textContent).toBe('Desk1 modelRenameDelete collection…Share');
    expect((shown.querySelector('[aria-hidden="true"]') as HTMLElement).style.backgroundColor).toBe('#4ade80');
    rerender(header(desk, { readOnly: true }));
    expect(button('Rename')).toBeNull();
    expect(button('Delete collection…')).toBeNull();
    expect(button('Share')).not.toBeNull();
  });

  it('renames through the name field and goes back to the view', async () => {
    const onRename = vi.fn();
    render(header(desk, { onRename }));
    fireEvent.click(button('Rename')!);
    const field = screen.getByLabelText('New name for this collection') as HTMLInputElement;
    expect([field.value, field.placeholder]).toEqual(['Desk', 'Collection name']);
    fireEvent.change(field, { target: { value: 'Desk things' } });
    await act(async () => fireEvent.click(button('Save')!));
    expect(onRename).toHaveBeenCalledWith('Desk things');
    expect(screen.queryByLabelText('New name for this collection')).toBeNull();
  });

  it('confirms a delete inline, "Keep it" focused and giving the focus back', async () => {
    const onDelete = vi.fn().mockRejectedValueOnce(new Error('This library opens for viewing only.')).mockResolvedValue(undefined);
    render(header(desk, { onDelete }));
    fireEvent.click(button('Delete collection…')!);
    const confirmation = screen.getByRole('alertdialog', { name: 'Delete this collection' });
    expect(confirmation.textContent).toContain('Delete this collection? Its models stay in your library.');
    expect(document.activeElement).toBe(button('Keep it'));
    fireEvent.click(button('Keep it')!);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(button('Delete collection…'));

    fireEvent.click(button('Delete collection…')!);
    await act(async () => fireEvent.click(button('Delete collection')!));
    expect(screen.getByRole('alert').textContent).toBe('This library opens for viewing only.');
    await act(async () => fireEvent.click(button('Delete collection')!));
    expect(onDelete).toHaveBeenCalledTimes(2);
  });

  it.each(['rename', 'delete'])('goes back to the view from %s when another collection is shown', (mode) => {
    const { rerender } = render(header(desk));
    fireEvent.click(button(mode === 'rename' ? 'Rename' : 'Delete collection…')!);
    rerender(header(shelf));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByLabelText('New name for this collection')).toBeNull();
    expect(screen.getByTestId('collection-header').textContent).toContain('Shelf');
  });
});
