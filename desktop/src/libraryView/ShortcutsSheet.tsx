// The keyboard shortcuts sheet: every command of the list that has a shortcut, in the list's
// order, then the keys that work on a model's page and in every sheet.

import { useEscapeToClose } from '../ui/escapeToClose';
import { ModalDialog } from '../ui/ModalDialog';
import { KeyCap, PALETTE_LAYER } from './CommandPalette';
import type { LibraryCommand } from './libraryCommands';

export const FIXED_SHORTCUTS: readonly { label: string; shortcut: string }[] = [
  { label: 'Previous or next model on its page', shortcut: '← →' },
  { label: 'Solid, Wireframe, X-Ray in full screen', shortcut: '1 2 3' },
  { label: "Close a sheet or a model's page", shortcut: 'Esc' },
];

/** The sheet's rows: the commands with a shortcut, then the fixed ones. */
export function shortcutRows(commands: readonly LibraryCommand[]): { label: string; shortcut: string }[] {
  const withKeys = commands.flatMap(({ label, shortcut }) => (shortcut === undefined ? [] : [{ label, shortcut }]));
  return [...withKeys, ...FIXED_SHORTCUTS];
}

export function ShortcutsSheet({ commands, onClose }: { commands: readonly LibraryCommand[]; onClose: () => void }) {
  useEscapeToClose(onClose);
  return (
    <ModalDialog label="Keyboard shortcuts" testId="shortcuts" backdrop={PALETTE_LAYER} onClose={onClose} className="flex max-h-[80vh] w-full max-w-[32rem] flex-col">
      <h2 className="px-5 pt-4 pb-2 text-base font-semibold text-fg">Keyboard Shortcuts</h2>
      <ul className="min-h-0 flex-1 overflow-y-auto px-5 pb-4">
        {shortcutRows(commands).map(({ label, shortcut }) => (
          <li key={label} className="flex items-center gap-3 border-b border-line-subtle py-1.5 text-sm last:border-b-0">
            <span className="min-w-0 flex-1 text-fg-muted">{label}</span>
            <KeyCap text={shortcut} />
          </li>
        ))}
      </ul>
    </ModalDialog>
  );
}
