// The Repair Mesh dialog over the model page: repairs the model's STL, shows what changed, and
// saves the repaired file as the library's copy.

import { useEffect, useRef, useState, type ReactNode } from 'react';

import { useLibrary } from '../library/libraryContext';
import { meshHealth, type ItemView } from '../records/itemView';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { useEscapeToClose } from '../ui/escapeToClose';
import { failureText } from '../ui/failureText';
import { CloseIcon } from '../ui/icons';
import type { MeasuredStl } from '../viewer/measurements';
import { stlWork } from '../viewer/modelGeometry';
import type { RepairResult } from '../viewer/repair';
import { FILE_NOT_IN_LIBRARY } from '../viewer/viewerTexts';
import { replaceModelFile } from './fileReplacement';

export interface RepairMeshDialogProps {
  item: ItemView;
  onClose: () => void;
}

type Repaired = RepairResult & MeasuredStl;
type RepairState = { kind: 'ready' } | { kind: 'working' } | { kind: 'done'; result: Repaired } | { kind: 'failed'; message: string };

const healthWords = { good: 'Clean', warning: 'Warnings', error: 'Problems' } as const;
const healthColours = { good: 'text-good', warning: 'text-warn', error: 'text-bad' } as const;
const MAIN_BUTTON = 'rounded-lg bg-accent px-3 py-1.5 text-sm font-semibold text-on-accent disabled:opacity-40';

const count = (value: number) => value.toLocaleString();

function Measured({ item }: { item: ItemView }) {
  if (!item.measurements) return <p className="text-sm text-fg-muted">This model has not been measured yet.</p>;
  const health = meshHealth(item.measurements);
  return (
    <dl className="space-y-1 text-sm">
      <div className="flex gap-2">
        <dt className="w-20 text-fg-muted">Triangles</dt>
        <dd className="tabular-nums">{count(item.measurements.triangles)}</dd>
      </div>
      {health && (
        <div className="flex gap-2">
          <dt className="w-20 text-fg-muted">Health</dt>
          <dd>
            <span className={healthColours[health.health]}>{healthWords[health.health]}</span>
            {health.issues.map((issue) => (
              <span key={issue} className="block text-fg-muted">
                › {issue}
              </span>
            ))}
          </dd>
        </div>
      )}
    </dl>
  );
}

function Tile({ label, value, unit, colour = 'text-fg' }: { label: string; value: number; unit: string; colour?: string }) {
  return (
    <div className="flex-1 rounded-lg border border-line-bright bg-card p-3 text-center">
      <div className="text-xs text-fg-muted">{label}</div>
      <div className={`text-xl font-semibold tabular-nums ${colour}`}>{count(value)}</div>
      <div className="text-xs text-fg-subtle">{unit}</div>
    </div>
  );
}

export function RepairMeshDialog({ item, onClose }: RepairMeshDialogProps) {
  const { libraryStore, readModel } = useLibrary();
  const [state, setState] = useState<RepairState>({ kind: 'ready' });
  const [saving, setSaving] = useState(false);
  const open = useRef(true);
  const close = useRef(onClose);
  close.current = onClose;

  useEscapeToClose(onClose);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  /** A repair still running when the dialog closes finishes, and its result is dropped. */
  const show = (next: RepairState) => {
    if (open.current) setState(next);
  };

  const repair = async () => {
    setState({ kind: 'working' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    try {
      const bytes = await readModel(item);
      if (!bytes) throw new Error(FILE_NOT_IN_LIBRARY);
      show({ kind: 'done', result: await stlWork.repair(bytes) });
    } catch (error) {
      show({ kind: 'failed', message: failureText(error, 'The file could not be read.') });
    }
  };

  const save = async ({ bytes, measurements }: Repaired) => {
    setSaving(true);
    try {
      await replaceModelFile(libraryStore, item, { bytes, measurements, from: item.sha256 }, 'repair');
      if (open.current) close.current();
    } catch (error) {
      show({ kind: 'failed', message: failureText(error, 'The repaired file could not be saved.') });
    } finally {
      if (open.current) setSaving(false);
    }
  };

  let body: ReactNode;
  switch (state.kind) {
    case 'ready':
      body = (
        <>
          <div className="rounded-lg border border-line-bright bg-card p-3">
            <Measured item={item} />
          </div>
          <p className="text-sm text-fg-muted">
            Repair removes triangles with no area or with broken corners, joins corners that sit in the same place, and works out each face’s direction
            again. It does not fill holes. You see the result before anything is saved.
          </p>
          <button type="button" className={MAIN_BUTTON} onClick={() => void repair()}>
            Repair Now
          </button>
        </>
      );
      break;
    case 'working':
      body = (
        <p role="status" className="text-sm text-fg-muted">
          Repairing… This can take a moment for a large model.
        </p>
      );
      break;
    case 'done': {
      const { result } = state;
      body = (
        <>
          <div data-testid="repair-result" className="flex gap-2">
            <Tile label="Before" value={result.originalTriangles} unit="triangles" />
            <Tile label="After" value={result.repairedTriangles} unit="triangles" colour="text-good" />
            <Tile label="Fixed" value={result.issuesFixed} unit="issues" colour="text-accent" />
          </div>
          {result.issuesFixed === 0 || result.repairedTriangles === 0 ? (
            <>
              {result.issuesFixed === 0 ? (
                <p className="text-sm text-fg-muted">Nothing needed fixing: every triangle has an area and no corners needed joining. The file stays as it is.</p>
              ) : (
                <p className="text-sm text-bad">The repair would leave no triangles, so it cannot be saved.</p>
              )}
              <button type="button" className={BORDERED_BUTTON} onClick={onClose}>
                Close
              </button>
            </>
          ) : (
            <>
              <p className="text-sm text-fg-muted">
                Saving rewrites the library’s copy; the file you added it from is not touched. Undo under Info puts the earlier file back.
              </p>
              <div className="flex gap-2">
                <button type="button" disabled={saving} className={MAIN_BUTTON} onClick={() => void save(result)}>
                  {saving ? 'Saving…' : 'Save Repaired File'}
                </button>
                <button type="button" className={BORDERED_BUTTON} onClick={onClose}>
                  Discard
                </button>
              </div>
            </>
          )}
        </>
      );
      break;
    }
    case 'failed':
      body = (
        <>
          <p role="alert" className="text-sm text-bad">
            {state.message}
          </p>
          <div className="flex gap-2">
            <button type="button" className={MAIN_BUTTON} onClick={() => void repair()}>
              Try Again
            </button>
            <button type="button" className={BORDERED_BUTTON} onClick={onClose}>
              Cancel
            </button>
          </div>
        </>
      );
  }

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div role="dialog" aria-modal="true" aria-label="Repair mesh" data-testid="repair" className="w-full max-w-md space-y-3 rounded-xl border border-line-bright bg-surface p-4 text-fg shadow-2xl">
        <div className="flex items-start gap-2">
          <div className="min-w-0 flex-1">
            <h2 className="text-base font-semibold">Repair Mesh</h2>
            <p title={item.displayName} className="truncate text-xs text-fg-muted">
              {item.displayName}
            </p>
          </div>
          <button type="button" aria-label="Close" className="rounded-md p-1 text-fg-muted hover:bg-card-hover" onClick={onClose}>
            <CloseIcon />
          </button>
        </div>
        {body}
      </div>
    </div>
  );
}
