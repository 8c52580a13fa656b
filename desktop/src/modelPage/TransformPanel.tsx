// The Transform panel under the model page's 3D view: scale, turn, mirror and lay flat an STL,
// shown in the view as it is edited, and saved as the library's copy of the file.

import { useEffect, useRef, useState } from 'react';

import { useLibrary } from '../library/libraryContext';
import type { ItemView } from '../records/itemView';
import { failureText } from '../ui/failureText';
import { stlWork } from '../viewer/modelGeometry';
import { defaultTransformOptions, hasTransformChange, type TransformOptions } from '../viewer/transform';
import { FILE_NOT_IN_LIBRARY } from '../viewer/viewerTexts';
import { replaceModelFile } from './fileReplacement';
import { angleText, fitScaleText, normalizeAngle, ROTATE_STEP, scaleFromText, transformedSizeText } from './transformPanel';

const SAVED_TEXT = 'Saved. Undo under Info puts the earlier file back.';
const NOT_SAVED_TEXT = 'The change could not be saved.';

export interface TransformPanelProps {
  item: ItemView;
  /** The pending options, kept by the model page so its view can show them. */
  options: TransformOptions;
  onOptionsChange: (options: TransformOptions) => void;
  /** Closes the panel; the page drops the pending options. */
  onClose: () => void;
}

type Busy = 'applying' | 'layingFlat' | null;
/** A saved message names the file it saved: it is shown while the model has that file, so an undo ends it. */
type Message = { text: string; bad: boolean; saved?: string } | null;

const BUTTON = 'rounded-md border border-line-bright bg-card px-2 py-1 text-xs text-fg hover:bg-card-hover disabled:opacity-40 aria-pressed:border-accent aria-pressed:text-accent';
const ROW = 'flex flex-wrap items-center gap-2';
const LABEL = 'w-14 text-xs font-semibold text-fg-muted';

/** Lets the page draw the busy text before the work starts. */
const yieldToPage = () => new Promise((resolve) => setTimeout(resolve, 0));

const axes = [
  ['X', 'rotateX'],
  ['Y', 'rotateY'],
  ['Z', 'rotateZ'],
] as const;

const mirrors = [
  ['X', 'mirrorX', 'Flip left and right'],
  ['Y', 'mirrorY', 'Flip front and back'],
  ['Z', 'mirrorZ', 'Flip top and bottom'],
] as const;

export function TransformPanel({ item, options, onOptionsChange, onClose }: TransformPanelProps) {
  const { libraryStore, readModel } = useLibrary();
  const [triangles, setTriangles] = useState<Float32Array | null>(null);
  const [scaleText, setScaleText] = useState('100');
  const [busy, setBusy] = useState<Busy>(null);
  const [message, setMessage] = useState<Message>(null);
  const reader = useRef(readModel);
  reader.current = readModel;

  // Read again for every new record of the item (a save makes one), not for a new reader.
  useEffect(() => {
    let shown = true;
    setTriangles(null);
    void (async () => {
      try {
        const bytes = await reader.current(item);
        const list = bytes ? await stlWork.triangles(bytes) : null;
        if (shown) setTriangles(list);
      } catch {
        // Without the triangles the panel offers no size and no lay flat.
      }
    })();
    return () => {
      shown = false;
    };
  }, [item]);

  const change = (changes: Partial<TransformOptions>) => {
    setMessage(null);
    onOptionsChange({ ...options, ...changes });
  };
  const typeScale = (text: string) => {
    setScaleText(text);
    setMessage(null);
    const scale = scaleFromText(text);
    if (scale !== null) onOptionsChange({ ...options, scaleX: scale, scaleY: scale, scaleZ: scale });
  };
  const reset = () => {
    setScaleText('100');
    setMessage(null);
    onOptionsChange({ ...defaultTransformOptions });
  };

  const layFlat = async () => {
    if (!triangles) return;
    setBusy('layingFlat');
    try {
      await yieldToPage();
      const rotation = await stlWork.layFlat(triangles);
      change({ ...rotation, centerOnBed: true });
    } catch {
      // The turns stay as they were.
    } finally {
      setBusy(null);
    }
  };

  const applyAndSave = async () => {
    const pending = options;
    setBusy('applying');
    setMessage(null);
    try {
      await yieldToPage();
      const bytes = await readModel(item);
      if (!bytes) throw new Error(FILE_NOT_IN_LIBRARY);
      const saved = await replaceModelFile(libraryStore, item, { ...(await stlWork.transform(bytes, pending)), from: item.sha256 }, 'transform');
      setScaleText('100');
      onOptionsChange({ ...defaultTransformOptions });
      setMessage({ text: SAVED_TEXT, bad: false, saved: saved.sha256 });
    } catch (error) {
      setMessage({ text: failureText(error, NOT_SAVED_TEXT), bad: true });
    } finally {
      setBusy(null);
    }
  };

  const fitText = fitScaleText(item.measurements);
  const shown = message && (message.saved === undefined || message.saved === item.sha256) ? message : null;

  return (
    <section aria-label="Transform" className="space-y-2.5 border-t border-line bg-surface p-3 text-fg">
      <div className="flex items-center gap-3">
        <h3 className="text-sm font-semibold">Transform</h3>
        {triangles && (
          <span data-testid="transform-size" className="text-xs text-fg-muted tabular-nums">
            {transformedSizeText(triangles, options)}
          </span>
        )}
        <button type="button" title="Close without saving" className={`${BUTTON} ml-auto`} onClick={onClose}>
          Close
        </button>
      </div>

      <div className={ROW}>
        <span className={LABEL}>Scale</span>
        <input
          inputMode="decimal"
          maxLength={6}
          placeholder="100"
          aria-label="Scale in percent"
          value={scaleText}
          onChange={(event) => typeScale(event.target.value)}
          className="w-20 rounded-md border border-line-bright bg-input px-2 py-1 text-xs text-fg"
        />
        <span className="text-xs text-fg-muted">%</span>
        <button type="button" className={BUTTON} onClick={() => typeScale('50')}>
          50%
        </button>
        <button type="button" className={BUTTON} onClick={() => typeScale('200')}>
          200%
        </button>
        {fitText !== null && (
          <button type="button" title="Scale so the longest side is 200 mm" className={BUTTON} onClick={() => typeScale(fitText)}>
            Fit 200 mm
          </button>
        )}
      </div>

      <div className={ROW}>
        <span className={LABEL}>Rotate</span>
        {axes.map(([letter, field]) => (
          <span key={field} className="flex items-center gap-1">
            <span className="text-xs text-fg-muted">{letter}</span>
            <button
              type="button"
              title={`Turn about ${letter} by −15°`}
              aria-label={`Turn about ${letter} by minus 15 degrees`}
              className={BUTTON}
              onClick={() => change({ [field]: normalizeAngle(options[field] - ROTATE_STEP) })}
            >
              −
            </button>
            <span data-testid={`rotate-${letter.toLowerCase()}`} className="w-12 text-center text-xs tabular-nums">
              {angleText(options[field])}
            </span>
            <button
              type="button"
              title={`Turn about ${letter} by +15°`}
              aria-label={`Turn about ${letter} by 15 degrees`}
              className={BUTTON}
              onClick={() => change({ [field]: normalizeAngle(options[field] + ROTATE_STEP) })}
            >
              +
            </button>
          </span>
        ))}
      </div>

      <div className={ROW}>
        <span className={LABEL}>Quick</span>
        {[90, 180, 270].map((angle) => (
          <button
            key={angle}
            type="button"
            title={`Turn about Y by ${angle}°`}
            className={BUTTON}
            onClick={() => change({ rotateY: normalizeAngle(options.rotateY + angle) })}
          >
            Y {angle}°
          </button>
        ))}
        <button
          type="button"
          title="Turn the model so its largest flat face rests on the bed"
          disabled={!triangles || busy !== null}
          className={BUTTON}
          onClick={() => void layFlat()}
        >
          {busy === 'layingFlat' ? 'Laying flat…' : 'Lay flat'}
        </button>
      </div>

      <div className={ROW}>
        <span className={LABEL}>Mirror</span>
        {mirrors.map(([letter, field, hint]) => (
          <button key={field} type="button" title={hint} aria-pressed={options[field]} className={BUTTON} onClick={() => change({ [field]: !options[field] })}>
            {letter}
          </button>
        ))}
        <span aria-hidden="true" className="h-4 w-px bg-line-bright" />
        <button
          type="button"
          title="Move the saved model to the middle of the bed, resting on it"
          aria-pressed={options.centerOnBed}
          className={BUTTON}
          onClick={() => change({ centerOnBed: !options.centerOnBed })}
        >
          Center on bed
        </button>
      </div>

      <div className={ROW}>
        <button
          type="button"
          title="Write these changes as the library's copy of the file"
          disabled={busy !== null || !hasTransformChange(options)}
          className="rounded-md bg-accent px-3 py-1 text-xs font-semibold text-on-accent disabled:opacity-40"
          onClick={() => void applyAndSave()}
        >
          {busy === 'applying' ? 'Applying…' : 'Apply & Save'}
        </button>
        <button type="button" title="Put every value back" className={BUTTON} onClick={reset}>
          Reset
        </button>
        {shown && (
          <p role={shown.bad ? 'alert' : 'status'} className={`text-xs ${shown.bad ? 'text-bad' : 'text-good'}`}>
            {shown.text}
          </p>
        )}
      </div>
      <p className="text-xs text-fg-subtle">
        The view above shows the change as you make it. Apply &amp; Save rewrites the library’s copy; the file you added it from is not touched.
      </p>
    </section>
  );
}
