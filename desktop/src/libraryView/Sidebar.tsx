// The left column of the library view: the brand mark, the sections of the library (categories,
// folders, collections, smart collections, assemblies), the most used tags, the recently viewed
// models, the printing sheets, the library's figures and its duplicates. It keeps nothing but its
// new-collection form; every choice goes back to the library view.

import { useMemo, useState, type ReactNode } from 'react';

import type { Assembly } from '../records/assemblies';
import { categoryColors, modelCategories } from '../records/categories';
import type { Collection } from '../records/collections';
import { folderListing } from '../records/folders';
import { sizeText, type ItemView } from '../records/itemView';
import type { SmartCollection } from '../records/smartCollections';
import { BrandMark } from '../ui/BrandMark';
import { failureText } from '../ui/failureText';
import { assemblySection, collectionSection, folderOfSection, folderSection, smartSection } from './sectionIds';
import { libraryCounts, liveMemberCount, type TagCount } from './sidebarCounts';

export interface SidebarProps {
  live: readonly ItemView[];
  deleted: readonly ItemView[];
  /** In the library's order (by name). */
  collections: readonly Collection[];
  /** Each smart collection with the number of live models it matches. */
  smart: readonly { collection: SmartCollection; count: number }[];
  assemblies: readonly Assembly[];
  /** The recently viewed live models, most recent first. */
  recent: readonly ItemView[];
  section: string;
  /** The tags of the tag filter. */
  tags: readonly string[];
  readOnly: boolean;
  statsOpen: boolean;
  filament: { count: number; remainingKg: number };
  presetCount: number;
  printerCount: number;
  /** Groups of live models that hold the same file. */
  duplicateCount: number;
  onSection: (section: string) => void;
  onToggleTag: (tag: string) => void;
  onOpen: (item: ItemView) => void;
  /** Makes the collection and shows it; a failure's message shows in the form. */
  onNewCollection: (name: string) => Promise<void>;
  onNewSmart: () => void;
  onNewAssembly: () => void;
  onOpenDuplicates: () => void;
  /** The Printing rows, each drawn only when its sheet is given. */
  onOpenPrinters?: () => void;
  onOpenStats?: () => void;
  onOpenSpools?: () => void;
  onOpenPresets?: () => void;
}

const HEADING = 'px-2.5 pb-1 pt-4 text-[10px] font-semibold uppercase tracking-widest text-fg-subtle';
const LINK = 'text-xs font-semibold text-accent hover:underline';

function Heading({ children }: { children: string }) {
  return <h2 className={HEADING}>{children}</h2>;
}

interface RowProps {
  label: string;
  /** A dot of this colour, "▸" for a folder, or an empty space. */
  mark?: { dot: string } | 'folder' | null;
  count?: string | number | null;
  current?: boolean;
  title?: string;
  testId?: string;
  onClick: () => void;
}

function Row({ label, mark = null, count = null, current = false, title, testId, onClick }: RowProps) {
  return (
    <button
      type="button"
      data-testid={testId}
      title={title}
      aria-current={current ? 'page' : undefined}
      onClick={onClick}
      className={`flex w-full items-center gap-2 rounded-md px-2.5 py-1.5 text-sm ${current ? 'bg-card-hover text-fg' : 'text-fg-muted hover:bg-card hover:text-fg'}`}
    >
      {mark === 'folder' ? (
        <span aria-hidden="true" className="w-2 shrink-0 text-[10px] leading-none">
          ▸
        </span>
      ) : (
        <span className="h-2 w-2 shrink-0 rounded-full" style={mark ? { backgroundColor: mark.dot } : undefined} />
      )}
      <span title={title === undefined ? label : undefined} className="min-w-0 flex-1 truncate text-left">
        {label}
      </span>
      {count !== null && <span className="text-xs tabular-nums text-fg-subtle">{count}</span>}
    </button>
  );
}

function NewCollectionForm({ onNewCollection, onDone }: { onNewCollection: (name: string) => Promise<void>; onDone: () => void }) {
  const [name, setName] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  async function submit() {
    setBusy(true);
    try {
      await onNewCollection(name);
      onDone();
    } catch (error) {
      setProblem(failureText(error, 'The collection could not be made.'));
    } finally {
      setBusy(false);
    }
  }
  return (
    <form
      className="space-y-1.5 px-2.5 py-1.5"
      onSubmit={(event) => {
        event.preventDefault();
        if (!busy) void submit();
      }}
    >
      <input
        autoFocus
        value={name}
        maxLength={80}
        placeholder="Collection name, such as Gifts"
        aria-label="Name for the new collection"
        onChange={(event) => setName(event.target.value)}
        className="w-full rounded-md border border-line-bright bg-input px-2 py-1 text-sm text-fg placeholder:text-fg-subtle"
      />
      {problem !== null && (
        <p role="alert" className="text-xs text-bad">
          {problem}
        </p>
      )}
      <div className="flex gap-2">
        <button type="submit" disabled={busy || name.trim() === ''} className="rounded-md bg-accent px-2.5 py-1 text-xs font-semibold text-on-accent hover:bg-accent-pressed disabled:opacity-40">
          Add
        </button>
        <button type="button" onClick={onDone} className="rounded-md px-2.5 py-1 text-xs text-fg-muted hover:bg-card hover:text-fg">
          Cancel
        </button>
      </div>
    </form>
  );
}

function Group({ testId, children }: { testId?: string; children: ReactNode }) {
  return <div data-testid={testId}>{children}</div>;
}

function TagChips({ chips, tags, onToggleTag }: { chips: readonly TagCount[] } & Pick<SidebarProps, 'tags' | 'onToggleTag'>) {
  if (chips.length === 0) return null;
  return (
    <>
      <Heading>Tags</Heading>
      <div className="flex flex-wrap gap-1.5 px-2.5">
        {chips.map(({ tag, count }) => {
          const pressed = tags.includes(tag);
          return (
            <button
              key={tag}
              type="button"
              aria-pressed={pressed}
              onClick={() => onToggleTag(tag)}
              className={`rounded-full border px-2 py-0.5 text-xs ${pressed ? 'border-accent bg-accent/15 text-fg' : 'border-line-bright text-fg-muted hover:text-fg'}`}
            >
              {pressed && <span aria-hidden="true">✓ </span>}#{tag} <span className="text-fg-subtle">{count}</span>
            </button>
          );
        })}
      </div>
    </>
  );
}

function PrintingRows(props: SidebarProps) {
  const { statsOpen, filament, presetCount, printerCount, onOpenPrinters, onOpenStats, onOpenSpools, onOpenPresets } = props;
  if (!onOpenPrinters && !onOpenStats && !onOpenSpools && !onOpenPresets) return null;
  return (
    <>
      <Heading>Printing</Heading>
      {onOpenPrinters && (
        <Row
          label="Printers"
          testId="open-printers"
          title="Your printers' status, and pause, resume or cancel a print"
          count={printerCount === 0 ? 'Add' : printerCount}
          onClick={onOpenPrinters}
        />
      )}
      {onOpenStats && (
        <Row label="Stats & Journal" testId="open-stats" title="Charts of your library and prints, and the journal of every print" current={statsOpen} onClick={onOpenStats} />
      )}
      {onOpenSpools && <Row label="Filament" testId="open-spools" count={filament.count === 0 ? 'Add' : `${filament.remainingKg.toFixed(1)} kg`} onClick={onOpenSpools} />}
      {onOpenPresets && <Row label="Print presets" testId="open-presets" count={presetCount === 0 ? null : presetCount} onClick={onOpenPresets} />}
    </>
  );
}

export function Sidebar(props: SidebarProps) {
  const { live, deleted, collections, smart, assemblies, recent, section, readOnly, statsOpen, duplicateCount, onSection } = props;
  const [formOpen, setFormOpen] = useState(false);
  // Only the collections' and assemblies' counts read it.
  const hasMembers = collections.length > 0 || assemblies.length > 0;
  const liveIds = useMemo(() => (hasMembers ? new Set(live.map((item) => item.id)) : new Set<string>()), [hasMembers, live]);
  const folders = useMemo(() => folderListing(live, []).folders, [live]);
  const { categories, starred, totalBytes, tags: chips } = useMemo(() => libraryCounts(live), [live]);
  const shownFolder = folderOfSection(section)?.[0];
  const sectionRow = (id: string, label: string, count: number, mark: RowProps['mark'] = null) => (
    <Row key={id} label={label} mark={mark} count={count} current={!statsOpen && section === id} onClick={() => onSection(id)} />
  );

  return (
    <nav aria-label="Library" className="flex w-56 shrink-0 flex-col border-r border-line bg-sidebar">
      <BrandMark />
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
        <Heading>Categories</Heading>
        {sectionRow('all', 'All Files', live.length)}
        {modelCategories.map((category) => sectionRow(category, category, categories.get(category) ?? 0, { dot: categoryColors[category] }))}
        {sectionRow('starred', 'Starred', starred)}
        {sectionRow('deleted', 'Recently Deleted', deleted.length)}

        {folders.length > 0 && (
          <Group testId="sidebar-folders">
            <Heading>Folders</Heading>
            {folders.map((folder) => (
              <Row
                key={folder.name}
                label={folder.name}
                mark="folder"
                count={folder.itemCount}
                current={shownFolder === folder.name}
                onClick={() => onSection(folderSection([folder.name]))}
              />
            ))}
          </Group>
        )}

        <Group testId="sidebar-collections">
          <Heading>Collections</Heading>
          {collections.map((collection) =>
            sectionRow(collectionSection(collection.id), collection.name, liveMemberCount(collection.itemIds, liveIds), { dot: collection.colorHex }),
          )}
          {smart.map(({ collection, count }) => sectionRow(smartSection(collection.id), `✦ ${collection.name}`, count, { dot: collection.colorHex }))}
          {!readOnly &&
            (formOpen ? (
              <NewCollectionForm onNewCollection={props.onNewCollection} onDone={() => setFormOpen(false)} />
            ) : (
              <div className="flex flex-wrap gap-x-3 gap-y-1 px-2.5 py-1.5">
                <button type="button" className={`${LINK} whitespace-nowrap`} onClick={() => setFormOpen(true)}>
                  + New collection
                </button>
                <button type="button" className={`${LINK} whitespace-nowrap`} title="A collection that fills itself from rules, such as all PETG parts over 10 MB" onClick={props.onNewSmart}>
                  + Smart
                </button>
              </div>
            ))}
        </Group>

        <Group testId="sidebar-assemblies">
          <Heading>Assemblies</Heading>
          {assemblies.map((assembly) => sectionRow(assemblySection(assembly.id), `⬡ ${assembly.name}`, liveMemberCount(assembly.partIds, liveIds)))}
          {!readOnly && (
            <div className="px-2.5 py-1.5">
              <button type="button" className={LINK} title="Parts printed separately that make one thing, such as a phone stand" onClick={props.onNewAssembly}>
                + New assembly
              </button>
            </div>
          )}
        </Group>

        <TagChips chips={chips} tags={props.tags} onToggleTag={props.onToggleTag} />

        {recent.length > 0 && (
          <Group testId="sidebar-recent">
            <Heading>Recently Viewed</Heading>
            {recent.map((item) => (
              <button
                key={item.id}
                type="button"
                title={item.displayName}
                onClick={() => props.onOpen(item)}
                className="block w-full truncate rounded-md px-2.5 py-1 text-left text-xs text-fg-muted hover:bg-card hover:text-fg"
              >
                {item.displayName}
              </button>
            ))}
          </Group>
        )}

        <PrintingRows {...props} />

        <Heading>Library Stats</Heading>
        <dl className="space-y-1 px-2.5 text-xs text-fg-muted">
          {[
            ['Total files', String(live.length)],
            ['Total size', sizeText(totalBytes)],
            ['Starred', String(starred)],
          ].map(([term, value]) => (
            <div key={term} className="flex justify-between gap-2">
              <dt>{term}</dt>
              <dd className="tabular-nums text-fg">{value}</dd>
            </div>
          ))}
        </dl>
        {duplicateCount > 0 && (
          <button
            type="button"
            data-testid="open-duplicates"
            onClick={props.onOpenDuplicates}
            className="mt-2 flex w-full items-center justify-between rounded-md px-2.5 py-1 text-xs text-warn hover:bg-card"
          >
            <span>Duplicates to merge</span>
            <span className="tabular-nums">{duplicateCount}</span>
          </button>
        )}
      </div>
    </nav>
  );
}
