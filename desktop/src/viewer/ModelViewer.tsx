// The 3D view of one model file: loading, the drawn model with its orbit controls, the controls
// bar with draw modes, rotation, reset and the printer bed, and the transform preview.

import { useEffect, useRef, useState } from 'react';

import type { Measurements } from '../records/itemView';
import { loadModelGeometry, ModelLoadError } from './modelGeometry';
import {
  BED_CHOICE_KEY,
  bedChoices,
  bedFit,
  bedFitText,
  bedMenuLabel,
  type ModelSize,
  NO_BED,
  printerProfileById,
  printerProfiles,
} from '../printRecords/printerProfiles';
import { useStoredChoice } from '../ui/storedChoice';
import type { Matrix3 } from './transform';
import { readForView, type ViewerState } from './viewerLoad';
import { ViewerSession } from './viewerSession';
import { type DrawMode, drawModes, NO_WEBGL_TEXT, OPENING_TEXT } from './viewerTexts';

export interface ModelViewerProps {
  /** Identity of the file shown: a new key loads again. */
  modelKey: string;
  /** The file's kind, a lower-case extension. */
  ext: string;
  /** The file's bytes, or null when it is not in the library folder. */
  load: () => Promise<Uint8Array | null>;
  /** Once per load, after the geometry is built and before it is drawn. */
  onMeasured?: (measurements: Measurements) => void;
  loadingText?: string;
  slowText?: string;
  onFullscreen?: () => void;
  /** Window-wide keys 1, 2, 3 and R. */
  shortcuts?: boolean;
  /** A pending transform in the file's axes, row by row. */
  preview?: Matrix3 | null;
  onTransform?: () => void;
  transforming?: boolean;
}

const BAR_BUTTON = 'rounded-md border border-line-bright bg-card px-2.5 py-1 text-xs text-fg hover:bg-card-hover aria-pressed:border-accent aria-pressed:text-accent';

function isTextEntry(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement;
}

const SHORTCUT_MODES: Record<string, DrawMode> = { '1': 'solid', '2': 'wireframe', '3': 'xray' };

function BedFitNote({ size, bed }: { size: ModelSize | null; bed: string }) {
  const profile = printerProfileById(bed);
  if (!profile || !size) return null;
  const fit = bedFit(size, profile);
  return (
    <span data-testid="bed-fit" className={`text-xs ${fit.fits ? 'text-good' : 'text-bad'}`}>
      {bedFitText(fit, profile)}
    </span>
  );
}

export function ModelViewer({
  modelKey,
  ext,
  load,
  onMeasured,
  loadingText,
  slowText,
  onFullscreen,
  shortcuts = false,
  preview = null,
  onTransform,
  transforming = false,
}: ModelViewerProps) {
  const [state, setState] = useState<ViewerState>({ kind: 'loading' });
  const [attempt, setAttempt] = useState(0);
  const [drawMode, setDrawMode] = useState<DrawMode>('solid');
  const [rotating, setRotating] = useState(false);
  const [bed, setBed] = useStoredChoice(BED_CHOICE_KEY, bedChoices, NO_BED);
  const [measuredSize, setMeasuredSize] = useState<ModelSize | null>(null);
  const [previewSize, setPreviewSize] = useState<ModelSize | null>(null);
  const container = useRef<HTMLDivElement>(null);
  const session = useRef<ViewerSession | null>(null);
  // The latest inputs, read by a load that started with older ones.
  const given = useRef({ load, onMeasured, slowText, bed, preview });
  given.current = { load, onMeasured, slowText, bed, preview };

  useEffect(() => {
    let cancelled = false;
    let made: ViewerSession | null = null;
    setState({ kind: 'loading' });
    setRotating(false);
    setMeasuredSize(null);
    setPreviewSize(null);
    const show = (text: string, retry = false) => {
      if (!cancelled) setState({ kind: 'message', text, retry });
    };
    void (async () => {
      const read = await readForView(ext, () => given.current.load(), given.current.slowText);
      if (cancelled) return;
      if ('message' in read) return show(read.message.text, read.message.retry);
      let loaded;
      try {
        loaded = await loadModelGeometry(read.bytes, ext);
      } catch (error) {
        return show(error instanceof ModelLoadError ? error.message : NO_WEBGL_TEXT);
      }
      if (cancelled) return loaded.geometry.dispose();
      given.current.onMeasured?.(loaded.measurements);
      setMeasuredSize(loaded.measurements.size);
      try {
        made = new ViewerSession(container.current!, loaded.geometry);
      } catch {
        loaded.geometry.dispose();
        return show(NO_WEBGL_TEXT);
      }
      made.setBed(printerProfileById(given.current.bed) ?? null);
      made.reset();
      session.current = made;
      setState({ kind: 'ready' });
    })();
    return () => {
      cancelled = true;
      made?.dispose();
      session.current = null;
    };
  }, [modelKey, ext, attempt]);

  const ready = state.kind === 'ready';
  useEffect(() => {
    if (ready) session.current?.setDrawMode(drawMode);
  }, [ready, drawMode]);
  useEffect(() => {
    if (ready) session.current?.setRotating(rotating);
  }, [ready, rotating]);
  useEffect(() => {
    if (!ready || !session.current) return;
    session.current.setBed(printerProfileById(bed) ?? null);
    session.current.reset();
  }, [ready, bed]);
  const previewKey = preview ? preview.join(' ') : '';
  useEffect(() => {
    if (ready && session.current) setPreviewSize(session.current.setPreview(given.current.preview));
    // The numbers decide, not the array's identity.
  }, [ready, previewKey]);

  useEffect(() => {
    if (!shortcuts) return;
    const onKey = (event: KeyboardEvent) => {
      if (isTextEntry(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
      const mode = SHORTCUT_MODES[event.key];
      if (mode) setDrawMode(mode);
      else if (event.key === 'r' || event.key === 'R') setRotating((on) => !on);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [shortcuts]);

  const resetView = () => {
    setRotating(false);
    session.current?.setRotating(false);
    session.current?.reset();
  };

  return (
    <div data-testid="model-viewer" data-state={state.kind} className="relative h-full min-h-0 w-full overflow-hidden">
      <div ref={container} className="absolute inset-0" />
      {state.kind === 'loading' && (
        <p role="status" className="absolute inset-0 flex items-center justify-center text-sm text-fg-muted">
          {loadingText ?? OPENING_TEXT}
        </p>
      )}
      {state.kind === 'message' && (
        <div role="status" className="absolute inset-0 flex flex-col items-center justify-center gap-3 p-6 text-center">
          <p className="max-w-md text-sm text-fg-muted">{state.text}</p>
          {state.retry && (
            <button type="button" className={BAR_BUTTON} onClick={() => setAttempt((count) => count + 1)}>
              Try Again
            </button>
          )}
        </div>
      )}
      {ready && (
        <div className="absolute inset-x-0 bottom-0 flex flex-wrap items-center gap-2 p-2">
          <div role="group" aria-label="How the model is drawn" className="flex gap-1">
            {drawModes.map(({ mode, label }) => (
              <button key={mode} type="button" aria-pressed={drawMode === mode} className={BAR_BUTTON} onClick={() => setDrawMode(mode)}>
                {label}
              </button>
            ))}
          </div>
          <button type="button" aria-pressed={rotating} className={BAR_BUTTON} onClick={() => setRotating((on) => !on)}>
            {rotating ? '❚❚ Rotate' : '▶ Rotate'}
          </button>
          <button type="button" className={BAR_BUTTON} onClick={resetView}>
            ↺ Reset view
          </button>
          <select
            aria-label="Printer bed to show under the model"
            title="Draws a printer's bed at its real size and says whether the model fits"
            value={bed}
            onChange={(event) => setBed(event.target.value)}
            className="max-w-full rounded-md border border-line-bright bg-input px-2 py-1 text-xs text-fg"
          >
            <option value={NO_BED}>No printer bed</option>
            {printerProfiles.map((profile) => (
              <option key={profile.id} value={profile.id}>
                {bedMenuLabel(profile)}
              </option>
            ))}
          </select>
          <BedFitNote size={previewSize ?? measuredSize} bed={bed} />
          {onTransform && (
            <button
              type="button"
              aria-pressed={transforming}
              title="Scale, rotate, mirror or lay the model flat, and save it as the library's copy"
              className={`${BAR_BUTTON} ml-auto`}
              onClick={onTransform}
            >
              ⤢ Transform
            </button>
          )}
          {onFullscreen && (
            <button type="button" title="Show the model on the whole window" className={`${BAR_BUTTON} ${onTransform ? '' : 'ml-auto'}`} onClick={onFullscreen}>
              ⛶ Full Screen
            </button>
          )}
        </div>
      )}
    </div>
  );
}
