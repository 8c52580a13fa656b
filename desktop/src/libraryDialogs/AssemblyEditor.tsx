// The assembly editor: a name, and the models that are its parts, ticked in a list found by name.

import { useState } from 'react';

import { saveAssembly, type Assembly } from '../records/assemblies';
import type { ItemView } from '../records/itemView';
import type { LibraryStore } from '../store/store';
import { countText } from '../ui/countText';
import { EditorSheet, FIELD, NameBox } from '../ui/Sheet';

interface AssemblyEditorProps {
  store: Pick<LibraryStore, 'records' | 'get' | 'put' | 'setDeleted'>;
  existing: Assembly | null;
  /** The library's models that are not deleted. */
  items: readonly ItemView[];
  onSaved: (assembly: Assembly) => void;
  onClose: () => void;
}

export function AssemblyEditor({ store, existing, items, onSaved, onClose }: AssemblyEditorProps) {
  const [name, setName] = useState(existing?.name ?? '');
  const [find, setFind] = useState('');
  const [ticked, setTicked] = useState<ReadonlySet<string>>(() => new Set(existing?.partIds ?? []));
  const words = find.trim().toLowerCase();
  const shown = words === '' ? items : items.filter((item) => item.displayName.toLowerCase().includes(words));
  const count = items.filter((item) => ticked.has(item.id)).length;

  const toggle = (id: string) =>
    setTicked((before) => {
      const after = new Set(before);
      if (!after.delete(id)) after.add(id);
      return after;
    });

  return (
    <EditorSheet
      testId="assembly-sheet"
      label={existing ? 'Edit assembly' : 'New assembly'}
      title={existing ? 'Edit Assembly' : 'New Assembly'}
      submitLabel={existing ? 'Save Assembly' : 'Create Assembly'}
      submitDisabled={name.trim() === ''}
      onSubmit={async () => onSaved(await saveAssembly(store, existing, name, [...ticked]))}
      failureFallback="The assembly could not be saved."
      onClose={onClose}
    >
      <NameBox value={name} placeholder="A name, such as Phone stand" onChange={setName} />
      <div className="flex items-end gap-3">
        <label className="flex flex-1 flex-col gap-1 text-sm text-fg-muted">
          Find a part
          <input value={find} placeholder="Find a part by name" onChange={(event) => setFind(event.target.value)} className={FIELD} />
        </label>
        <span data-testid="assembly-count" className="pb-2 text-sm text-fg-subtle">
          {countText(count, 'part', 'parts')}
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
    </EditorSheet>
  );
}
