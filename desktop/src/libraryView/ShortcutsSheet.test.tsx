import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { libraryCommands, type CommandState } from './libraryCommands';
import { ShortcutsSheet } from './ShortcutsSheet';
import { emptyLibraryCommands, inertActions } from './testing/commandFixtures';

afterEach(cleanup);


function rowsFor(change: Partial<CommandState>) {
  render(<ShortcutsSheet commands={libraryCommands({ ...emptyLibraryCommands, ...change }, inertActions)} onClose={vi.fn()} />);
  return screen.getAllByRole('listitem').map((row) => [...row.children].map((cell) => cell.textContent).join(' | '));
}

const fixedRows = ['Previous or next model on its page | ← →', 'Solid, Wireframe, X-Ray in full screen | 1 2 3', "Close a sheet or a model's page | Esc"];

describe('the keyboard shortcuts sheet', () => {
  it('lists every command with a shortcut in the list’s order, then the three fixed rows', () => {
    expect(rowsFor({})).toEqual([
      'Command Palette | Ctrl+K',
      'Find in Library | Ctrl+F',
      'Add Models… | Ctrl+O',
      'Add Folder… | Ctrl+Shift+O',
      'Select Models | Ctrl+Shift+A',
      'Clear Filters | Ctrl+Shift+Backspace',
      'Hide Sidebar | Ctrl+Alt+S',
      'Grid | Ctrl+1',
      'List | Ctrl+2',
      'Showcase | Ctrl+3',
      'Stats & Journal | Ctrl+Alt+T',
      'What Should I Print? | Ctrl+Alt+W',
      'Surprise Me | Ctrl+Alt+R',
      'Printers | Ctrl+Shift+M',
      'Print Report… | Ctrl+Shift+P',
      'Make a Backup for the Mac… | Ctrl+Shift+E',
      'Settings | Ctrl+,',
      'Keyboard Shortcuts | Ctrl+/',
      'Starred | Ctrl+Shift+L',
      ...fixedRows,
    ]);
    expect(screen.getByRole('dialog', { name: 'Keyboard shortcuts' }).querySelector('h2')?.textContent).toBe('Keyboard Shortcuts');
  });

  it('has no Add Folder in the browser edition, and offers to show a hidden sidebar', () => {
    const rows = rowsFor({ isDesktop: false, sidebarHidden: true });
    expect(rows.some((row) => row.startsWith('Add Folder'))).toBe(false);
    expect(rows).toContain('Show Sidebar | Ctrl+Alt+S');
    expect(rows.slice(-3)).toEqual(fixedRows);
  });

  it('closes on Escape, which no other listener then sees, and on a press of the backdrop', () => {
    const onClose = vi.fn();
    render(<ShortcutsSheet commands={[]} onClose={onClose} />);
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    try {
      fireEvent.keyDown(document.body, { key: 'Escape' });
    } finally {
      window.removeEventListener('keydown', pageKeys);
    }
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(pageKeys).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByTestId('shortcuts'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByTestId('shortcuts').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
