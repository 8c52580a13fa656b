// The model page's tools: open the model in an installed slicer or its usual program, slice it with
// PrusaSlicer (or ask another computer of the library to), save a copy, share it as a file and show
// it in the file manager; then the sliced file kept with the model, with its figures and layers.
// One action runs at a time; its answer shows in the note line, and only on the model it started for.

import { useEffect, useRef, useState, type ComponentType, type ReactNode } from 'react';

import { buildPackFile, packFileName } from '../backups/sharedFiles';
import { useLibrary } from '../library/libraryContext';
import {
  FILE_MANAGER_NOT_OPENED,
  OPENING_IN_USUAL_PROGRAM,
  SHARE_MODEL_TITLE,
  SHOW_IN_FILE_MANAGER,
} from '../platform/edition';
import { platform } from '../platform/platform';
import type { PlatformAdapter, SlicerInfo } from '../platform/types';
import { logActivity } from '../records/activity';
import { attachSlicedFile, detachSlicedFile, requestSlice } from '../records/items';
import { isSliceable, isSlicedName, sizeText, type ItemView, type SlicedFile } from '../records/itemView';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import { failureText } from '../ui/failureText';
import { PANEL_HEADING } from '../ui/headingClasses';
import { installedSlicers, slicingHere } from './slicingHere';
import { SlicerFiguresView } from './SlicerFiguresView';

export type ToolsAdapter = Pick<
  PlatformAdapter,
  'isDesktop' | 'slicers' | 'slicingAvailable' | 'openIn' | 'sliceModel' | 'saveCopy' | 'saveShare' | 'reveal'
>;

/** The layer preview of a sliced file, which the page's 3D side provides. */
export interface LayerPreviewProps {
  fileKey: string;
  load: () => Promise<Uint8Array | null>;
  project: boolean;
}

export interface ModelToolsSectionProps {
  item: ItemView;
  LayerPreview: ComponentType<LayerPreviewProps>;
  adapter?: ToolsAdapter;
}

const NOT_OPENED = 'The file could not be opened.';
const NOT_SAVED = 'The copy could not be saved.';
const SLICE_TITLE = 'Slices in the background with the printer, print and filament presets selected in PrusaSlicer, and keeps the G-code with this model';
const ASK_TITLE = 'PrusaSlicer is not on this PC; a PC on this library that has it slices the model with its selected presets';
const REVEAL_TITLE = 'The library keeps each file under a name made from its contents. Leave it where it is; use Save a Copy to get the file under its own name.';
const EXPORT_SENTENCE = ' Export the G-code with its suggested name and Corvantile keeps it with this model, for the next week.';
const WAITING_NOTE =
  'Asked another PC to slice this model. A PC on this library that has PrusaSlicer slices it the next time Corvantile is open there, and the G-code appears here.';
const FOUR_SLICERS = 'PrusaSlicer, Bambu Studio, OrcaSlicer and UltiMaker Cura get their own button here when they are installed.';

const BUTTON = `${SMALL_BORDERED_BUTTON} text-left`;
const DANGER_BUTTON = 'rounded-lg border border-bad/60 px-2.5 py-1 text-xs text-bad hover:bg-bad/10 disabled:opacity-40';

interface Note {
  text: string;
  failed: boolean;
}

/** An action's answer: a text to show, or nothing. */
type Action = () => Promise<string | null | void>;

/** The name without its last extension; the whole name when its only dot comes first or it has none. */
export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The model a copy of the sliced file is saved as: the sliced file's blob under its own name. */
export function slicedFileModel(item: ItemView, sliced: SlicedFile): ItemView {
  return { ...item, sha256: sliced.sha256, ext: sliced.ext, displayName: withoutExtension(sliced.name), linkID: null, linkPath: null };
}

export function gcodeNameHint(originalFilename: string): string {
  const dot = originalFilename.lastIndexOf('.');
  const stem = dot >= 0 ? originalFilename.slice(0, dot) : originalFilename;
  return `Add a G-code file whose name matches this model, such as ${stem || 'model'}.gcode, and it is kept here instead of becoming a model of its own.`;
}

const savedCopyText = (name: string | null) => (name === null ? null : `Saved a copy as ${name}.`);

type RequestState = 'none' | 'waiting' | 'done' | 'failed';

function requestState(item: ItemView): RequestState {
  if (item.sliceRequestedAt === null) return 'none';
  if (item.sliceResult === null) return 'waiting';
  return item.sliceResult === 'ok' ? 'done' : 'failed';
}

/** The installed slicers and slicing availability, null until the first answers. */
function useSlicingHere(adapter: ToolsAdapter): { slicers: SlicerInfo[]; slicing: boolean } | null {
  const [known, setKnown] = useState<{ slicers: SlicerInfo[]; slicing: boolean } | null>(null);
  useEffect(() => {
    let current = true;
    void Promise.all([installedSlicers(adapter), slicingHere(adapter)]).then(([slicers, slicing]) => {
      if (current) setKnown({ slicers, slicing });
    });
    return () => {
      current = false;
    };
  }, [adapter]);
  return known;
}

/** Runs one action at a time; its answer or failure is shown only while its model is shown. */
function useToolActions(itemId: string) {
  const [busy, setBusy] = useState(false);
  const [slicing, setSlicing] = useState(false);
  const [note, setNote] = useState<Note | null>(null);
  const [noteFor, setNoteFor] = useState(itemId);
  const shown = useRef(itemId);
  shown.current = itemId;
  const running = useRef(false);
  if (noteFor !== itemId) {
    setNoteFor(itemId);
    setNote(null);
  }
  const run = async (action: Action, fallback: string, isSlice = false) => {
    if (running.current) return;
    running.current = true;
    const startedFor = itemId;
    setBusy(true);
    if (isSlice) setSlicing(true);
    setNote(null);
    let answer: Note | null;
    try {
      const text = await action();
      answer = text ? { text, failed: false } : null;
    } catch (error) {
      answer = { text: failureText(error, fallback), failed: true };
    }
    if (shown.current === startedFor) setNote(answer);
    running.current = false;
    setBusy(false);
    setSlicing(false);
  };
  return { busy, slicing, note, run };
}

function ToolButton({ children, title, busy, onClick, danger = false }: { children: ReactNode; title?: string; busy: boolean; onClick: () => void; danger?: boolean }) {
  return (
    <button type="button" title={title} disabled={busy} onClick={onClick} className={danger ? DANGER_BUTTON : BUTTON}>
      {children}
    </button>
  );
}

export function ModelToolsSection({ item, LayerPreview, adapter = platform }: ModelToolsSectionProps) {
  const { libraryStore, readModel } = useLibrary();
  const known = useSlicingHere(adapter);
  const { busy, slicing, note, run } = useToolActions(item.id);
  const writable = libraryStore.readOnlyReason === null;
  const slicers = known?.slicers ?? [];
  const canSlice = writable && isSliceable(item.ext);
  const request = requestState(item);
  const sliced = item.slicedFile;

  const openIn = (slicer: SlicerInfo) =>
    run(async () => {
      await adapter.openIn(item, slicer.id);
      return `Opening a copy in ${slicer.name}.${isSlicedName(item.originalFilename) ? '' : EXPORT_SENTENCE}`;
    }, NOT_OPENED);
  const slice = () =>
    run(
      async () => {
        const { blob, summary } = await adapter.sliceModel(libraryStore, item);
        await attachSlicedFile(libraryStore, item, blob);
        await logActivity(libraryStore, 'settings_change', { fileID: item.id, fileName: item.displayName, detail: `sliced with PrusaSlicer: ${summary}` });
        return `Sliced with PrusaSlicer (${summary}). The G-code is kept with this model.`;
      },
      'The model could not be sliced.',
      true,
    );
  const askForSlice = () => run(() => requestSlice(libraryStore, item), 'The request could not be saved.');
  const openUsual = () =>
    run(async () => {
      await adapter.openIn(item, null);
      return OPENING_IN_USUAL_PROGRAM;
    }, NOT_OPENED);
  const saveCopy = (model: ItemView) => run(async () => savedCopyText(await adapter.saveCopy(libraryStore, model)), NOT_SAVED);
  const share = () =>
    run(async () => {
      const bytes = await readModel(item).catch(() => null);
      const saved = await adapter.saveShare(buildPackFile(item, bytes, item.printSettings), packFileName(item.displayName), 'cvpack');
      if (saved === null) return null;
      return bytes === null
        ? `Saved ${saved} with the details only, because the model's file is not on this PC.`
        : `Saved ${saved}. Send it to anyone with Corvantile; opening it adds the model with its details.`;
    }, 'The model could not be shared.');
  const reveal = () => run(() => adapter.reveal(item), FILE_MANAGER_NOT_OPENED);
  const removeGcode = () =>
    run(async () => {
      await detachSlicedFile(libraryStore, item);
      return 'The G-code is no longer kept with this model.';
    }, 'The G-code could not be removed.');

  const sliceLabel = slicing ? 'Slicing with PrusaSlicer…' : sliced ? 'Slice Again with PrusaSlicer' : 'Slice with PrusaSlicer';
  const slicedKey = sliced ? `${sliced.sha256}.${sliced.ext}` : '';
  const loadSliced = () => (sliced ? libraryStore.readBlob(sliced.sha256, sliced.ext) : Promise.resolve(null));

  return (
    <section data-testid="detail-tools" className="flex flex-col gap-5">
      <div>
        <h3 className={PANEL_HEADING}>Tools</h3>
        <div className="flex flex-col items-start gap-1.5">
          {slicers.map((slicer) => (
            <ToolButton key={slicer.id} busy={busy} onClick={() => void openIn(slicer)}>
              {`Open in ${slicer.name}`}
            </ToolButton>
          ))}
          {known?.slicing && canSlice && (
            <ToolButton title={SLICE_TITLE} busy={busy} onClick={() => void slice()}>
              {sliceLabel}
            </ToolButton>
          )}
          {adapter.isDesktop && known && !known.slicing && canSlice && request === 'waiting' && (
            <p data-testid="slice-requested" className="text-xs text-fg-muted">
              {WAITING_NOTE}
            </p>
          )}
          {adapter.isDesktop && known && !known.slicing && canSlice && request !== 'waiting' && (
            <>
              {request === 'failed' && (
                <p role="alert" className="text-xs text-bad">
                  {`The other PC could not slice it: ${item.sliceResult}`}
                </p>
              )}
              <ToolButton title={ASK_TITLE} busy={busy} onClick={() => void askForSlice()}>
                {request === 'failed' ? 'Ask Again' : 'Ask a PC with PrusaSlicer to Slice'}
              </ToolButton>
            </>
          )}
          {adapter.isDesktop && known && (
            <ToolButton busy={busy} onClick={() => void openUsual()}>
              {slicers.length > 0 ? 'Open in Another Program' : 'Open in Its Usual Program'}
            </ToolButton>
          )}
          <ToolButton busy={busy} onClick={() => void saveCopy(item)}>
            Save a Copy…
          </ToolButton>
          <ToolButton title={SHARE_MODEL_TITLE} busy={busy} onClick={() => void share()}>
            Share as a File…
          </ToolButton>
          {adapter.isDesktop && (
            <ToolButton title={REVEAL_TITLE} busy={busy} onClick={() => void reveal()}>
              {SHOW_IN_FILE_MANAGER}
            </ToolButton>
          )}
        </div>
      </div>
      <div>
        <h3 className={PANEL_HEADING}>Sliced file</h3>
        {sliced ? (
          <div data-testid="sliced-file" className="flex flex-col gap-3">
            <p className="break-words text-sm text-fg">
              <span className="select-text">{sliced.name}</span> <span className="text-fg-muted">{`· ${sizeText(sliced.byteCount)}`}</span>
            </p>
            <SlicerFiguresView key={`figures-${slicedKey}`} fileKey={slicedKey} load={loadSliced} project={sliced.ext === '3mf'} />
            <LayerPreview key={`layers-${slicedKey}`} fileKey={slicedKey} load={loadSliced} project={sliced.ext === '3mf'} />
            <div className="flex flex-wrap gap-1.5">
              <ToolButton busy={busy} onClick={() => void saveCopy(slicedFileModel(item, sliced))}>
                Save G-code Copy…
              </ToolButton>
              {writable && (
                <ToolButton danger busy={busy} onClick={() => void removeGcode()}>
                  Remove G-code
                </ToolButton>
              )}
            </div>
          </div>
        ) : (
          <p className="text-sm text-fg-subtle">{gcodeNameHint(item.originalFilename)}</p>
        )}
        {adapter.isDesktop && known && slicers.length === 0 && <p className="mt-2 text-xs text-fg-subtle">{FOUR_SLICERS}</p>}
        {note && (
          <p data-testid="tools-note" role="status" className={`mt-2 text-sm ${note.failed ? 'text-bad' : 'text-fg-muted'}`}>
            {note.text}
          </p>
        )}
      </div>
    </section>
  );
}
