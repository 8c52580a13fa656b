// The header of an open folder: its trail of parts, the count, "Rename folder" and the actions.

import { useEffect, useState, type ReactNode } from 'react';

import { PLAIN_BUTTON } from '../ui/FolderCard';
import { NameField } from '../ui/NameField';

interface FolderHeaderProps {
  parts: string[];
  readOnly: boolean;
  count: ReactNode;
  actions?: ReactNode;
  onOpen: (parts: string[]) => void;
  onRename: (name: string) => Promise<void> | void;
}

export function FolderHeader({ parts, readOnly, count, actions, onOpen, onRename }: FolderHeaderProps) {
  const [renaming, setRenaming] = useState(false);
  const path = parts.join('/');
  useEffect(() => setRenaming(false), [path]);

  return (
    <div data-testid="folder-header" className="flex flex-wrap items-center gap-2 px-4 py-2">
      {renaming ? (
        <NameField
          initial={parts[parts.length - 1] ?? ''}
          label="New name for this folder"
          placeholder="Folder name"
          onSave={async (name) => {
            await onRename(name);
            setRenaming(false);
          }}
          onCancel={() => setRenaming(false)}
        />
      ) : (
        <nav className="flex min-w-0 items-center gap-1 text-sm font-semibold text-fg">
          {parts.map((part, i) =>
            i < parts.length - 1 ? (
              <span key={i} className="flex items-center gap-1">
                <button type="button" className="hover:underline" onClick={() => onOpen(parts.slice(0, i + 1))}>
                  {part}
                </button>
                <span aria-hidden="true">›</span>
              </span>
            ) : (
              <span key={i} className="truncate">
                {part}
              </span>
            ),
          )}
        </nav>
      )}
      {count}
      <div className="ml-auto flex items-center gap-2">
        {!readOnly && !renaming && (
          <button type="button" className={PLAIN_BUTTON} onClick={() => setRenaming(true)}>
            Rename folder
          </button>
        )}
        {actions}
      </div>
    </div>
  );
}
