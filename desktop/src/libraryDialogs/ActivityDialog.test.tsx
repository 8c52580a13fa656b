import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { ACTIVITY, listActivity } from '../records/activity';
import type { Json } from '../store/canonical';
import type { LibraryStore } from '../store/store';
import { FailingFiles } from '../store/testing/failingFiles';
import { openTestLibrary } from '../store/testing/testLibrary';
import { freezeDateAt } from '../ui/testing/frozenDate';
import { ActivityDialog } from './ActivityDialog';

const NOW = new Date(2025, 5, 15, 12, 0).getTime();
const HOUR = 3_600_000;

freezeDateAt(NOW);

/** The dialog as the library view hosts it: the listed entries again after every change of the store. */
function Host({ store, ...props }: { store: LibraryStore; readOnly: boolean; onOpenModel: (id: string) => void; onClose: () => void }) {
  const [events, setEvents] = useState(() => listActivity(store));
  useEffect(() => store.subscribe(() => setEvents(listActivity(store))), [store]);
  return <ActivityDialog store={store} events={events} canOpen={(id) => id === 'cube' || id === 'gone'} {...props} />;
}

const entries: [string, number, Record<string, Json>][] = [
  ['act-1', 1, { kind: 'print', by: 'Mac', fileID: 'cube', fileName: 'Cube', detail: '★★★' }],
  ['act-2', 5, { kind: 'upload', detail: '3 models' }],
  ['act-3', 30, { kind: 'delete', by: 'Linux', fileID: 'gone', detail: 'moved to Recently Deleted' }],
  ['act-4', 0.005, { kind: 'settings_change', fileID: 'purged', fileName: 'Old Part', detail: '0.2mm' }],
];

async function show({ files = new FailingFiles(), readOnly = false, count = entries.length } = {}) {
  const { store } = await openTestLibrary(files);
  await store.apply(
    entries.slice(0, count).map(([id, hoursAgo, fields]) => ({
      kind: ACTIVITY,
      id,
      changes: { timestamp: new Date(NOW - hoursAgo * HOUR).toISOString(), ...fields },
    })),
  );
  const onOpenModel = vi.fn();
  const onClose = vi.fn();
  render(<Host store={store} readOnly={readOnly} onOpenModel={onOpenModel} onClose={onClose} />);
  return { store, files, onOpenModel, onClose };
}

const rows = () => screen.queryAllByTestId('activity-row');
const count = () => screen.getByTestId('activity-count').textContent;
const clearButton = () => screen.queryByRole('button', { name: 'Clear…' });

describe('the Activity dialog', () => {
  it('is a modal dialog that lists the entries under day headings, newest first', async () => {
    await show();
    const dialog = screen.getByRole('dialog', { name: 'Activity' });
    expect([dialog.getAttribute('aria-modal'), dialog.dataset.testid, count()]).toEqual(['true', 'activity', '4 events']);
    expect(Array.from(dialog.querySelectorAll('h3')).map((heading) => heading.textContent)).toEqual(['Today', 'Yesterday']);
    expect(rows().map((row) => row.textContent)).toEqual([
      '⚙Windows changed the settings for “Old Part”0.2mm · just now',
      '🖨Mac printed “Cube”★★★ · 1 hour ago›',
      '↑Windows added3 models · 5 hours ago',
      `✕Linux deleted${'moved to Recently Deleted · '}6:00 AM›`,
    ]);
  });

  it('says "1 event" for one', async () => {
    await show({ count: 1 });
    expect(count()).toBe('1 event');
  });

  it('makes a row that names a model the library still has a button that closes and opens it', async () => {
    const { onOpenModel, onClose } = await show();
    const [purged, printed, added, deleted] = rows();
    expect(within(purged!).queryByRole('button')).toBeNull();
    expect(within(added!).queryByRole('button')).toBeNull();
    expect(within(deleted!).getByRole('button').title).toBe('Open this model');
    const open = within(printed!).getByRole('button');
    expect(open.title).toBe('Open Cube');
    fireEvent.click(open);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onOpenModel).toHaveBeenCalledWith('cube');
  });

  it('filters by kind, with its own text when nothing is of that kind', async () => {
    await show();
    const filters = () => screen.getAllByRole('button').filter((button) => button.hasAttribute('aria-pressed'));
    expect(filters().map((button) => [button.textContent, button.getAttribute('aria-pressed')])).toEqual([
      ['All', 'true'],
      ['Added', 'false'],
      ['Printed', 'false'],
      ['Deleted', 'false'],
      ['Settings', 'false'],
      ['Opened', 'false'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Printed' }));
    expect(screen.getByRole('button', { name: 'Printed' }).getAttribute('aria-pressed')).toBe('true');
    expect(rows().map((row) => row.textContent)).toEqual(['🖨Mac printed “Cube”★★★ · 1 hour ago›']);
    fireEvent.click(screen.getByRole('button', { name: 'Opened' }));
    expect(screen.getByText('Nothing of that kind yet.')).toBeTruthy();
    expect(count()).toBe('4 events');
  });

  it('asks before clearing, with Cancel focused, and gives the focus back to "Clear…"', async () => {
    await show();
    expect(clearButton()!.title).toBe('Remove every entry, on every PC that shares this library');
    fireEvent.click(clearButton()!);
    const confirmation = screen.getByRole('alertdialog', { name: 'Clear the activity feed' });
    expect(confirmation.textContent).toContain('Clear 4 entries? Print records in Stats stay as they are.');
    expect(clearButton()).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Cancel' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(clearButton());
  });

  it('clears every entry and says how many, then shows the empty feed', async () => {
    const { store } = await show({ count: 3 });
    fireEvent.click(clearButton()!);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Clear All' })));
    expect(screen.getByRole('status').textContent).toBe('Cleared 3 entries.');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect([count(), clearButton()]).toEqual(['0 events', null]);
    expect(screen.getByText('Nothing yet. Adding, printing and sharing models shows up here.')).toBeTruthy();
    expect(listActivity(store)).toEqual([]);
  });

  it('says "Cleared 1 entry." for one', async () => {
    await show({ count: 1 });
    fireEvent.click(clearButton()!);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Clear All' })));
    expect(screen.getByRole('status').textContent).toBe('Cleared 1 entry.');
  });

  it('on a failing library says the feed could not be cleared and keeps what was cleared so far cleared', async () => {
    const files = new FailingFiles();
    const { store } = await show({ files });
    files.writesLeft = 2;
    fireEvent.click(clearButton()!);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Clear All' })));
    expect(screen.getByRole('alert').textContent).toBe('The feed could not be cleared.');
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(count()).toBe('3 events');
    expect(store.deletedRecords(ACTIVITY).map((record) => record.id)).toEqual(['act-4']);
  });

  it('closes the confirmation on Escape first, then the dialog; a press outside closes it too', async () => {
    const { onClose } = await show();
    const dialog = screen.getByRole('dialog', { name: 'Activity' });
    fireEvent.click(clearButton()!);
    fireEvent.keyDown(screen.getByRole('button', { name: 'Cancel' }), { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog);
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('offers no clearing on a read-only library, and says so when there is nothing yet', async () => {
    await show({ readOnly: true });
    expect(clearButton()).toBeNull();
    cleanup();
    await show({ count: 0 });
    expect([count(), clearButton()]).toEqual(['0 events', null]);
    expect(screen.getByText('Nothing yet. Adding, printing and sharing models shows up here.')).toBeTruthy();
  });
});
