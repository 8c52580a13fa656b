import { cleanup, fireEvent, render, renderHook } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { CommandActions, CommandState, LibraryCommand } from './libraryCommands';
import { shortcutName, useLibraryCommands, useShortcutKeys, type KeyPress } from './shortcuts';
import { emptyLibraryCommands } from './testing/commandFixtures';

afterEach(cleanup);

type Press = Partial<Omit<KeyPress, 'getModifierState'>> & { altGraph?: boolean };

const press = ({ altGraph = false, ...keys }: Press): KeyPress => ({
  key: '',
  code: '',
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  getModifierState: (name: string) => name === 'AltGraph' && altGraph,
  ...keys,
});

describe('naming a key press', () => {
  it.each<[string, Press, string | null]>([
    ['Ctrl+Shift+O', { ctrlKey: true, shiftKey: true, key: 'O', code: 'KeyO' }, 'Ctrl+Shift+O'],
    ['Meta+Shift+O', { metaKey: true, shiftKey: true, key: 'O', code: 'KeyO' }, 'Ctrl+Shift+O'],
    ['Ctrl+AltGraph+O', { ctrlKey: true, altKey: true, altGraph: true, key: 'ø', code: 'KeyO' }, null],
    ['a lone Control', { ctrlKey: true, key: 'Control', code: 'ControlLeft' }, null],
    ['Ctrl with a lone Shift', { ctrlKey: true, shiftKey: true, key: 'Shift', code: 'ShiftLeft' }, null],
    ['Shift+O without Ctrl', { shiftKey: true, key: 'O', code: 'KeyO' }, null],
    ['Alt+S without Ctrl', { altKey: true, key: 's', code: 'KeyS' }, null],
    ['the physical Q key giving "a"', { ctrlKey: true, key: 'a', code: 'KeyQ' }, 'Ctrl+Q'],
    ['Digit1 with Shift giving "!"', { ctrlKey: true, shiftKey: true, key: '!', code: 'Digit1' }, 'Ctrl+Shift+1'],
    ['Digit0 on a layout giving "à"', { ctrlKey: true, key: 'à', code: 'Digit0' }, 'Ctrl+0'],
    ['Slash giving ":"', { ctrlKey: true, key: ':', code: 'Slash' }, 'Ctrl+/'],
    ['Comma giving ";"', { ctrlKey: true, key: ';', code: 'Comma' }, 'Ctrl+,'],
    ['all modifiers in order', { ctrlKey: true, altKey: true, shiftKey: true, key: 'X', code: 'KeyX' }, 'Ctrl+Alt+Shift+X'],
    ['Backspace by its name', { ctrlKey: true, shiftKey: true, key: 'Backspace', code: 'Backspace' }, 'Ctrl+Shift+Backspace'],
    ['another one-character key, upper-cased', { ctrlKey: true, key: 'ü', code: 'BracketLeft' }, 'Ctrl+Ü'],
  ])('%s', (_, keys, name) => {
    expect(shortcutName(press(keys))).toBe(name);
  });
});

const command = (id: string, shortcut: string): LibraryCommand => ({ id, group: 'Actions', label: id, shortcut, run: vi.fn() });

/** Dispatches a key press on the target (the window by default) and answers whether its default was prevented. */
function keyDown(init: KeyboardEventInit, target: EventTarget = window): boolean {
  const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the key handler', () => {
  const clear = command('clear', 'Ctrl+Shift+Backspace');
  const grid = command('view-grid', 'Ctrl+1');
  const first = command('first', 'Ctrl+Shift+E');
  const second = command('second', 'Ctrl+Shift+E');
  const list = [clear, grid, first, second];
  const backspace = { ctrlKey: true, shiftKey: true, key: 'Backspace', code: 'Backspace' };

  afterEach(() => vi.clearAllMocks());

  it('runs the first command whose shortcut matches and stops the key’s default', () => {
    renderHook(() => useShortcutKeys(list));
    expect(keyDown({ ctrlKey: true, shiftKey: true, key: 'E', code: 'KeyE' })).toBe(true);
    expect(first.run).toHaveBeenCalledTimes(1);
    expect(second.run).not.toHaveBeenCalled();
  });

  it.each<[string, KeyboardEventInit]>([
    ['Ctrl+K (not in this list)', { ctrlKey: true, key: 'k', code: 'KeyK' }],
    ['Ctrl+Shift+M (no printers yet)', { ctrlKey: true, shiftKey: true, key: 'M', code: 'KeyM' }],
    ['a plain letter', { key: 'e', code: 'KeyE' }],
  ])('lets %s through', (_, init) => {
    renderHook(() => useShortcutKeys(list));
    expect(keyDown(init)).toBe(false);
    for (const each of list) expect(each.run).not.toHaveBeenCalled();
  });

  it('runs nothing for a key held down, but keeps its default stopped', () => {
    renderHook(() => useShortcutKeys(list));
    expect(keyDown({ ctrlKey: true, shiftKey: true, key: 'E', code: 'KeyE', repeat: true })).toBe(true);
    expect(first.run).not.toHaveBeenCalled();
  });

  it.each<[string, ReactElement, boolean]>([
    ['a text box', <input type="text" />, false],
    ['a search box', <input type="search" />, false],
    ['a text area', <textarea />, false],
    ['editable content', <div contentEditable suppressContentEditableWarning tabIndex={0} />, false],
    ['a check box', <input type="checkbox" />, true],
    ['a button', <button type="button" />, true],
  ])('with the focus in %s, Ctrl+Shift+Backspace clears the filters: %s', (_, element, clears) => {
    renderHook(() => useShortcutKeys(list));
    const { container } = render(element);
    const field = container.firstElementChild as HTMLElement;
    field.focus();
    expect(document.activeElement).toBe(field);
    expect(keyDown(backspace, field)).toBe(clears);
    expect(clear.run).toHaveBeenCalledTimes(clears ? 1 : 0);
  });

  it('runs other shortcuts inside a text box', () => {
    renderHook(() => useShortcutKeys(list));
    const { getByRole } = render(<input type="search" aria-label="Search" />);
    getByRole('searchbox').focus();
    fireEvent.keyDown(getByRole('searchbox'), { ctrlKey: true, key: '1', code: 'Digit1' });
    expect(grid.run).toHaveBeenCalledTimes(1);
  });

  it('listens in the bubble phase: a dialog’s capture-phase listener that stops the key wins', () => {
    renderHook(() => useShortcutKeys(list));
    const stop = (event: KeyboardEvent) => event.stopImmediatePropagation();
    window.addEventListener('keydown', stop, true);
    try {
      const { getByRole } = render(<button type="button">inside</button>);
      keyDown({ ctrlKey: true, key: '1', code: 'Digit1' }, getByRole('button'));
      expect(grid.run).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', stop, true);
    }
  });

  it('always uses the newest list, and stops listening when unmounted', () => {
    const replaced = command('view-grid', 'Ctrl+1');
    const { rerender, unmount } = renderHook(({ commands }) => useShortcutKeys(commands), { initialProps: { commands: list } });
    rerender({ commands: [replaced] });
    keyDown({ ctrlKey: true, key: '1', code: 'Digit1' });
    expect(grid.run).not.toHaveBeenCalled();
    expect(replaced.run).toHaveBeenCalledTimes(1);
    unmount();
    expect(keyDown({ ctrlKey: true, key: '1', code: 'Digit1' })).toBe(false);
    expect(replaced.run).toHaveBeenCalledTimes(1);
  });
});

describe('the view’s commands with their keys', () => {
  const state: CommandState = { ...emptyLibraryCommands, isDesktop: false, section: 'deleted', sidebarHidden: true };

  it('lets Ctrl+Shift+O through in the browser edition, and answers the list it listens with', () => {
    const addFolder = vi.fn();
    const selectModels = vi.fn();
    const actions = { addFolder, selectModels } as unknown as CommandActions;
    const { result } = renderHook(() => useLibraryCommands(state, actions));
    expect(result.current.find((each) => each.id === 'sidebar')?.label).toBe('Show Sidebar');
    expect(keyDown({ ctrlKey: true, shiftKey: true, key: 'O', code: 'KeyO' })).toBe(false);
    expect(addFolder).not.toHaveBeenCalled();
    // Select Models is there, takes its key, and does nothing in Recently Deleted.
    expect(keyDown({ ctrlKey: true, shiftKey: true, key: 'A', code: 'KeyA' })).toBe(true);
    expect(selectModels).not.toHaveBeenCalled();
  });

  it.each<[string, KeyboardEventInit, keyof CommandActions]>([
    ['Ctrl+K', { ctrlKey: true, key: 'k', code: 'KeyK' }, 'openPalette'],
    ['Ctrl+/', { ctrlKey: true, key: '/', code: 'Slash' }, 'openShortcuts'],
    ['Ctrl+/ where that key gives ":"', { ctrlKey: true, key: ':', code: 'Slash' }, 'openShortcuts'],
  ])('opens with %s the right sheet, also from inside a text box', (_, init, action) => {
    const actions = { openPalette: vi.fn(), openShortcuts: vi.fn() };
    renderHook(() => useLibraryCommands(state, actions as unknown as CommandActions));
    const { getByRole } = render(<input type="search" aria-label="Search" />);
    getByRole('searchbox').focus();
    expect(keyDown(init, getByRole('searchbox'))).toBe(true);
    expect(actions[action as 'openPalette' | 'openShortcuts']).toHaveBeenCalledTimes(1);
  });
});
