// A model's own page: a dialog over the library with its 3D view (or a G-code file's tool paths),
// its details (editable), a sliced file's print facts, plates and layers, the repair of its mesh and
// the undo of a changed file, its print settings, its size and filament estimate, what it is filed
// under and what was printed from it, its slicing tools and sliced file, and the actions that delete,
// restore or purge it.

import { useEffect, useRef, useState, type FormEvent } from 'react';

import { CategoryDot } from '../cards/cardParts';
import type { OtherCopy } from '../library/duplicates';
import { useLibrary, useLibraryData } from '../library/libraryContext';
import { CLOUD_FILE_NOTE } from '../platform/edition';
import { SendToPrinter } from '../printers/SendToPrinter';
import { ModelPrintSettings } from '../printing/ModelPrintSettings';
import { ModelToolsSection } from '../printing/ModelToolsSection';
import { ProjectPlatesView } from '../printing/ProjectPlatesView';
import { SizeAndFilamentEstimate } from '../printing/SizeAndFilamentEstimate';
import { SlicerFiguresView } from '../printing/SlicerFiguresView';
import { logActivity } from '../records/activity';
import { modelCategories, type ModelCategory } from '../records/categories';
import { dateTimeText, dimensionsText, numberText, volumeText } from '../records/formatting';
import { editItem, MAX_DISPLAY_NAME, MAX_MATERIAL, setStarred, STAR_FAILED } from '../records/items';
import { isGcodeModel, isSlicedProject, ITEM, meshHealth, sizeText, type ItemView } from '../records/itemView';
import { RESTORE_FAILED, restoreItem } from '../records/recentlyDeleted';
import { BORDERED_BUTTON, FILLED_BUTTON } from '../ui/buttonClasses';
import { failureText } from '../ui/failureText';
import { PANEL_HEADING } from '../ui/headingClasses';
import { useFocusReturn } from '../ui/focusTrap';
import { ChevronLeftIcon, ChevronRightIcon, CloseIcon, StarIcon } from '../ui/icons';
import { InfoRow } from '../ui/InfoRow';
import { ModalDialog } from '../ui/ModalDialog';
import { isStepKind } from '../viewer/stepReader';
import { ToolpathPreview } from '../viewer/ToolpathPreview';
import type { TransformOptions } from '../viewer/transform';
import { DiscoverSection } from './DiscoverSection';
import { canUndoReplace, replaceBlockReason, undoReplace } from './fileReplacement';
import { formatText, sameFileHeading } from './modelPageTexts';
import { ModelToolpath, ModelViewArea, type ModelViewAreaProps, TagChips } from './ModelPageView';
import { PrintsAndFiling } from './PrintsAndFiling';
import { RepairMeshDialog } from './RepairMeshDialog';

export interface ModelPageProps {
  item: ItemView;
  /** The model is in Recently Deleted. */
  deleted: boolean;
  onClose: () => void;
  onPurge?: () => void;
  /** Each action is absent at that end of the list the page was opened from. */
  onStep?: { previous?: () => void; next?: () => void };
  onOpenModel?: (id: string) => void;
  /** The other models that show the same file (`otherCopies`). */
  sameFile: readonly OtherCopy[];
  onMergeDuplicates?: () => void;
  /**
   * The host's status line, for a delete, restore or star that fails after the page has closed;
   * null as such an action starts, which ends the text of the action before.
   */
  onStatus: (text: string | null) => void;
}

const SAVE_FAILED = 'The details could not be saved.';
const UNDO_FAILED = 'The earlier file could not be put back.';

const ICON_BASE = 'rounded-lg p-1.5 hover:bg-card-hover disabled:opacity-30';
const ICON_BUTTON = `${ICON_BASE} text-fg-muted hover:text-fg`;
const SMALL_BUTTON = 'rounded-md border border-line-bright px-2 py-0.5 text-xs text-fg hover:bg-card-hover disabled:opacity-40';
const DANGER_BUTTON = 'rounded-lg border border-bad/60 px-3 py-1.5 text-sm text-bad hover:bg-bad/10';
const FIELD = 'rounded-lg border border-line-bright bg-input px-2 py-1.5 text-sm text-fg placeholder:text-fg-subtle';

const HEALTH = {
  good: { label: 'Clean', tone: 'text-good' },
  warning: { label: 'Warnings', tone: 'text-warn' },
  error: { label: 'Problems', tone: 'text-bad' },
} as const;

interface EditFields {
  name: string;
  category: ModelCategory;
  tags: string;
  material: string;
}

const fieldsOf = (item: ItemView): EditFields => ({
  name: item.displayName,
  category: item.category,
  tags: item.tags.join(', '),
  material: item.material ?? '',
});

/** Keys typed into these never step to another model. */
function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target.isContentEditable) return true;
  return target instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit', 'reset', 'range'].includes(target.type);
}

function MainArea(props: ModelViewAreaProps) {
  if (!isGcodeModel(props.item)) return <ModelViewArea {...props} />;
  return <ModelToolpath item={props.item} deleted={props.deleted} readOnly={props.readOnly} large />;
}

/** The figures the slicer wrote into a G-code file or a sliced project. */
function PrintFacts({ item }: { item: ItemView }) {
  const { readModel } = useLibrary();
  return (
    <section>
      <h3 className={PANEL_HEADING}>Print facts</h3>
      <SlicerFiguresView fileKey={`${item.sha256}.${item.ext}`} load={() => readModel(item)} project={isSlicedProject(item)} />
    </section>
  );
}

/** `onRepair`: given when the file may be changed. */
function MeshHealthRow({ item, onRepair }: { item: ItemView; onRepair?: () => void }) {
  const health = meshHealth(item.measurements);
  if (!health || isStepKind(item.ext)) return null;
  const { label, tone } = HEALTH[health.health];
  return (
    <div data-testid="mesh-health" className="flex gap-3 py-1 text-sm">
      <span className="w-24 shrink-0 text-fg-subtle">Mesh health</span>
      <span className="min-w-0 flex-1">
        {onRepair && health.health !== 'good' && (
          <button type="button" title="Remove broken triangles and join corners that sit in the same place" onClick={onRepair} className={`mr-2 ${SMALL_BUTTON}`}>
            Repair…
          </button>
        )}
        <span className={`font-semibold ${tone}`}>{label}</span>
        {health.issues.length > 0 && <span className="block text-xs text-fg-muted">{health.issues.join(' · ')}</span>}
      </span>
    </div>
  );
}

/** What changed the file and when, with the undo while the earlier file is in the library folder. */
function ChangedFileRow({ item }: { item: ItemView }) {
  const { libraryStore } = useLibrary();
  const [undoing, setUndoing] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const previous = item.previousFile;
  if (!previous) return null;
  const what = previous.change === 'repair' ? 'Repaired' : 'Transformed';
  const undo = async () => {
    setUndoing(true);
    setProblem(null);
    try {
      await undoReplace(libraryStore, item);
    } catch (error) {
      setProblem(failureText(error, UNDO_FAILED));
    } finally {
      setUndoing(false);
    }
  };
  return (
    <div data-testid="file-changed" className="py-1 text-sm">
      <div className="flex gap-3">
        <span className="w-24 shrink-0 text-fg-subtle">Changed</span>
        <span className="min-w-0 flex-1 text-fg">{previous.replacedAt ? `${what}, ${dateTimeText(previous.replacedAt)}` : what}</span>
        {canUndoReplace(libraryStore, item) && (
          <button type="button" title="Put back the file the model had before this change" disabled={undoing} onClick={() => void undo()} className={SMALL_BUTTON}>
            Undo
          </button>
        )}
      </div>
      {problem !== null && (
        <p role="alert" className="mt-1 text-xs text-bad">
          {problem}
        </p>
      )}
    </div>
  );
}

interface InfoProps {
  item: ItemView;
  readOnly: boolean;
  onRepair?: () => void;
}

function Info({ item, readOnly, onRepair }: InfoProps) {
  const measured = item.measurements !== null && !isStepKind(item.ext);
  const rows: [string, string | null][] = [
    ['Size', sizeText(item.byteCount)],
    ['Format', formatText(item)],
    ['Mesh', measured ? `${numberText(item.measurements!.triangles)} triangles` : null],
  ];
  const later: [string, string | null][] = [
    ['Dimensions', dimensionsText(item)],
    ['Volume', volumeText(item)],
    ['Added', dateTimeText(item.importedAt)],
    ['Material', item.material],
    ['Original', item.originalFilename || null],
    ['Kept in', item.linkID !== null ? `Linked folder: ${item.linkPath ?? ''}` : null],
  ];
  const shown = (list: [string, string | null][]) =>
    list.map(([label, value]) => value !== null && <InfoRow key={label} label={label}>{value}</InfoRow>);
  return (
    <section data-testid="detail-info">
      <h3 className={PANEL_HEADING}>Info</h3>
      <p className="flex items-center gap-2 text-sm text-fg">
        <CategoryDot category={item.category} />
        {item.category}
      </p>
      <TagChips tags={item.tags} className="mt-2" />
      <dl className="mt-2">
        {shown(rows)}
        <MeshHealthRow item={item} onRepair={onRepair} />
        {!readOnly && item.linkID === null && <ChangedFileRow key={item.id} item={item} />}
        {shown(later)}
      </dl>
    </section>
  );
}

function SameFile({ models, onOpenModel, onMergeDuplicates }: { models: readonly OtherCopy[]; onOpenModel?: (id: string) => void; onMergeDuplicates?: () => void }) {
  return (
    <section data-testid="same-file" className="rounded-lg border border-line bg-card p-3">
      <p className="text-sm text-fg">{sameFileHeading(models.length)}</p>
      <ul className="mt-1 space-y-1">
        {models.map((model) => (
          <li key={model.id} className="text-sm">
            {onOpenModel ? (
              <button type="button" onClick={() => onOpenModel(model.id)} className="text-accent hover:underline">
                {model.name}
              </button>
            ) : (
              <span className="text-fg">{model.name}</span>
            )}
            <span className="ml-2 text-xs text-fg-subtle">{model.where}</span>
          </li>
        ))}
      </ul>
      {onMergeDuplicates && (
        <button type="button" onClick={onMergeDuplicates} className={`mt-2 ${BORDERED_BUTTON}`}>
          Merge Duplicates…
        </button>
      )}
    </section>
  );
}

function EditForm({ item, onDone }: { item: ItemView; onDone: () => void }) {
  const { libraryStore } = useLibrary();
  const [fields, setFields] = useState(() => fieldsOf(item));
  const [saving, setSaving] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const set = (change: Partial<EditFields>) => setFields((current) => ({ ...current, ...change }));
  const save = async (event: FormEvent) => {
    event.preventDefault();
    setSaving(true);
    setProblem(null);
    try {
      await editItem(libraryStore, item, { displayName: fields.name, category: fields.category, tags: fields.tags.split(','), material: fields.material });
      onDone();
    } catch (error) {
      setProblem(failureText(error, SAVE_FAILED) || SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };
  const label = 'flex flex-col gap-1 text-sm text-fg-muted';
  return (
    <form aria-label="Edit details" onSubmit={(event) => void save(event)} className="flex flex-col gap-3">
      <label className={label}>
        Name
        <input autoFocus maxLength={MAX_DISPLAY_NAME} placeholder="Name shown in your library" value={fields.name} onChange={(event) => set({ name: event.target.value })} className={FIELD} />
      </label>
      <label className={label}>
        Category
        <select value={fields.category} onChange={(event) => set({ category: event.target.value as ModelCategory })} className={FIELD}>
          {modelCategories.map((category) => (
            <option key={category}>{category}</option>
          ))}
        </select>
      </label>
      <label className={label}>
        Tags
        <input placeholder="Tags separated by commas, such as bracket, desk" value={fields.tags} onChange={(event) => set({ tags: event.target.value })} className={FIELD} />
      </label>
      <label className={label}>
        Material
        <input maxLength={MAX_MATERIAL} placeholder="Material you print it in, such as PETG" value={fields.material} onChange={(event) => set({ material: event.target.value })} className={FIELD} />
      </label>
      {problem !== null && (
        <p role="alert" className="text-sm text-bad">
          {problem}
        </p>
      )}
      <div className="flex gap-2">
        <button type="submit" disabled={saving} className={FILLED_BUTTON}>
          Save
        </button>
        <button type="button" onClick={onDone} className={BORDERED_BUTTON}>
          Cancel
        </button>
      </div>
    </form>
  );
}

interface DeleteActionsProps {
  item: ItemView;
  deleted: boolean;
  libraryReadOnly: boolean;
  onDelete: () => void;
  onRestore: () => void;
  onPurge?: () => void;
}

function DeleteActions({ item, deleted, libraryReadOnly, onDelete, onRestore, onPurge }: DeleteActionsProps) {
  const [confirming, setConfirming] = useState(false);
  const focusReturn = useFocusReturn();
  const linked = item.linkID !== null;
  if (libraryReadOnly) return null;
  if (!deleted) {
    return (
      <section className="border-t border-line pt-4">
        <button type="button" onClick={onDelete} className={DANGER_BUTTON}>
          {linked ? 'Remove from Corvantile' : 'Delete File'}
        </button>
        <p className="mt-2 text-xs text-fg-subtle">
          {linked
            ? 'The file stays in its folder. The model waits in Recently Deleted, where you can restore it.'
            : 'Deleted models wait in Recently Deleted, where you can restore them.'}
        </p>
      </section>
    );
  }
  const keep = () => {
    setConfirming(false);
    focusReturn.back();
  };
  return (
    <section className="flex flex-col gap-3 border-t border-line pt-4">
      <div className="flex flex-wrap gap-2">
        <button type="button" onClick={onRestore} className={FILLED_BUTTON}>
          Restore
        </button>
        {onPurge && !confirming && (
          <button ref={focusReturn.target} type="button" onClick={() => setConfirming(true)} className={DANGER_BUTTON}>
            Delete Forever…
          </button>
        )}
      </div>
      {onPurge && confirming && (
        <div role="alertdialog" aria-label="Delete this model forever" className="rounded-lg border border-bad/60 bg-bad/10 p-3">
          <p className="text-sm text-fg">
            {linked ? 'Remove this model from Corvantile for good? Its file stays in its folder.' : 'Delete this model and its file for good? This cannot be undone.'}
          </p>
          <div className="mt-3 flex gap-2">
            <button type="button" onClick={onPurge} className={DANGER_BUTTON}>
              Delete Forever
            </button>
            <button type="button" autoFocus onClick={keep} className={BORDERED_BUTTON}>
              Keep It
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

export function ModelPage({ item, deleted, onClose, onPurge, onStep, onOpenModel, sameFile, onMergeDuplicates, onStatus }: ModelPageProps) {
  const { libraryStore, offline } = useLibrary();
  const { live, presets } = useLibraryData();
  const libraryReadOnly = libraryStore.readOnlyReason !== null;
  const readOnly = libraryReadOnly || deleted;
  const linked = item.linkID !== null;
  const canChange = !readOnly && replaceBlockReason(item) === null;
  const [editing, setEditing] = useState(false);
  const [fullscreen, setFullscreen] = useState(false);
  const [transform, setTransform] = useState<TransformOptions | null>(null);
  const [repairing, setRepairing] = useState(false);
  const [shownId, setShownId] = useState(item.id);
  const dialog = useRef<HTMLDivElement>(null);

  // Another model ends editing, closes the transform panel (dropping its options) and the repair
  // dialog, and takes the keyboard focus to the dialog.
  if (shownId !== item.id) {
    setShownId(item.id);
    setEditing(false);
    setTransform(null);
    setRepairing(false);
  }
  // A model that can no longer be changed (deleted, or the library became read-only) drops its panel.
  if (!canChange && transform !== null) setTransform(null);
  const firstModel = useRef(true);
  useEffect(() => {
    if (firstModel.current) firstModel.current = false;
    else dialog.current?.focus();
  }, [item.id]);

  /** The view comes back to the page; the keyboard focus goes to the dialog. */
  const leaveFullscreen = () => {
    setFullscreen(false);
    dialog.current?.focus();
  };

  const keys = useRef({ editing, fullscreen, repairing, transforming: transform !== null, onClose, onStep });
  keys.current = { editing, fullscreen, repairing, transforming: transform !== null, onClose, onStep };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { editing: isEditing, fullscreen: isFullscreen, repairing: isRepairing, transforming, onClose: close, onStep: step } = keys.current;
      if (event.key === 'Escape') {
        event.preventDefault();
        if (isFullscreen) leaveFullscreen();
        else if (isEditing) setEditing(false);
        else if (transforming) setTransform(null);
        else close();
      } else if ((event.key === 'ArrowLeft' || event.key === 'ArrowRight') && !isEditing && !isRepairing && !isTextEntry(event.target)) {
        const go = event.key === 'ArrowLeft' ? step?.previous : step?.next;
        if (go) {
          event.preventDefault();
          go();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  /** Closes the page at once; a failure of the write shows in the host's status line. */
  const closeThen = (write: () => Promise<void>, fallback: string) => {
    onClose();
    onStatus(null);
    write().catch((error: unknown) => onStatus(failureText(error, fallback) || fallback));
  };
  const deleteModel = () =>
    closeThen(async () => {
      await libraryStore.setDeleted(ITEM, item.id, true);
      await logActivity(libraryStore, 'delete', {
        fileID: item.id,
        fileName: item.displayName,
        detail: linked ? 'removed from Corvantile' : 'moved to Recently Deleted',
      });
    }, 'The model could not be moved to Recently Deleted.');
  const restoreModel = () => closeThen(() => restoreItem(libraryStore, item), RESTORE_FAILED);
  const star = () => {
    onStatus(null);
    return setStarred(libraryStore, item, !item.isStarred).catch((error: unknown) => onStatus(failureText(error, STAR_FAILED)));
  };

  return (
    <ModalDialog
      label={item.displayName}
      testId="detail"
      dialogRef={dialog}
      onClose={onClose}
      className="flex h-full max-h-[860px] w-full max-w-[1280px] flex-col overflow-hidden"
    >
      <header className="flex items-center gap-2 border-b border-line px-4 py-3">
        <h2 className="min-w-0 flex-1 truncate text-base font-semibold text-fg" title={item.displayName}>
          {item.displayName}
        </h2>
        {onStep && (
          <>
            <button type="button" aria-label="Previous model" disabled={!onStep.previous} onClick={onStep.previous} className={ICON_BUTTON}>
              <ChevronLeftIcon />
            </button>
            <button type="button" aria-label="Next model" disabled={!onStep.next} onClick={onStep.next} className={ICON_BUTTON}>
              <ChevronRightIcon />
            </button>
          </>
        )}
        {!readOnly && (
          <button
            type="button"
            aria-label={item.isStarred ? 'Remove the star' : 'Star this model'}
            aria-pressed={item.isStarred}
            onClick={() => void star()}
            className={item.isStarred ? `${ICON_BASE} text-accent` : ICON_BUTTON}
          >
            <StarIcon filled={item.isStarred} />
          </button>
        )}
        {!readOnly && !editing && (
          <button type="button" onClick={() => setEditing(true)} className={BORDERED_BUTTON}>
            Edit
          </button>
        )}
        <button type="button" aria-label="Close" onClick={onClose} className={ICON_BUTTON}>
          <CloseIcon />
        </button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col md:flex-row">
        <MainArea
          item={item}
          deleted={deleted}
          readOnly={readOnly}
          canChange={canChange}
          transform={transform}
          onTransformChange={setTransform}
          fullscreen={fullscreen}
          onFullscreen={(on) => (on ? setFullscreen(true) : leaveFullscreen())}
        />
        <aside data-testid="detail-panel" className="flex min-h-0 flex-col gap-5 overflow-y-auto border-line p-4 md:w-[380px] md:shrink-0 md:border-l">
          {editing ? (
            <EditForm key={item.id} item={item} onDone={() => setEditing(false)} />
          ) : (
            <>
              <Info item={item} readOnly={readOnly} onRepair={canChange ? () => setRepairing(true) : undefined} />
              {sameFile.length > 0 && (
                <SameFile models={sameFile} onOpenModel={onOpenModel} onMergeDuplicates={deleted ? undefined : onMergeDuplicates} />
              )}
              {linked && offline.has(item.id) && <p className="text-sm text-fg-muted">{CLOUD_FILE_NOTE}</p>}
              {(isGcodeModel(item) || isSlicedProject(item)) && <PrintFacts key={`facts-${item.id}`} item={item} />}
              {!deleted && isSlicedProject(item) && <ModelToolpath key={`layers-${item.id}`} item={item} deleted={deleted} readOnly={readOnly} />}
              {!deleted && item.ext === '3mf' && <ProjectPlatesView item={item} />}
              {!deleted && <ModelPrintSettings item={item} readOnly={readOnly} />}
              <SizeAndFilamentEstimate item={item} />
              {!deleted && <PrintsAndFiling key={`filing-${item.id}`} item={item} readOnly={readOnly} />}
              {!deleted && <SendToPrinter key={`send-${item.id}`} item={item} readOnly={readOnly} />}
              {!deleted && <ModelToolsSection item={item} LayerPreview={ToolpathPreview} />}
              {!deleted && (
                <DiscoverSection store={libraryStore} item={item} items={live} presets={presets} readOnly={readOnly} onOpenModel={onOpenModel ?? (() => undefined)} />
              )}
              <DeleteActions key={`delete-${item.id}`} item={item} deleted={deleted} libraryReadOnly={libraryReadOnly} onDelete={deleteModel} onRestore={restoreModel} onPurge={onPurge} />
            </>
          )}
        </aside>
      </div>
      {repairing && <RepairMeshDialog item={item} onClose={() => setRepairing(false)} />}
    </ModalDialog>
  );
}
