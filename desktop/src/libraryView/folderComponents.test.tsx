import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { FolderHeader } from './FolderHeader';
import { FolderTile } from './FolderTile';

afterEach(cleanup);

describe('folder components', () => {
  it('opens an ancestor from the trail and renames through the field, keeping it open on failure', async () => {
    const open = vi.fn();
    const rename = vi.fn().mockRejectedValueOnce('That name is taken.').mockResolvedValueOnce(undefined);
    render(<FolderHeader parts={['Toys', 'Cars']} readOnly={false} count={<span>2 models</span>} onOpen={open} onRename={rename} />);
    fireEvent.click(screen.getByRole('button', { name: 'Toys' }));
    expect(open).toHaveBeenCalledWith(['Toys']);
    fireEvent.click(screen.getByRole('button', { name: 'Rename folder' }));
    const field = screen.getByLabelText('New name for this folder') as HTMLInputElement;
    expect(field.value).toBe('Cars');
    fireEvent.change(field, { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'Trucks' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(screen.getByRole('alert').textContent).toBe('That name is taken.');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(rename).toHaveBeenLastCalledWith('Trucks');
    expect(screen.queryByLabelText('New name for this folder')).toBeNull();
  });

  it('offers no rename in a library opened for viewing only', () => {
    render(<FolderHeader parts={['Toys']} readOnly count={null} onOpen={() => {}} onRename={() => {}} />);
    expect(screen.queryByRole('button', { name: 'Rename folder' })).toBeNull();
  });

  it('shows a folder tile with its count and size', () => {
    const open = vi.fn();
    render(<FolderTile folder={{ path: ['Cars'], name: 'Cars', itemCount: 1, byteCount: 1536 }} onOpen={open} />);
    const tile = screen.getByTestId('folder-card');
    expect(tile.textContent).toBe('Cars1 model · 1.5 KB');
    fireEvent.click(tile);
    expect(open).toHaveBeenCalled();
  });
});
