// Keyboard behaviour of a group of radio buttons: one option in the tab order, arrows move and select.

import type { KeyboardEvent } from 'react';

/** The tab index of an option: 0 for the selected one, or the first when none is selected. */
export function rovingTabIndex<T>(options: readonly T[], current: T, option: T): 0 | -1 {
  const selected = options.includes(current) ? current : options[0];
  return option === selected ? 0 : -1;
}

/** The option a key moves to from the current value, or null for keys the group leaves alone. */
export function radioMove<T>(options: readonly T[], current: T, key: string): T | null {
  const count = options.length;
  const at = Math.max(0, options.indexOf(current));
  const moves: Record<string, number> = {
    ArrowRight: (at + 1) % count,
    ArrowDown: (at + 1) % count,
    ArrowLeft: (at - 1 + count) % count,
    ArrowUp: (at - 1 + count) % count,
    Home: 0,
    End: count - 1,
  };
  const index = moves[key];
  return index === undefined ? null : (options[index] ?? null);
}

/** A key handler for the group: selects the option it moves to and focuses its button. */
export function radioGroupKeys<T>(options: readonly T[], current: T, select: (option: T) => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    const next = radioMove(options, current, event.key);
    if (next === null) return;
    event.preventDefault();
    select(next);
    const buttons = event.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]');
    buttons[options.indexOf(next)]?.focus();
  };
}
