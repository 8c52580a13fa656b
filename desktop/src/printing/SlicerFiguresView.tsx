// The figures a slicer wrote into a sliced file, as a list of rows; a new file key reads again.

import { useEffect, useRef, useState } from 'react';

import { ONLINE_ONLY } from '../platform/types';
import { failureText } from '../ui/failureText';
import { figureRows } from './figureRows';
import { hasNoFigures, type SlicerFigures } from './figureLines';
import { readProjectFigures } from './projectPlates';
import { readSlicerFigures } from './slicerFigures';

export interface SlicerFiguresViewProps {
  /** Names the file: a new key reads again. */
  fileKey: string;
  /** The file's bytes, or null when it is not in the library folder. */
  load: () => Promise<Uint8Array | null>;
  /** The bytes are a sliced 3MF project. */
  project?: boolean;
}

export const FIGURES_TEXTS = {
  reading: 'Reading the slicer’s figures…',
  notInLibrary: 'The file is not in the library folder yet.',
  unsliced: 'No plate in this project has been sliced, so it holds no print figures.',
  inCloud: 'The file is in your cloud drive and not on this PC; open the model once to see these figures.',
  failed: 'The file could not be read.',
  none: 'The slicer left no figures in this file.',
} as const;

type FiguresState = { kind: 'reading' } | { kind: 'message'; text: string } | { kind: 'ready'; figures: SlicerFigures };

async function readFigures(load: () => Promise<Uint8Array | null>, project: boolean): Promise<FiguresState> {
  let bytes: Uint8Array | null;
  try {
    bytes = await load();
  } catch (error) {
    return { kind: 'message', text: failureText(error, '') === ONLINE_ONLY ? FIGURES_TEXTS.inCloud : FIGURES_TEXTS.failed };
  }
  if (!bytes) return { kind: 'message', text: FIGURES_TEXTS.notInLibrary };
  const figures = project ? await readProjectFigures(bytes) : await readSlicerFigures(bytes);
  if (!figures) return { kind: 'message', text: FIGURES_TEXTS.unsliced };
  if (hasNoFigures(figures)) return { kind: 'message', text: FIGURES_TEXTS.none };
  return { kind: 'ready', figures };
}

export function SlicerFiguresView({ fileKey, load, project = false }: SlicerFiguresViewProps) {
  const [state, setState] = useState<FiguresState>({ kind: 'reading' });
  const loader = useRef(load);
  loader.current = load;

  useEffect(() => {
    let current = true;
    setState({ kind: 'reading' });
    readFigures(() => loader.current(), project).then(
      (next) => current && setState(next),
      () => current && setState({ kind: 'message', text: FIGURES_TEXTS.failed }),
    );
    return () => {
      current = false;
    };
  }, [fileKey, project]);

  if (state.kind === 'reading') {
    return (
      <p role="status" className="text-sm text-fg-muted">
        {FIGURES_TEXTS.reading}
      </p>
    );
  }
  if (state.kind === 'message') return <p className="text-sm text-fg-muted">{state.text}</p>;
  return (
    <dl data-testid="gcode-facts" className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-sm">
      {figureRows(state.figures).map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-fg-subtle">{label}</dt>
          <dd className="min-w-0 break-words text-fg tabular-nums">{value}</dd>
        </div>
      ))}
    </dl>
  );
}
