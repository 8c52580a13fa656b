// A folder among the models of a listing: its name, how many models it holds and their size.

import type { FolderTileData } from '../records/folders';
import { sizeText } from '../records/itemView';
import { FolderIcon } from '../ui/icons';
import { modelsText } from './libraryMessages';

export function FolderTile({ folder, onOpen }: { folder: FolderTileData; onOpen: () => void }) {
  const models = modelsText(folder.itemCount);
  return (
    <button
      type="button"
      data-testid="folder-card"
      title={folder.name}
      onClick={onOpen}
      className="flex items-center gap-3 rounded-xl border border-line bg-card p-3 text-left hover:bg-card-hover"
    >
      <span className="text-accent">
        <FolderIcon size={24} />
      </span>
      <span className="min-w-0">
        <span className="block truncate text-sm font-semibold text-fg">{folder.name}</span>
        <span className="block text-xs text-fg-subtle">{`${models} · ${sizeText(folder.byteCount)}`}</span>
      </span>
    </button>
  );
}
