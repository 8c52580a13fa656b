import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { CommandPalette } from './CommandPalette';
import { libraryCommands } from './libraryCommands';
import type { PaletteModel } from './paletteRows';
import { emptyLibraryCommands, spiedActions } from './testing/commandFixtures';

afterEach(cleanup);

const model = (displayName: string): PaletteModel => ({ id: displayName, displayName, tags: [], category: 'Functional' });
const models = [model('Printed hinge'), model('Small shelf')];

function shown() {
  const actions = spiedActions();
  const onClose = vi.fn();
  const onOpenModel = vi.fn();
  render(<CommandPalette commands={libraryCommands(emptyLibraryCommands, actions)} models={models} onOpenModel={onOpenModel} onClose={onClose} />);
  const field = screen.getByRole('combobox', { name: 'Command' });
  return { actions, onClose, onOpenModel, field };
}

const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });
const press = (field: HTMLElement, key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(field, { key, ...init });
const rows = () => screen.queryAllByTestId('palette-row');
const highlighted = () => rows().findIndex((row) => row.getAttribute('aria-selected') === 'true');

describe('the command palette', () => {
  it('opens on every command, the first one highlighted, and names it as the field’s active row', () => {
    const { field } = shown();
    expect(screen.getByRole('dialog', { name: 'Command palette' }).getAttribute('aria-modal')).toBe('true');
    expect(rows()[0]!.textContent).toBe('Command PaletteCtrl+K');
    expect(highlighted()).toBe(0);
    expect(field.getAttribute('aria-activedescendant')).toBe('palette-row-0');
    expect(field.getAttribute('aria-expanded')).toBe('true');
    expect(field.getAttribute('aria-controls')).toBe(screen.getByRole('listbox', { name: 'Commands' }).id);
    expect(screen.getAllByRole('group').map((group) => group.getAttribute('aria-label'))).toEqual(['Actions', 'View', 'What to print', 'Printing', 'Export', 'View', 'Actions', 'Printing', 'Export', 'Actions', 'Export', 'Actions', 'Go to', 'Actions']);
  });

  it('moves the highlight with the arrows, stopping at both ends, and back to the first row when the query changes', () => {
    const { field } = shown();
    type(field, 'print');
    expect(rows().map((row) => row.textContent)).toEqual([
      'What Should I Print?Ctrl+Alt+W',
      'Surprise MeCtrl+Alt+R',
      'PrintersCtrl+Shift+M',
      'Filament',
      'Print Presets',
      'Filament Guide',
      'Print Report…Ctrl+Shift+P',
      'Test Prints',
      'Printed hingeFunctional',
    ]);
    press(field, 'ArrowUp');
    expect(highlighted()).toBe(0);
    for (let n = 0; n < 10; n += 1) press(field, 'ArrowDown');
    expect(highlighted()).toBe(8);
    expect(field.getAttribute('aria-activedescendant')).toBe('palette-row-8');
    press(field, 'ArrowUp');
    expect(highlighted()).toBe(7);
    type(field, 'prin');
    expect(highlighted()).toBe(0);
    fireEvent.mouseMove(rows()[1]!);
    expect(highlighted()).toBe(1);
  });

  it('closes before it runs the highlighted command on Enter', () => {
    const { field, actions, onClose } = shown();
    type(field, 'settings');
    press(field, 'Enter');
    expect(actions.openSettings).toHaveBeenCalledTimes(1);
    expect(onClose.mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(actions.openSettings).mock.invocationCallOrder[0]!);
  });

  it('closes before it opens a clicked model', () => {
    const { field, onClose, onOpenModel } = shown();
    type(field, 'shelf sm');
    fireEvent.click(within(screen.getByRole('group', { name: 'Models' })).getByRole('option'));
    expect(onOpenModel).toHaveBeenCalledWith(models[1]);
    expect(onClose.mock.invocationCallOrder[0]).toBeLessThan(onOpenModel.mock.invocationCallOrder[0]!);
  });

  it('shows "Nothing matches." when nothing does, and Enter then runs nothing', () => {
    const { field, onClose, onOpenModel } = shown();
    type(field, 'zeppelin');
    expect(screen.getByRole('listbox').textContent).toBe('Nothing matches.');
    expect(field.getAttribute('aria-expanded')).toBe('false');
    expect(field.hasAttribute('aria-activedescendant')).toBe(false);
    press(field, 'Enter');
    expect(onClose).not.toHaveBeenCalled();
    expect(onOpenModel).not.toHaveBeenCalled();
  });

  it('runs nothing on an Enter that ends an input method’s composing', () => {
    const { field, actions, onClose } = shown();
    type(field, 'settings');
    press(field, 'Enter', { isComposing: true });
    expect(onClose).not.toHaveBeenCalled();
    expect(actions.openSettings).not.toHaveBeenCalled();
  });

  it('closes on a press of the backdrop, not of the box, and on Escape, which no other listener then sees', () => {
    const { onClose } = shown();
    const dialog = screen.getByTestId('palette');
    fireEvent.mouseDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(1);
    const pageKeys = vi.fn();
    window.addEventListener('keydown', pageKeys);
    try {
      fireEvent.keyDown(screen.getByRole('combobox'), { key: 'Escape' });
      expect(onClose).toHaveBeenCalledTimes(2);
      expect(pageKeys).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', pageKeys);
    }
  });
});
