import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { TestLibraryProvider } from '../library/testing/libraryProvider';
import { platform } from '../platform/platform';
import { testJournalEntry } from '../printRecords/testing/testJournal';
import { testItem } from '../records/testing/testItems';
import { openTestLibrary } from '../store/testing/testLibrary';
import { achievementSnapshot } from './achievements';
import { LibraryPoster } from './LibraryPoster';
import { PrintableReport } from './PrintableReport';
import { StatisticsPage } from './StatisticsPage';
import { WeeklyGoalBadge } from './WeeklyGoalBadge';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const noAchievements = achievementSnapshot({ live: [], journal: [], collections: [], spools: [] }, new Set());
const hour = 3_600_000;

function stats(change: Partial<Parameters<typeof StatisticsPage>[0]> = {}) {
  const actions = { onOpenActivity: vi.fn(), onOpenPoster: vi.fn(), onOpen: vi.fn(), onClose: vi.fn() };
  render(<StatisticsPage models={[]} journal={[]} goals={{ weeklyGoal: 0, monthlyBudget: 0 }} spend={0} achievements={noAchievements} {...actions} {...change} />);
  return actions;
}
const figure = (id: string) => screen.getByTestId(id).textContent;

describe('StatisticsPage', () => {
  it('shows dashes and the empty journal with no prints, and every achievement locked', () => {
    stats();
    expect([figure('stat-prints'), figure('stat-succeeded'), figure('stat-filament'), figure('stat-week'), figure('stat-month')]).toEqual([
      'Prints0',
      'Succeeded—',
      'Filament0.00 kg',
      'This week0',
      'This month$0.00',
    ]);
    expect(screen.getByTestId('no-prints').textContent).toBe('No prints logged yet. Open a model and choose Log Print.');
    expect(screen.queryByTestId('budget-meter')).toBeNull();
    const achievements = screen.getAllByTestId('achievement');
    expect(achievements.map((one) => [one.dataset.unlocked, one.textContent])).toEqual([
      ['false', '📦First modelNot yet'],
      ['false', '🗂CollectorNot yet'],
      ['false', '🧵Spooled upNot yet'],
      ['false', '🖨First printNot yet'],
      ['false', '🔟Ten printsNot yet'],
      ['false', '⭐Five starsNot yet'],
    ]);
  });

  it('figures the prints against the goal and the budget, and lists the journal with its facts', () => {
    const bracket = testItem({ id: 'b', displayName: 'Bracket' });
    const now = Date.now();
    const journal = [
      testJournalEntry({ id: '1', fileID: 'b', timestamp: new Date(now - hour).toISOString(), rating: 4, estimatedGrams: 1200.5, actualDurationSeconds: 5400, note: 'Clean' }),
      testJournalEntry({ id: '2', fileID: 'b', timestamp: new Date(now - 2 * hour).toISOString(), success: false, rating: 3, estimatedGrams: 50 }),
      testJournalEntry({ id: '3', fileID: 'gone', timestamp: new Date(now - 30 * 24 * hour).toISOString() }),
    ];
    const snapshot = achievementSnapshot({ live: [bracket], journal, collections: [], spools: [] }, new Set());
    const actions = stats({ models: [bracket], journal, goals: { weeklyGoal: 3, monthlyBudget: 10 }, spend: 8.5, achievements: snapshot });
    expect([figure('stat-prints'), figure('stat-succeeded'), figure('stat-filament'), figure('stat-week'), figure('stat-month')]).toEqual([
      'Prints3',
      'Succeeded67%',
      'Filament1.25 kg',
      'This week2 of 3',
      'This month$8.50 of $10.00',
    ]);
    expect(screen.getByTestId('budget-meter').dataset.level).toBe('warning');
    const rows = screen.getAllByTestId('journal-entry');
    expect(rows.map((row) => [...row.children].slice(1).map((part) => part.textContent))).toEqual([
      ['Bracket', '✓ Success', '★★★★', '1200.5 g', '1 h 30 min', 'Clean'],
      ['Bracket', '✗ Failed', '50 g'],
      ['gone', '✓ Success'],
    ]);
    fireEvent.click(within(rows[0]!).getByRole('button', { name: 'Bracket' }));
    expect(actions.onOpen).toHaveBeenCalledWith(bracket);
    expect(screen.getAllByTestId('achievement').filter((one) => one.dataset.unlocked === 'true')).toHaveLength(2);
    for (const [name, action] of [['Activity', 'onOpenActivity'], ['Library Poster…', 'onOpenPoster'], ['Close', 'onClose']] as const) {
      fireEvent.click(screen.getByRole('button', { name }));
      expect(actions[action]).toHaveBeenCalledTimes(1);
    }
  });

  it.each([
    [7.99, 10, 'good'],
    [8, 10, 'warning'],
    [10, 10, 'bad'],
    [25, 10, 'bad'],
  ])('draws a spend of %d of %d as %s', (spend, budget, level) => {
    stats({ spend, goals: { weeklyGoal: 0, monthlyBudget: budget } });
    const meter = screen.getByTestId('budget-meter');
    expect(meter.dataset.level).toBe(level);
    expect(Number(meter.getAttribute('aria-valuenow'))).toBe(Math.min(100, Math.round((spend / budget) * 100)));
  });

  it('shows the journal a hundred at a time', () => {
    const journal = Array.from({ length: 250 }, (_, n) => testJournalEntry({ id: `e${n}`, timestamp: new Date(Date.UTC(2025, 0, 1) - n * hour).toISOString() }));
    stats({ journal });
    expect(screen.getAllByTestId('journal-entry')).toHaveLength(100);
    expect(screen.getByText('Showing 100 of 250.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show More' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show More' }));
    expect(screen.getAllByTestId('journal-entry')).toHaveLength(250);
    expect(screen.queryByRole('button', { name: 'Show More' })).toBeNull();
  });
});

describe('WeeklyGoalBadge', () => {
  it.each([
    [0, 3, '0/3', 'bg-accent', '0%'],
    [2, 3, '2/3', 'bg-accent', `${(2 / 3) * 100}%`],
    [3, 3, '3/3', 'bg-good', '100%'],
    [5, 3, '5/3', 'bg-good', '100%'],
  ])('shows %d of %d as %s', (count, goal, text, colour, width) => {
    const onOpen = vi.fn();
    render(<WeeklyGoalBadge count={count} goal={goal} onOpen={onOpen} />);
    const badge = screen.getByTestId('weekly-goal');
    expect(badge.textContent).toBe(text);
    expect(badge.getAttribute('aria-label')).toBe(`Weekly goal: ${count} of ${goal} prints`);
    expect(badge.title).toBe(`${count} of ${goal} prints logged in the last seven days. Stats has the details.`);
    const bar = screen.getByTestId('weekly-goal-bar');
    expect(bar.className).toContain(colour);
    expect(bar.style.width).toBe(width);
    fireEvent.click(badge);
    expect(onOpen).toHaveBeenCalledTimes(1);
  });
});

describe('LibraryPoster', () => {
  const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  async function poster() {
    const { store } = await openTestLibrary();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    vi.spyOn(HTMLCanvasElement.prototype, 'toBlob').mockImplementation((done) => done(new Blob([PNG], { type: 'image/png' })));
    await act(async () =>
      void render(
        <TestLibraryProvider store={store}>
          <LibraryPoster models={[testItem()]} prints={3} onClose={() => {}} />
        </TestLibraryProvider>,
      ),
    );
    const canvas = screen.getByTestId('poster-canvas') as HTMLCanvasElement;
    expect([canvas.width, canvas.height]).toEqual([1080, 1350]);
  }
  const save = () => act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Save Picture…' })));

  it('saves the canvas as a PNG under the poster name and says where', async () => {
    await poster();
    const saveImage = vi.spyOn(platform, 'saveImage').mockResolvedValue('corvantile-poster.png');
    await save();
    expect(saveImage).toHaveBeenCalledWith(PNG, 'corvantile-poster');
    expect(screen.getByTestId('poster-message').textContent).toBe('Saved corvantile-poster.png.');
  });

  it('says nothing for a cancelled save and shows a failure', async () => {
    await poster();
    const saveImage = vi.spyOn(platform, 'saveImage').mockResolvedValue(null);
    await save();
    expect(screen.queryByTestId('poster-message')).toBeNull();
    saveImage.mockRejectedValue('The file could not be saved: No space left on device (os error 28)');
    await save();
    expect(screen.getByTestId('poster-message').textContent).toBe('The file could not be saved: No space left on device (os error 28)');
  });
});

describe('PrintableReport', () => {
  it('prints the live models and the journal in a print-only layer, and is done at afterprint', () => {
    const print = vi.fn();
    vi.stubGlobal('print', print);
    const onDone = vi.fn();
    const bracket = testItem({ id: 'b', displayName: 'Bracket', category: 'Functional', material: 'PETG', measurements: { triangles: 12, size: [20, 10, 5], volume: 1000 } });
    const prints = new Map([['b', [testJournalEntry({ fileID: 'b', rating: 5 })]]]);
    render(<PrintableReport models={[bracket]} prints={prints} journal={prints.get('b')!} onDone={onDone} now={new Date(2025, 2, 4)} />);
    expect(print).toHaveBeenCalledTimes(1);
    const report = screen.getByTestId('report');
    expect(report.parentElement).toBe(document.body);
    expect(report.classList.contains('print-only')).toBe(true);
    expect(report.querySelector('h1')?.textContent).toBe('Library report');
    expect(screen.getByTestId('report-model').textContent).toBe('BracketFunctionalPETG20 × 10 × 5 mm1');
    expect(within(screen.getByTestId('journal-entry')).queryByRole('button')).toBeNull();
    expect(onDone).not.toHaveBeenCalled();
    window.dispatchEvent(new Event('afterprint'));
    expect(onDone).toHaveBeenCalledTimes(1);
  });
});
