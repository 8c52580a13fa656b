// The assembly editor: a name, and the models that are its parts, ticked in a list found by name.

import { useState } from 'react';

import { failureText } from '../frame/failureText';
import type { LibraryStore } from '../store/store';
import { saveAssembly, type Assembly } from './assemblies';
import { ACCENT_BUTTON, PLAIN_BUTTON } from './FolderCard';
import type { ItemView } from './itemView';
import { FIELD, Sheet } from './Sheet';

interface AssemblyEditorProps {
  store: Pick<LibraryStore, 'records' | 'get' | 'put' | 'setDeleted'>;
  existing: Assembly | null;
  /** The library's models that are not deleted. */
  items: readonly ItemView[];
  onSaved: (assembly: Assembly) => void;
  onClose: () => void;
}

const MAX_NAME = 80;

export function AssemblyEditor({ store, existing, items, onSaved, onClose }: AssemblyEditorProps) {
  const [name, setName] = useState(existing?.name ?? '');
  const [find, setFind] = useState('');
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(existing?.partIds ?? []));
  const [problem, setProblem] = useState<string | null>(null);
  const words = find.trim().toLowerCase();
  const shown = words === '' ? items : items.filter((item) => item.displayName.toLowerCase().includes(words));
  const count = items.filter((item) => ticked.has(item.id)).length;

  const toggle = (id: string) =>
    setTicked((before) => {
      const after = new Set(before);
      if (!after.delete(id)) after.add(id);
      return after;
    });

  async function save() {
    try {
      onSaved(await saveAssembly(store, existing, name, [...ticked]));
    } catch (error) {
      setProblem(failureText(error, 'The assembly could not be saved.'));
    }
  }

  return (
    <Sheet
      testId="assembly-sheet"
      label={existing ? 'Edit assembly' : 'New assembly'}
      title={existing ? 'Edit Assembly' : 'New Assembly'}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        <label className="flex flex-col gap-1 text-sm text-fg-muted">
          Name
          <input
            autoFocus
            value={name}
            maxLength={MAX_NAME}
            placeholder="A name, such as Phone stand"
            onChange={(event) => setName(event.target.value)}
            className={FIELD}
          />
        </label>
        <div className="flex items-end gap-3">
          <label className="flex flex-1 flex-col gap-1 text-sm text-fg-muted">
            Find a part
            <input value={find} placeholder="Find a part by name" onChange={(event) => setFind(event.target.value)} className={FIELD} />
          </label>
          <span data-testid="assembly-count" className="pb-2 text-sm text-fg-subtle">
            {count === 1 ? '1 part' : `${count} parts`}
          </span>
        </div>
        <ul className="max-h-[360px] overflow-y-auto rounded-lg border border-line">
          {shown.length === 0 ? (
            <li className="px-3 py-2 text-sm text-fg-subtle">No model has that in its name.</li>
          ) : (
            shown.map((item) => (
              <li key={item.id} className={ticked.has(item.id) ? 'bg-accent/15' : undefined}>
                <label className="flex items-center gap-3 px-3 py-2 text-sm text-fg">
                  <input type="checkbox" aria-label={item.displayName} checked={ticked.has(item.id)} onChange={() => toggle(item.id)} />
                  <span className="min-w-0 flex-1 truncate">{item.displayName}</span>
                  <span className="text-xs text-fg-subtle">{item.category}</span>
                </label>
              </li>
            ))
          )}
        </ul>
        {problem !== null && (
          <p role="alert" className="text-sm text-bad">
            {problem}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" className={PLAIN_BUTTON} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className={ACCENT_BUTTON} disabled={name.trim() === ''}>
            {existing ? 'Save Assembly' : 'Create Assembly'}
          </button>
        </div>
      </form>
    </Sheet>
  );
}
