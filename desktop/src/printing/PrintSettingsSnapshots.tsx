// A model's snapshots behind a toggle: keeping the current print settings under a label, and
// putting back or deleting a kept one.

import { useState } from 'react';

import { useLibrary, useStoreChanges } from '../library/libraryContext';
import { deleteSnapshot, listSnapshots, SNAPSHOT, takeSnapshot } from '../printRecords/snapshots';
import type { ItemView } from '../records/itemView';
import { saveModelPrintSettings } from '../records/presets';
import { summarizePrintSettings, type PrintSettings } from '../records/printSettings';
import { SMALL_BORDERED_BUTTON } from '../ui/buttonClasses';
import type { RunChange } from '../ui/oneAtATime';
import { SETTINGS_FIELD } from './PrintSettingsFields';

interface PrintSettingsSnapshotsProps {
  item: ItemView;
  readOnly: boolean;
  /** What "Save" keeps: the open draft's settings, else those shown; null when there are none. */
  kept: PrintSettings | null;
  busy: boolean;
  run: RunChange;
  open: boolean;
  onToggle: () => void;
}

const MAX_LABEL = 60;

/** The date of a time stamp in the user's words, empty when it reads as no date. */
function snapshotDate(timestamp: string): string {
  const time = Date.parse(timestamp);
  return Number.isNaN(time) ? '' : new Date(time).toLocaleDateString(undefined, { dateStyle: 'medium' });
}

export function PrintSettingsSnapshots({ item, readOnly, kept, busy, run, open, onToggle }: PrintSettingsSnapshotsProps) {
  const { libraryStore: store } = useLibrary();
  useStoreChanges(store, SNAPSHOT);
  const [label, setLabel] = useState('');
  const snapshots = listSnapshots(store, item.id);
  const save = (settings: PrintSettings) =>
    void run(async () => {
      await takeSnapshot(store, item, label, settings);
      setLabel('');
    });
  return (
    <div>
      <button type="button" aria-expanded={open} onClick={onToggle} className="text-xs font-semibold text-fg-muted hover:text-fg">
        {`Snapshots${snapshots.length > 0 ? ` (${snapshots.length})` : ''} ${open ? '▲' : '▼'}`}
      </button>
      {open && (
        <div data-testid="snapshots" className="mt-2 space-y-2">
          {!readOnly && (
            <div className="flex gap-2">
              <input
                aria-label="Snapshot label"
                placeholder="A label, such as Before the brim change"
                maxLength={MAX_LABEL}
                value={label}
                onChange={(event) => setLabel(event.target.value)}
                className={SETTINGS_FIELD}
              />
              <button
                type="button"
                title="Keep the current print settings as a named snapshot"
                disabled={kept === null || busy}
                onClick={() => kept !== null && save(kept)}
                className={SMALL_BORDERED_BUTTON}
              >
                Save
              </button>
            </div>
          )}
          {snapshots.length === 0 && <p className="text-xs text-fg-subtle">No snapshots yet. A snapshot keeps this model’s settings under a label, up to ten.</p>}
          <ul className="space-y-1.5">
            {snapshots.map((snapshot) => (
              <li key={snapshot.id} data-testid="snapshot" className="rounded-lg border border-line px-2.5 py-1.5">
                <div className="flex items-center gap-2 text-sm">
                  <span className="min-w-0 flex-1 truncate text-fg">{snapshot.label}</span>
                  <span className="text-xs text-fg-subtle">{snapshotDate(snapshot.timestamp)}</span>
                  {!readOnly && (
                    <>
                      <button
                        type="button"
                        title="Make these the model's print settings"
                        disabled={busy}
                        onClick={() => void run(() => saveModelPrintSettings(store, item, snapshot.settings))}
                        className={SMALL_BORDERED_BUTTON}
                      >
                        Use
                      </button>
                      <button
                        type="button"
                        aria-label={`Delete the snapshot ${snapshot.label}`}
                        disabled={busy}
                        onClick={() => void run(() => deleteSnapshot(store, snapshot))}
                        className={SMALL_BORDERED_BUTTON}
                      >
                        Delete
                      </button>
                    </>
                  )}
                </div>
                <p className="text-xs text-fg-muted">{summarizePrintSettings(snapshot.settings)}</p>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
