// The part of a model's page that lists its prints and files it: folders, collections, assemblies.
// A failed change shows its message in one alert line until the next change.

import { useState, type FormEvent, type ReactNode } from 'react';

import { LogPrintDialog } from '../journal/LogPrintDialog';
import { useLibrary, useLibraryData } from '../library/libraryContext';
import { LOG_PRINT_TEXT } from '../platform/edition';
import { platform } from '../platform/platform';
import { removeJournalEntry, restoreJournalEntry, type JournalEntry, type SpoolUse } from '../printRecords/journal';
import { bookSpoolmanUse, syncSpoolmanRebook, syncSpoolmanReturn } from '../printers/spoolman';
import { setPartOf } from '../records/assemblies';
import { setInCollection } from '../records/collections';
import { addToFolder, allFolderPaths, folderParts, folderPathsOf, removeFromFolder } from '../records/folders';
import { dateTimeText, relativeTime } from '../records/formatting';
import type { ItemView } from '../records/itemView';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { PANEL_HEADING } from '../ui/headingClasses';
import { useOneAtATime, type RunChange } from '../ui/oneAtATime';
import { folderPathText, printFactsLine, printsSummaryText, removedPrintText } from './modelPageTexts';

const CHANGE_FAILED = 'The change could not be saved.';
const MAX_FOLDER = 400;

const FIELD = 'min-w-0 flex-1 rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg placeholder:text-fg-subtle';
const SMALL_BUTTON = 'rounded-md px-2 py-0.5 text-xs text-fg-muted hover:bg-card-hover hover:text-fg disabled:opacity-40';

function Section({ testId, title, children }: { testId: string; title: string; children: ReactNode }) {
  return (
    <section data-testid={testId}>
      <h3 className={PANEL_HEADING}>{title}</h3>
      {children}
    </section>
  );
}

function Empty({ children }: { children: ReactNode }) {
  return <p className="text-sm text-fg-subtle">{children}</p>;
}

interface Membership {
  key: string;
  /** Drawn before the text, such as a collection's dot. */
  mark?: ReactNode;
  text: string;
  title?: string;
  removeLabel: string;
  onRemove: () => void;
}

/** What the model is in (a folder, a collection, an assembly), each with "Remove" unless read-only. */
function Memberships({ entries, readOnly, busy }: { entries: Membership[]; readOnly: boolean; busy: boolean }) {
  return (
    <ul className="space-y-1">
      {entries.map((entry) => (
        <li key={entry.key} className="flex items-center gap-2 text-sm text-fg">
          {entry.mark}
          <span className="min-w-0 flex-1 truncate" title={entry.title}>
            {entry.text}
          </span>
          {!readOnly && (
            <button type="button" aria-label={entry.removeLabel} disabled={busy} onClick={entry.onRemove} className={SMALL_BUTTON}>
              Remove
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

function PrintEntry({ entry, readOnly, busy, onRemove }: { entry: JournalEntry; readOnly: boolean; busy: boolean; onRemove: () => void }) {
  const facts = printFactsLine(entry);
  return (
    <li data-testid="print-entry" className="rounded-lg border border-line bg-card px-3 py-2 text-sm">
      <div className="flex flex-wrap items-center gap-2">
        <span className={entry.success ? 'text-good' : 'text-bad'}>{entry.success ? '✓ Success' : '✗ Failed'}</span>
        {entry.rating > 0 && (
          <span role="img" aria-label={`${entry.rating} of 5 stars`} className="text-warn">
            {'★'.repeat(entry.rating)}
          </span>
        )}
        <span className="text-xs text-fg-subtle" title={dateTimeText(entry.timestamp)}>
          {relativeTime(entry.timestamp)}
        </span>
        <span className="flex-1" />
        {!readOnly && (
          <button type="button" disabled={busy} onClick={onRemove} className={SMALL_BUTTON}>
            Remove this print
          </button>
        )}
      </div>
      {facts !== '' && <p className="mt-1 text-xs text-fg-muted">{facts}</p>}
      {entry.note !== '' && <p className="mt-1 whitespace-pre-wrap text-xs text-fg select-text">{entry.note}</p>}
    </li>
  );
}

interface Removed {
  entry: JournalEntry;
  givenBack: SpoolUse[];
}

function Prints({ item, readOnly, busy, run }: { item: ItemView; readOnly: boolean; busy: boolean; run: RunChange }) {
  const { libraryStore } = useLibrary();
  const data = useLibraryData();
  const prints = data.prints.get(item.id) ?? [];
  const [removed, setRemoved] = useState<Removed | null>(null);
  const transport = platform.printing.transport;
  const [logging, setLogging] = useState(false);
  const [logged, setLogged] = useState<string | null>(null);
  const remove = (entry: JournalEntry) =>
    void run(async () => {
      const givenBack = await removeJournalEntry(libraryStore, entry);
      setRemoved({ entry, givenBack });
      syncSpoolmanReturn(libraryStore, transport, data.spoolman, entry.id, givenBack);
    });
  const undo = (notice: Removed) =>
    void run(async () => {
      const booked = await restoreJournalEntry(libraryStore, notice.entry, notice.givenBack);
      setRemoved(null);
      syncSpoolmanRebook(libraryStore, transport, data.spoolman, notice.entry.id, booked);
    });
  return (
    <Section testId="prints" title="Prints">
      <p className="text-sm text-fg">{printsSummaryText(prints)}</p>
      {!readOnly && (
        <button type="button" onClick={() => setLogging(true)} className={`mt-2 ${BORDERED_BUTTON}`}>
          {LOG_PRINT_TEXT.open}
        </button>
      )}
      {logged !== null && (
        <p data-testid="logged" role="status" className="mt-2 text-sm text-fg-muted">
          {logged}
        </p>
      )}
      {logging && (
        <LogPrintDialog
          item={item}
          onClose={() => setLogging(false)}
          onLogged={(message, entry) => {
            bookSpoolmanUse(libraryStore, transport, data.spoolman, entry.id, entry.spoolUse);
            setLogged(message);
          }}
        />
      )}
      {removed !== null && (
        <p role="status" className="mt-2 flex flex-wrap items-center gap-2 text-sm text-fg-muted">
          {removedPrintText(removed.entry, removed.givenBack)}
          <button type="button" disabled={busy} onClick={() => undo(removed)} className={SMALL_BUTTON}>
            Undo
          </button>
        </p>
      )}
      {prints.length > 0 && (
        <ul className="mt-2 space-y-2">
          {prints.map((entry) => (
            <PrintEntry key={entry.id} entry={entry} readOnly={readOnly} busy={busy} onRemove={() => remove(entry)} />
          ))}
        </ul>
      )}
    </Section>
  );
}

function Folders({ item, readOnly, busy, run }: { item: ItemView; readOnly: boolean; busy: boolean; run: RunChange }) {
  const { libraryStore } = useLibrary();
  const { live } = useLibraryData();
  const [typed, setTyped] = useState('');
  const paths = folderPathsOf(item);
  const add = async (event: FormEvent) => {
    event.preventDefault();
    if (await run(() => addToFolder(libraryStore, [item], typed))) setTyped('');
  };
  return (
    <Section testId="detail-folders" title="Folders">
      {paths.length === 0 ? (
        <Empty>In no folder.</Empty>
      ) : (
        <Memberships
          readOnly={readOnly}
          busy={busy}
          entries={paths.map((path) => ({
            key: path,
            text: folderPathText(path),
            title: path,
            removeLabel: `Remove from the folder ${path}`,
            onRemove: () => void run(() => removeFromFolder(libraryStore, [item], folderParts(path))),
          }))}
        />
      )}
      {!readOnly && (
        <form onSubmit={(event) => void add(event)} className="mt-2 flex gap-2">
          <input
            aria-label="Folder to add this model to"
            placeholder="Folder, such as Gifts/2026"
            maxLength={MAX_FOLDER}
            list="detail-folder-paths"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            className={FIELD}
          />
          <datalist id="detail-folder-paths">
            {allFolderPaths(live).map((path) => (
              <option key={path} value={path} />
            ))}
          </datalist>
          <button type="submit" disabled={busy || typed.trim() === ''} className={BORDERED_BUTTON}>
            Add
          </button>
        </form>
      )}
    </Section>
  );
}

interface Group {
  id: string;
  name: string;
}

/** A list that adds the model to one of the groups; it shows its prompt again after each choice. */
function AddToGroup({ label, prompt, groups, busy, onAdd }: { label: string; prompt: string; groups: Group[]; busy: boolean; onAdd: (id: string) => void }) {
  if (groups.length === 0) return null;
  return (
    <select
      aria-label={label}
      value=""
      disabled={busy}
      onChange={(event) => event.target.value !== '' && onAdd(event.target.value)}
      className="mt-2 w-full rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg"
    >
      <option value="">{prompt}</option>
      {groups.map((group) => (
        <option key={group.id} value={group.id}>
          {group.name}
        </option>
      ))}
    </select>
  );
}

function Collections({ item, readOnly, busy, run }: { item: ItemView; readOnly: boolean; busy: boolean; run: RunChange }) {
  const { libraryStore } = useLibrary();
  const { collections } = useLibraryData();
  const holding = collections.filter((collection) => collection.itemIds.has(item.id));
  const others = collections.filter((collection) => !collection.itemIds.has(item.id));
  const put = (id: string, isIn: boolean) => {
    const collection = collections.find((candidate) => candidate.id === id);
    if (collection) void run(() => setInCollection(libraryStore, collection, [item], isIn));
  };
  return (
    <Section testId="detail-collections" title="Collections">
      {collections.length === 0 && <Empty>No collections yet. Make one in the sidebar.</Empty>}
      {collections.length > 0 && holding.length === 0 && <Empty>In no collection.</Empty>}
      {holding.length > 0 && (
        <Memberships
          readOnly={readOnly}
          busy={busy}
          entries={holding.map((collection) => ({
            key: collection.id,
            mark: <span data-testid="collection-dot" aria-hidden="true" className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ background: collection.colorHex }} />,
            text: collection.name,
            removeLabel: `Remove from the collection ${collection.name}`,
            onRemove: () => put(collection.id, false),
          }))}
        />
      )}
      {!readOnly && (
        <AddToGroup label="Add this model to a collection" prompt="Add to a collection…" groups={others} busy={busy} onAdd={(id) => put(id, true)} />
      )}
    </Section>
  );
}

function Assemblies({ item, readOnly, busy, run }: { item: ItemView; readOnly: boolean; busy: boolean; run: RunChange }) {
  const { libraryStore } = useLibrary();
  const { assemblies } = useLibraryData();
  if (assemblies.length === 0) return null;
  const partOf = assemblies.filter((assembly) => assembly.partIds.has(item.id));
  const others = assemblies.filter((assembly) => !assembly.partIds.has(item.id));
  const put = (id: string, isPart: boolean) => {
    const assembly = assemblies.find((candidate) => candidate.id === id);
    if (assembly) void run(() => setPartOf(libraryStore, assembly, item, isPart));
  };
  return (
    <Section testId="detail-assemblies" title="Assemblies">
      {partOf.length === 0 ? (
        <Empty>A part of no assembly.</Empty>
      ) : (
        <Memberships
          readOnly={readOnly}
          busy={busy}
          entries={partOf.map((assembly) => ({
            key: assembly.id,
            mark: (
              <span aria-hidden="true" className="text-assembly">
                ⬡
              </span>
            ),
            text: assembly.name,
            removeLabel: `Take this model out of the assembly ${assembly.name}`,
            onRemove: () => put(assembly.id, false),
          }))}
        />
      )}
      {!readOnly && (
        <AddToGroup label="Make this model a part of an assembly" prompt="Add to an assembly…" groups={others} busy={busy} onAdd={(id) => put(id, true)} />
      )}
    </Section>
  );
}

export function PrintsAndFiling({ item, readOnly }: { item: ItemView; readOnly: boolean }) {
  const { busy, problem, run } = useOneAtATime(CHANGE_FAILED);
  const parts = { item, readOnly, busy, run };
  return (
    <div className="space-y-5">
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
      <Prints {...parts} />
      <Folders {...parts} />
      <Collections {...parts} />
      <Assemblies {...parts} />
    </div>
  );
}
