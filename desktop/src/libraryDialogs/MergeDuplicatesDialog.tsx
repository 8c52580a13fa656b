// The "Merge Duplicates" dialog: the groups of models that hold the same file (and, once searched,
// the same shape), the entry each keeps and what it gains, and the merge of the ticked groups.

import { useEffect, useEffectEvent, useMemo, useRef, useState } from 'react';

import {
  duplicateGroups,
  entryPlace,
  mergeGains,
  mergeGroups,
  withKeeper,
  type DuplicateGroup,
  type ShapeFinderResult,
  type ShapeSearch,
} from '../library/duplicates';
import { useLibrary, useLibraryData } from '../library/libraryContext';
import { sizeText, type ItemView } from '../records/itemView';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { countText } from '../ui/countText';
import { useEscapeToClose } from '../ui/escapeToClose';
import { failureText } from '../ui/failureText';
import { ACCENT_BUTTON, PLAIN_BUTTON } from '../ui/FolderCard';
import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';

interface MergeDuplicatesDialogProps {
  readOnly: boolean;
  /** Starts the search for the same shapes at once. */
  findShapes?: boolean;
  /** Called with the status text after a merge. */
  onDone: (text: string) => void;
  onClose: () => void;
  /** The same-shape finder; without one only models with the same file are looked for. */
  shapeSearch?: ShapeSearch;
}

const EXPLANATION =
  'More than one entry holds the same file. The entry you keep gets the copies’ tags, star, folders, prints and collections, and the copies go to Recently Deleted. Files in linked folders are never changed.';
const BEFORE_SHAPE_SEARCH =
  'The same model saved again, as another format or with its triangles in another order, has different bytes. Corvantile can compare the shapes themselves.';

function shapeSearchText(searching: string | null, found: ShapeFinderResult | null): string {
  if (searching !== null) return searching;
  if (found === null) return BEFORE_SHAPE_SEARCH;
  if (found.skipped === 0) return 'Looked for the same shape in different files.';
  const left = countText(found.skipped, 'model was', 'models were');
  return `Looked for the same shape in different files; ${left} left out (not on this PC, or not a shape Corvantile reads).`;
}

function mergeButtonText(groups: readonly DuplicateGroup[]): string {
  if (groups.length === 0) return 'Tick a group to merge';
  const copies = groups.reduce((sum, group) => sum + group.extras.length, 0);
  return `Merge ${countText(groups.length, 'Group', 'Groups')} (${countText(copies, 'copy', 'copies')} to Recently Deleted)`;
}

function mergedText(groups: number, copies: number): string {
  return `Merged ${countText(groups, 'group', 'groups')} of duplicates. ${countText(copies, 'copy is', 'copies are')} in Recently Deleted.`;
}

interface GroupProps {
  group: DuplicateGroup;
  isShape: boolean;
  ticked: boolean;
  readOnly: boolean;
  gains: string[];
  linkNames: ReadonlyMap<string, string>;
  onTick: (ticked: boolean) => void;
  onKeep: (item: ItemView) => void;
}

function DuplicateGroupBox({ group, isShape, ticked, readOnly, gains, linkNames, onTick, onKeep }: GroupProps) {
  const { keeper, extras } = group;
  const entries = extras.length + 1;
  const line = isShape
    ? `${entries} entries with the same shape in different files`
    : `${entries} entries · ${sizeText(keeper.byteCount)} · ${keeper.ext.toUpperCase()}`;
  const place = (item: ItemView) => {
    const where = entryPlace(item, linkNames);
    return { where, shown: isShape ? `${item.ext.toUpperCase()}, ${sizeText(item.byteCount)} · ${where}` : where };
  };
  return (
    <section data-testid="duplicate-group" className="space-y-2 rounded-lg border border-line bg-card p-3">
      <label className="flex items-center gap-2 text-sm text-fg">
        <input
          type="checkbox"
          aria-label={`Merge the copies of ${keeper.displayName}`}
          checked={ticked}
          disabled={readOnly}
          onChange={(event) => onTick(event.target.checked)}
        />
        <span>{line}</span>
      </label>
      <ul className="space-y-1">
        {[keeper, ...extras].map((item) => {
          const { where, shown } = place(item);
          const kept = item === keeper;
          return (
            <li key={item.id} className="flex items-center gap-2 text-sm">
              <span className={`w-12 shrink-0 text-xs font-semibold ${kept ? 'text-accent' : 'text-fg-subtle'}`}>{kept ? 'Keeps' : 'Copy'}</span>
              <span className="min-w-0 flex-1">
                <span className="block truncate text-fg">{item.displayName}</span>
                <span className="block truncate text-xs text-fg-subtle">{shown}</span>
              </span>
              {!kept && !readOnly && (
                <button
                  type="button"
                  aria-label={`Keep ${item.displayName} (${where}) and fold the others into it`}
                  onClick={() => onKeep(item)}
                  className={SMALL_BORDERED_BUTTON}
                >
                  Keep this
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {gains.length > 0 && <p className="text-xs text-fg-muted">The kept entry gains {gains.join(', ')}.</p>}
    </section>
  );
}

export function MergeDuplicatesDialog({ readOnly, findShapes = false, onDone, onClose, shapeSearch }: MergeDuplicatesDialogProps) {
  const { libraryStore, readModel, mayRead } = useLibrary();
  const { live, links, journal, collections } = useLibraryData();
  const [shapes, setShapes] = useState<ShapeFinderResult | null>(null);
  const [searching, setSearching] = useState<string | null>(null);
  const [keepers, setKeepers] = useState<ReadonlyMap<string, string>>(new Map());
  const [unticked, setUnticked] = useState<ReadonlySet<string>>(new Set());
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const searchStarted = useRef(false);
  useEscapeToClose(onClose);

  const linkNames = useMemo(() => new Map(links.map((link) => [link.id, link.name])), [links]);
  const found = useMemo(() => {
    const exact = duplicateGroups(live);
    if (!shapeSearch || shapes === null) return exact;
    return shapeSearch.disjointGroups([...shapeSearch.groupSameShapes(live, shapes.fingerprints), ...exact]);
  }, [live, shapeSearch, shapes]);
  const groups = found.map((group) => withKeeper(group, keepers.get(group.sha256) ?? group.keeper.id));
  const ticked = groups.filter((group) => !unticked.has(group.sha256));

  async function searchShapes(finder: ShapeSearch) {
    setSearching('Reading the models…');
    setProblem(null);
    try {
      const progress = (done: number, total: number) => setSearching(`Reading ${Math.min(done + 1, total)} of ${total}…`);
      setShapes(await finder.fingerprintLibrary(live, mayRead, readModel, progress));
    } catch (error) {
      setProblem(failureText(error, 'The shapes could not be compared.'));
    }
    setSearching(null);
  }

  const startSearch = useEffectEvent((finder: ShapeSearch) => void searchShapes(finder));
  useEffect(() => {
    // Started once, when the dialog is asked to find shapes (as it opens).
    if (!findShapes || !shapeSearch || searchStarted.current) return;
    searchStarted.current = true;
    startSearch(shapeSearch);
  }, [findShapes, shapeSearch]);

  async function merge() {
    setBusy(true);
    setProblem(null);
    try {
      const copies = await mergeGroups(libraryStore, ticked);
      onDone(mergedText(ticked.length, copies));
    } catch (error) {
      setProblem(failureText(error, 'The duplicates could not be merged.'));
    }
    setBusy(false);
  }

  const tick = (key: string, isTicked: boolean) =>
    setUnticked((before) => {
      const after = new Set(before);
      if (isTicked) after.delete(key);
      else after.add(key);
      return after;
    });
  const keep = (key: string, item: ItemView) => setKeepers((before) => new Map(before).set(key, item.id));
  return (
    <ModalDialog label="Merge Duplicates" testId="duplicates" onClose={onClose} className="flex max-h-[85vh] w-full max-w-2xl flex-col gap-3 p-5">
      <header className="flex items-center gap-3">
        <h2 className="flex-1 text-lg font-bold text-fg">Merge Duplicates</h2>
        <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1.5 text-fg-muted hover:bg-card-hover hover:text-fg">
          <CloseIcon />
        </button>
      </header>
      <p className="text-sm text-fg-muted">{EXPLANATION}</p>
      {shapeSearch && (
        <div data-testid="shape-search" className="flex items-center gap-3 rounded-lg border border-line bg-bg-alt p-3">
          <p className="flex-1 text-xs text-fg-muted">{shapeSearchText(searching, shapes)}</p>
          <button type="button" disabled={searching !== null} onClick={() => void searchShapes(shapeSearch)} className={SMALL_BORDERED_BUTTON}>
            Find Same Shapes
          </button>
        </div>
      )}
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto">
        {groups.length === 0 && searching === null && (
          <p className="py-6 text-center text-sm text-fg-subtle">
            {shapes !== null ? 'No two models have the same file or the same shape.' : 'Every model in the library has its own bytes.'}
          </p>
        )}
        {groups.map((group) => (
          <DuplicateGroupBox
            key={group.sha256}
            group={group}
            isShape={shapeSearch?.isShapeGroup(group) ?? false}
            ticked={!unticked.has(group.sha256)}
            readOnly={readOnly}
            gains={mergeGains(group, journal, collections)}
            linkNames={linkNames}
            onTick={(isTicked) => tick(group.sha256, isTicked)}
            onKeep={(item) => keep(group.sha256, item)}
          />
        ))}
      </div>
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
      <footer className="flex justify-end gap-2">
        <button type="button" onClick={onClose} className={PLAIN_BUTTON}>
          Cancel
        </button>
        {groups.length > 0 && !readOnly && (
          <button type="button" disabled={ticked.length === 0 || busy} onClick={() => void merge()} className={ACCENT_BUTTON}>
            {mergeButtonText(ticked)}
          </button>
        )}
      </footer>
    </ModalDialog>
  );
}
