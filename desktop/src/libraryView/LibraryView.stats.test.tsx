import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';

import { platform } from '../platform/platform';
import { JOURNAL } from '../printRecords/journal';
import { achievementsSeenOf, SETTING } from '../printRecords/librarySettings';
import { ITEM } from '../records/itemView';
import type { Operation } from '../store/store';
import type { LibraryStore } from '../store/store';
import { openTestLibrary, reopenReadOnly } from '../store/testing/testLibrary';
import { LibraryView } from './LibraryView';
import { loadModelPage } from './ModelPageOnDemand';
import { nextFrame, prepareLibraryViewTests } from './testing/viewTestSetup';

// The model page's code, loaded as the view loads it once its first screen is painted, so that a
// model opened from the journal shows at once.
beforeAll(() => loadModelPage(), 60_000);

prepareLibraryViewTests();
const settle = (store: LibraryStore) =>
  act(async () => {
    if (store.readOnlyReason === null) await store.apply([]);
    await nextFrame();
  });

const bracket: Operation = { kind: ITEM, id: 'bracket', changes: { displayName: 'Bracket', originalFilename: 'Bracket.stl', ext: 'stl', importedAt: '2025-01-01T00:00:00.000Z' } };
const print = (id: string, change: Record<string, unknown> = {}): Operation => ({
  kind: JOURNAL,
  id,
  changes: { fileID: 'bracket', timestamp: new Date().toISOString(), success: true, rating: 4, estimatedGrams: 10, ...change } as never,
});
const allSeen: Operation = {
  kind: SETTING,
  id: 'achievements',
  changes: Object.fromEntries(['first-model', 'first-collection', 'first-spool', 'first-print', 'ten-prints', 'five-stars'].map((id) => [`seen.${id}`, true])),
};

async function shown(operations: Operation[] = [], change: { readOnly?: boolean } = {}) {
  const opened = await openTestLibrary();
  if (operations.length > 0) await opened.store.apply(operations);
  const { store } = change.readOnly ? await reopenReadOnly(opened.files) : opened;
  await act(async () => void render(<LibraryView libraryStore={store} folderLabel="/lib" adoptPicked={0} adoptProgress={{ carried: 0 }} onChangeFolder={() => {}} />));
  await settle(store);
  return store;
}

const keys = (init: KeyboardEventInit) => act(async () => void fireEvent.keyDown(document.activeElement ?? document.body, init));
/** Ctrl+Alt+T as a real keyboard gives it: jsdom takes Ctrl and Alt together for AltGraph. */
const ctrlAltT = () =>
  act(async () => {
    const event = new KeyboardEvent('keydown', { ctrlKey: true, altKey: true, key: 't', code: 'KeyT', bubbles: true });
    Object.defineProperty(event, 'getModifierState', { value: () => false });
    (document.activeElement ?? document.body).dispatchEvent(event);
  });
const statusText = () => screen.queryByRole('status')?.textContent ?? '';
const statsShown = () => screen.queryByTestId('stats') !== null;
const modelsShown = () => document.getElementById('models') !== null;

describe('Stats & Journal in the library view', () => {
  it('takes the place of the models from the sidebar or Ctrl+Alt+T, and Close, a section or Find leave it', async () => {
    await shown([bracket, print('p1'), allSeen]);
    fireEvent.click(screen.getByTestId('open-stats'));
    expect([statsShown(), modelsShown()]).toEqual([true, false]);
    expect(screen.getByTestId('stat-prints').textContent).toBe('Prints1');
    expect(screen.getByTestId('open-stats').getAttribute('aria-current')).toBe('page');
    fireEvent.click(within(screen.getByTestId('stats')).getByRole('button', { name: 'Close' }));
    expect([statsShown(), modelsShown()]).toEqual([false, true]);

    await ctrlAltT();
    expect(statsShown()).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /^Starred/ }));
    expect(statsShown()).toBe(false);

    await ctrlAltT();
    await keys({ ctrlKey: true, key: 'f', code: 'KeyF' });
    expect([statsShown(), document.activeElement?.getAttribute('type')]).toEqual([false, 'search']);
  });

  it('opens the activity feed over it, and a model from its journal in place of it', async () => {
    await shown([bracket, print('p1'), allSeen]);
    fireEvent.click(screen.getByTestId('open-stats'));
    fireEvent.click(screen.getByRole('button', { name: 'Activity' }));
    expect([statsShown(), screen.queryByTestId('activity') !== null]).toEqual([true, true]);
    fireEvent.click(within(screen.getByTestId('activity')).getAllByRole('button', { name: /close/i })[0]!);
    fireEvent.click(within(screen.getByTestId('journal-entry')).getByRole('button', { name: 'Bracket' }));
    expect(statsShown()).toBe(false);
    await vi.waitFor(() => expect(screen.queryByTestId('detail-panel')).not.toBeNull());
  });

  it('shows the weekly goal badge, which opens the page, and none without a goal', async () => {
    const store = await shown([bracket, print('p1'), allSeen]);
    expect(screen.queryByTestId('weekly-goal')).toBeNull();
    await act(async () => void (await store.put(SETTING, 'goals', { weeklyGoal: 3 })));
    await settle(store);
    expect(screen.getByTestId('weekly-goal').textContent).toBe('1/3');
    fireEvent.click(screen.getByTestId('weekly-goal'));
    expect(statsShown()).toBe(true);
    expect(screen.getByTestId('stat-week').textContent).toBe('This week1 of 3');
  });
});

describe('the budget and achievement notices', () => {
  it('warns once at 80% of the budget, then once when it is passed', async () => {
    const store = await shown([bracket, allSeen, { kind: SETTING, id: 'goals', changes: { monthlyBudget: 10 } }, print('p1', { costUsd: 9 })]);
    expect(statusText()).toBe("This month's prints have used 80% of your filament budget.");
    await act(async () => void (await store.apply([print('p2', { costUsd: 0.5 })])));
    await settle(store);
    expect(statusText()).toBe("This month's prints have used 80% of your filament budget.");
    await act(async () => void (await store.apply([print('p3', { costUsd: 1 })])));
    await settle(store);
    expect(statusText()).toBe("This month's prints have used 80% of your filament budget. This month's prints have passed your filament budget.");
  });

  it('passing the budget at once gives no later warning', async () => {
    const store = await shown([bracket, allSeen, { kind: SETTING, id: 'goals', changes: { monthlyBudget: 10 } }, print('p1', { costUsd: 12 })]);
    expect(statusText()).toBe("This month's prints have passed your filament budget.");
    await act(async () => void (await store.put(SETTING, 'goals', { monthlyBudget: 14 })));
    await settle(store);
    expect(statusText()).toBe("This month's prints have passed your filament budget.");
  });

  it('names new achievements once and marks them seen', async () => {
    const store = await shown([bracket, print('p1', { rating: 5 })]);
    expect(statusText()).toBe('📦 Achievement unlocked: First model. You added a model to your library. 2 more in Stats.');
    expect([...achievementsSeenOf(store)].sort()).toEqual(['first-model', 'first-print', 'five-stars']);
    fireEvent.click(screen.getByTestId('open-stats'));
    fireEvent.click(within(screen.getByTestId('stats')).getByRole('button', { name: 'Close' }));
    await settle(store);
    expect(statusText()).toBe('📦 Achievement unlocked: First model. You added a model to your library. 2 more in Stats.');
  });

  it('gives no achievement notice in a read-only library', async () => {
    const store = await shown([bracket], { readOnly: true });
    expect(statusText()).toBe('');
    expect(achievementsSeenOf(store).size).toBe(0);
  });
});

describe('the export commands', () => {
  const paletteRun = async (query: string) => {
    await keys({ ctrlKey: true, key: 'k', code: 'KeyK' });
    const field = within(screen.getByTestId('palette')).getByRole('combobox');
    fireEvent.change(field, { target: { value: query } });
    await act(async () => void fireEvent.keyDown(field, { key: 'Enter' }));
  };

  it('saves the CSV under the dated name and tells its name; a cancel says nothing', async () => {
    await shown([bracket, allSeen]);
    const saveCsv = vi.spyOn(platform, 'saveCsv').mockResolvedValue('corvantile-today.csv');
    await paletteRun('Export CSV');
    const [text, suggested] = saveCsv.mock.calls[0]!;
    expect(text.split('\r\n')[1]!.startsWith('"Bracket"')).toBe(true);
    expect(suggested).toMatch(/^corvantile-\d{4}-\d{2}-\d{2}\.csv$/);
    expect(statusText()).toBe('Saved corvantile-today.csv.');
    saveCsv.mockResolvedValue(null);
    await paletteRun('Export CSV');
    expect(statusText()).toBe('Saved corvantile-today.csv.');
    saveCsv.mockRejectedValue('The file could not be saved: Permission denied (os error 13)');
    await paletteRun('Export CSV');
    expect(statusText()).toBe('The file could not be saved: Permission denied (os error 13)');
  });

  it('prints the report with Ctrl+Shift+P and removes it after printing', async () => {
    await shown([bracket, allSeen]);
    const printed = vi.fn();
    vi.stubGlobal('print', printed);
    await keys({ ctrlKey: true, shiftKey: true, key: 'P', code: 'KeyP' });
    expect(printed).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('report-model').textContent).toContain('Bracket');
    await act(async () => void window.dispatchEvent(new Event('afterprint')));
    expect(screen.queryByTestId('report')).toBeNull();
  });

  it('opens the poster from the palette and from the page', async () => {
    await shown([bracket, allSeen]);
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    await paletteRun('Library Poster');
    expect(screen.getByTestId('poster')).toBeTruthy();
    fireEvent.click(within(screen.getByTestId('poster')).getByRole('button', { name: 'Close' }));
    fireEvent.click(screen.getByTestId('open-stats'));
    fireEvent.click(screen.getByRole('button', { name: 'Library Poster…' }));
    expect(screen.getByTestId('poster')).toBeTruthy();
  });
});
