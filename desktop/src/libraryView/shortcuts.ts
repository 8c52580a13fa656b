// Keyboard shortcuts of the library view: how a key press is named (by the key's place on the
// keyboard, whatever the layout) and the window's key handler that runs the matching command.

import { useEffect, useRef } from 'react';

import { libraryCommands, type CommandActions, type CommandState, type LibraryCommand } from './libraryCommands';

export type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'getModifierState'>;

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt', 'Meta']);
const PLACED_KEYS: ReadonlyMap<string, string> = new Map([
  ['Slash', '/'],
  ['Comma', ','],
]);

/** The key part: by its place for letters, main-row digits, slash and comma; else the key's own name. */
function keyPart(event: KeyPress): string {
  const placed = PLACED_KEYS.get(event.code);
  if (placed !== undefined) return placed;
  if (/^(?:Key[A-Z]|Digit\d)$/.test(event.code)) return event.code.slice(-1);
  return event.key.length === 1 ? event.key.toUpperCase() : event.key;
}

/** "Ctrl", then "Alt" and "Shift" when held, then the key; null without Ctrl (or Meta), for a lone modifier, or with AltGraph. */
export function shortcutName(event: KeyPress): string | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  if (MODIFIER_KEYS.has(event.key) || event.getModifierState('AltGraph')) return null;
  return ['Ctrl', ...(event.altKey ? ['Alt'] : []), ...(event.shiftKey ? ['Shift'] : []), keyPart(event)].join('+');
}

const NOT_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);

/** Whether typing goes into the element: a text input, a text area or editable content. */
function takesText(element: Element | null): boolean {
  if (element instanceof HTMLInputElement) return !NOT_TEXT_INPUTS.has(element.type);
  if (element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

/**
 * Runs the first command of the newest list whose shortcut the key press names, on the window in
 * the bubble phase (after the dialogs' capture-phase listeners), from mount to unmount. Keys that
 * name no command pass through; Backspace shortcuts are left to text fields; a key held down and
 * repeating runs nothing.
 */
export function useShortcutKeys(commands: readonly LibraryCommand[]): void {
  const latest = useRef(commands);
  latest.current = commands;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const name = shortcutName(event);
      if (name === null) return;
      const command = latest.current.find((each) => each.shortcut === name);
      if (!command) return;
      if (name.endsWith('Backspace') && takesText(document.activeElement)) return;
      event.preventDefault();
      if (!event.repeat) command.run();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

/** The view's command list for this drawing, with its shortcuts listening on the window. */
export function useLibraryCommands(state: CommandState, actions: CommandActions): LibraryCommand[] {
  const commands = libraryCommands(state, actions);
  useShortcutKeys(commands);
  return commands;
}
