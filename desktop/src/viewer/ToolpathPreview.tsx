// The tool-path preview of a sliced file: reads it in a worker, offers a project's sliced plates,
// and draws the chosen plate's layers. A new file key or plate starts a new reading and stops the
// worker of the one before.

import { useEffect, useRef, useState } from 'react';

import { ONLINE_ONLY } from '../platform/types';
import { plateDisplayName, plateSummary, type ProjectPlate } from '../printing/projectPlates';
import type { Toolpath } from '../printing/toolpath';
import type { ToolpathResult } from '../printing/toolpathLoad';
import { failureText } from '../ui/failureText';
import { PANEL_HEADING } from '../ui/headingClasses';
import { LayerCanvas } from './LayerCanvas';
import { startToolpathWorker } from './toolpathReading';
import { SLOW_LOAD_MS } from './viewerLoad';

export interface ToolpathPreviewProps {
  /** Names the file: a new key reads again. */
  fileKey: string;
  /** The file's bytes, or null when it is not in the library folder. */
  load: () => Promise<Uint8Array | null>;
  /** The bytes are a sliced 3MF project. */
  project?: boolean;
  /** Shown large in place of the 3D view. */
  large?: boolean;
  readingText?: string;
  /** Shown in place of the reading text while the loader has not answered after a minute. */
  slowText?: string;
}

export const TOOLPATH_TEXTS = {
  reading: 'Reading the toolpath…',
  notInLibrary: 'The file is not in the library folder yet.',
  binary: 'This binary G-code could not be unpacked. An ASCII export previews too (PrusaSlicer: Printer Settings › General › Supports binary G-code off).',
  noExtrusion: 'No extrusion moves found in this file.',
  noToolpath: 'No toolpath found in this file.',
  inCloud: 'The file is in your cloud drive and not on this PC; open the model once to see its layers.',
  failed: 'The sliced file could not be read.',
} as const;

type PreviewState =
  | { kind: 'reading'; slow: boolean }
  | { kind: 'message'; text: string }
  | { kind: 'nothing' }
  | { kind: 'ready'; toolpath: Toolpath };

/** What the view shows for a finished reading. */
function stateOf(result: ToolpathResult): PreviewState {
  if (result.problem === 'unsliced') return { kind: 'nothing' };
  if (result.problem === 'binary') return { kind: 'message', text: TOOLPATH_TEXTS.binary };
  if (!result.toolpath) return { kind: 'message', text: TOOLPATH_TEXTS.noToolpath };
  if (result.toolpath.layers.length === 0) return { kind: 'message', text: TOOLPATH_TEXTS.noExtrusion };
  return { kind: 'ready', toolpath: result.toolpath };
}

interface PlateButtonsProps {
  plates: readonly ProjectPlate[];
  shown: number | null;
  onChoose: (index: number) => void;
}

function PlateButtons({ plates, shown, onChoose }: PlateButtonsProps) {
  return (
    <div role="group" aria-label="Plate to show" className="flex flex-wrap gap-1.5">
      {plates.map((plate) => {
        const name = plateDisplayName(plate);
        return (
          <button
            key={plate.index}
            type="button"
            data-testid={`layer-plate-${plate.index}`}
            title={`Show the layers of ${name}`}
            aria-pressed={plate.index === shown}
            onClick={() => onChoose(plate.index)}
            className="max-w-full truncate rounded-md border border-line-bright px-2 py-0.5 text-xs text-fg hover:bg-card-hover aria-pressed:border-accent aria-pressed:text-accent"
          >
            {name}
          </button>
        );
      })}
    </div>
  );
}

export function ToolpathPreview({ fileKey, load, project = false, large = false, readingText = TOOLPATH_TEXTS.reading, slowText }: ToolpathPreviewProps) {
  const [state, setState] = useState<PreviewState>({ kind: 'reading', slow: false });
  const [chosenPlate, setChosenPlate] = useState<number | null>(null);
  const [plates, setPlates] = useState<ProjectPlate[]>([]);
  const [shownPlate, setShownPlate] = useState<number | null>(null);
  const [readKey, setReadKey] = useState(fileKey);
  const loader = useRef(load);
  loader.current = load;

  // Another file forgets the plate chosen and the plates of the file before.
  if (readKey !== fileKey) {
    setReadKey(fileKey);
    setChosenPlate(null);
    setPlates([]);
    setShownPlate(null);
  }

  useEffect(() => {
    let current = true;
    let cancel = () => {};
    setState({ kind: 'reading', slow: false });
    const slow = setTimeout(() => current && setState((shown) => (shown.kind === 'reading' ? { kind: 'reading', slow: true } : shown)), SLOW_LOAD_MS);
    const show = (next: PreviewState) => current && setState(next);
    void (async () => {
      let bytes: Uint8Array | null;
      try {
        bytes = await loader.current();
      } catch (error) {
        return show({ kind: 'message', text: failureText(error, '') === ONLINE_ONLY ? TOOLPATH_TEXTS.inCloud : TOOLPATH_TEXTS.failed });
      } finally {
        clearTimeout(slow);
      }
      if (!current) return;
      if (!bytes) return show({ kind: 'message', text: TOOLPATH_TEXTS.notInLibrary });
      const reading = startToolpathWorker({ bytes, project, plate: chosenPlate });
      cancel = reading.cancel;
      let result: ToolpathResult;
      try {
        result = await reading.result;
      } catch {
        return show({ kind: 'message', text: TOOLPATH_TEXTS.failed });
      }
      if (!current) return;
      setPlates(result.plates);
      setShownPlate(result.plate);
      setState(stateOf(result));
    })();
    return () => {
      current = false;
      clearTimeout(slow);
      cancel();
    };
  }, [fileKey, chosenPlate, project]);

  if (state.kind === 'nothing') return null;
  const plate = plates.find((each) => each.index === shownPlate);
  const summary = plate ? plateSummary(plate) : null;
  return (
    <section data-testid="layer-preview" className={`flex flex-col gap-2 ${large ? 'min-h-64 flex-1 overflow-hidden bg-bg-alt p-4' : ''}`}>
      <h3 className={PANEL_HEADING}>Layers</h3>
      {plates.length > 1 && <PlateButtons plates={plates} shown={shownPlate} onChoose={setChosenPlate} />}
      {summary !== null && <p className="text-xs text-fg-muted">{`This plate: ${summary}`}</p>}
      {state.kind === 'reading' && (
        <p role="status" className="text-sm text-fg-muted">
          {state.slow && slowText ? slowText : readingText}
        </p>
      )}
      {state.kind === 'message' && <p className="text-sm text-fg-muted">{state.text}</p>}
      {state.kind === 'ready' && <LayerCanvas key={`${fileKey}:${shownPlate}`} toolpath={state.toolpath} large={large} />}
    </section>
  );
}
