// Assemblies: the models that make up one printed object, its parts. Each part is its own boolean
// field ("part." + item id), merged field by field like collection members.

import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import { cachedView, fieldValue, idsMarkedTrue, isoTime, membershipChanges, textOf, textOr } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, compareNames } from './recordNames';

export const ASSEMBLY = 'assembly';

const PART = 'part.';
export const MAX_ASSEMBLY_NAME = 80;

export interface Assembly {
  id: string;
  name: string;
  notes: string;
  createdAt: string;
  partIds: ReadonlySet<string>;
}

type AssemblyStore = Pick<LibraryStore, 'records' | 'get' | 'put' | 'setDeleted'>;

export const assemblyView = cachedView(
  (record: StoreRecord): Assembly => ({
    id: record.id,
    name: textOr(fieldValue(record, 'name'), 'Untitled assembly'),
    notes: textOf(fieldValue(record, 'notes')),
    createdAt: textOf(fieldValue(record, 'createdAt')),
    partIds: idsMarkedTrue(record, PART),
  }),
);

/** The live assemblies by name. */
export function assembliesOf(store: Pick<LibraryStore, 'records'>): Assembly[] {
  return store
    .records(ASSEMBLY)
    .map(assemblyView)
    .sort((a, b) => compareNames(a.name, b.name));
}

function current(store: Pick<LibraryStore, 'get'>, assembly: Assembly): Assembly {
  const record = store.get(ASSEMBLY, assembly.id);
  return record ? assemblyView(record) : assembly;
}

/** A new assembly, or an existing one with what changed; an unchanged one is answered as it is. */
export async function saveAssembly(
  store: AssemblyStore,
  existing: Assembly | null,
  nameText: string,
  partIds: readonly string[],
  now: number = Date.now(),
): Promise<Assembly> {
  const name = cleanName(nameText, MAX_ASSEMBLY_NAME, 'utf16');
  if (name === '') throw new Error('An assembly needs a name, such as Phone stand.');
  const before = existing ? current(store, existing) : null;
  const parts = before?.partIds ?? new Set<string>();
  const wanted = new Set(partIds);
  const changes = {
    ...(before?.name === name ? {} : { name }),
    ...membershipChanges(PART, parts, wanted, true),
    ...membershipChanges(PART, parts, [...parts].filter((id) => !wanted.has(id)), false),
  };
  if (!before) return assemblyView(await store.put(ASSEMBLY, newRecordId('asm', now, 3), { ...changes, createdAt: isoTime(now) }));
  if (Object.keys(changes).length === 0) return before;
  return assemblyView(await store.put(ASSEMBLY, before.id, changes));
}

export async function setPartOf(store: AssemblyStore, assembly: Assembly, item: { id: string }, isPart: boolean): Promise<void> {
  const changes = membershipChanges(PART, current(store, assembly).partIds, [item.id], isPart);
  if (Object.keys(changes).length > 0) await store.put(ASSEMBLY, assembly.id, changes);
}

/** Marks the assembly deleted; its parts' models stay as they are. */
export async function deleteAssembly(store: AssemblyStore, assembly: Assembly): Promise<void> {
  await store.setDeleted(ASSEMBLY, assembly.id, true);
}
