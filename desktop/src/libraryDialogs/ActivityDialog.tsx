// The Activity dialog: the library's feed grouped by day, its filters, and clearing it after a
// confirmation. Rows that name a model the library still has open that model's page.

import { useState, type KeyboardEvent } from 'react';

import { activityFilters, activityKinds, clearActivity, relativeTimeText, type ActivityEntry, type ActivityKind } from '../records/activity';
import type { LibraryStore } from '../store/store';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { countText } from '../ui/countText';
import { useFocusReturn } from '../ui/focusTrap';
import { CloseIcon } from '../ui/icons';
import { ModalDialog } from '../ui/ModalDialog';
import { notificationDayText } from '../ui/timeTexts';

interface ActivityDialogProps {
  store: LibraryStore;
  /** The listed entries, newest first. */
  events: readonly ActivityEntry[];
  readOnly: boolean;
  /** Whether the library still has the model (listed or recently deleted). */
  canOpen: (id: string) => boolean;
  onOpenModel: (id: string) => void;
  onClose: () => void;
}

type Outcome = { role: 'status' | 'alert'; text: string } | null;


interface DayGroup {
  day: string;
  entries: ActivityEntry[];
}

/** Consecutive entries with the same day heading form one group. */
function dayGroups(entries: readonly ActivityEntry[], now: number): DayGroup[] {
  const groups: DayGroup[] = [];
  for (const entry of entries) {
    const day = notificationDayText(Date.parse(entry.timestamp), now);
    const last = groups[groups.length - 1];
    if (last && last.day === day) last.entries.push(entry);
    else groups.push({ day, entries: [entry] });
  }
  return groups;
}

function RowText({ entry, now }: { entry: ActivityEntry; now: number }) {
  const { icon, verb } = activityKinds[entry.kind];
  return (
    <>
      <span aria-hidden="true" className="w-6 shrink-0 text-center">
        {icon}
      </span>
      <span className="min-w-0 flex-1">
        <span className="block text-sm text-fg">
          <strong>{entry.by}</strong> {verb}
          {entry.fileName !== null && ` “${entry.fileName}”`}
        </span>
        <span className="block text-xs text-fg-subtle">
          {entry.detail !== null && `${entry.detail} · `}
          {relativeTimeText(Date.parse(entry.timestamp), now)}
        </span>
      </span>
    </>
  );
}

function Row({ entry, now, canOpen, onOpen }: { entry: ActivityEntry; now: number; canOpen: boolean; onOpen: () => void }) {
  const line = 'flex w-full items-start gap-2 rounded-lg px-3 py-2 text-left';
  if (!canOpen) {
    return (
      <li data-testid="activity-row" className={line}>
        <RowText entry={entry} now={now} />
      </li>
    );
  }
  return (
    <li data-testid="activity-row">
      <button type="button" title={entry.fileName !== null ? `Open ${entry.fileName}` : 'Open this model'} onClick={onOpen} className={`${line} hover:bg-card-hover`}>
        <RowText entry={entry} now={now} />
        <span aria-hidden="true" className="self-center text-fg-subtle">
          ›
        </span>
      </button>
    </li>
  );
}

function ClearConfirmation({ count, clearing, onClear, onCancel }: { count: number; clearing: boolean; onClear: () => void; onCancel: () => void }) {
  return (
    <div role="alertdialog" aria-label="Clear the activity feed" className="mx-4 mb-3 space-y-3 rounded-lg border border-line-bright bg-card p-3">
      <p className="text-sm text-fg">Clear {countText(count, 'entry', 'entries')}? Print records in Stats stay as they are.</p>
      <div className="flex gap-2">
        <button type="button" disabled={clearing} onClick={onClear} className="rounded-lg bg-bad px-3 py-1.5 text-sm font-semibold text-on-accent disabled:opacity-40">
          Clear All
        </button>
        <button type="button" autoFocus onClick={onCancel} className={BORDERED_BUTTON}>
          Cancel
        </button>
      </div>
    </div>
  );
}

export function ActivityDialog({ store, events, readOnly, canOpen, onOpenModel, onClose }: ActivityDialogProps) {
  const [filter, setFilter] = useState<ActivityKind | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const focusReturn = useFocusReturn();
  const now = Date.now();
  const shown = filter === null ? events : events.filter((entry) => entry.kind === filter);

  const cancel = () => {
    setConfirming(false);
    focusReturn.back();
  };
  const clear = async () => {
    setClearing(true);
    try {
      const cleared = await clearActivity(store);
      setOutcome({ role: 'status', text: `Cleared ${countText(cleared, 'entry', 'entries')}.` });
    } catch {
      setOutcome({ role: 'alert', text: 'The feed could not be cleared.' });
    }
    setClearing(false);
    setConfirming(false);
  };
  const open = (id: string) => {
    onClose();
    onOpenModel(id);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    if (confirming) cancel();
    else onClose();
  };

  return (
    <ModalDialog label="Activity" testId="activity" onClose={onClose} onKeyDown={onKeyDown} className="flex max-h-[80vh] w-full max-w-lg flex-col">
      <header className="flex items-center gap-3 px-4 py-3">
        <h2 className="text-base font-semibold text-fg">Activity</h2>
        <span data-testid="activity-count" className="text-xs text-fg-subtle">
          {countText(events.length, 'event', 'events')}
        </span>
        <span className="flex-1" />
        {events.length > 0 && !readOnly && !confirming && (
          <button
            ref={focusReturn.target}
            type="button"
            title="Remove every entry, on every PC that shares this library"
            onClick={() => {
              setOutcome(null);
              setConfirming(true);
            }}
            className={BORDERED_BUTTON}
          >
            Clear…
          </button>
        )}
        <button type="button" aria-label="Close" onClick={onClose} className="rounded-lg p-1.5 text-fg-muted hover:bg-card-hover">
          <CloseIcon />
        </button>
      </header>
      {confirming && <ClearConfirmation count={events.length} clearing={clearing} onClear={() => void clear()} onCancel={cancel} />}
      {outcome !== null && (
        <p role={outcome.role} className={`mx-4 mb-3 text-sm ${outcome.role === 'alert' ? 'text-bad' : 'text-fg-muted'}`}>
          {outcome.text}
        </p>
      )}
      <div className="flex flex-wrap gap-1.5 px-4 pb-3">
        {activityFilters.map((choice) => (
          <button
            key={choice.label}
            type="button"
            aria-pressed={choice.kind === filter}
            onClick={() => setFilter(choice.kind)}
            className={
              choice.kind === filter
                ? 'rounded-full bg-accent px-3 py-1 text-xs font-semibold text-on-accent'
                : 'rounded-full border border-line-bright px-3 py-1 text-xs text-fg-muted hover:bg-card-hover'
            }
          >
            {choice.label}
          </button>
        ))}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-3">
        {shown.length === 0 ? (
          <p className="px-2 py-6 text-center text-sm text-fg-subtle">
            {filter === null ? 'Nothing yet. Adding, printing and sharing models shows up here.' : 'Nothing of that kind yet.'}
          </p>
        ) : (
          dayGroups(shown, now).map((group, at) => (
            <section key={`${group.day}-${at}`}>
              {group.day !== '' && (
                <h3 className="sticky top-0 bg-surface px-3 py-1 text-xs font-semibold uppercase tracking-wider text-fg-subtle">{group.day}</h3>
              )}
              <ul>
                {group.entries.map((entry) => (
                  <Row
                    key={entry.id}
                    entry={entry}
                    now={now}
                    canOpen={entry.fileID !== null && canOpen(entry.fileID)}
                    onOpen={() => open(entry.fileID!)}
                  />
                ))}
              </ul>
            </section>
          ))
        )}
      </div>
    </ModalDialog>
  );
}
