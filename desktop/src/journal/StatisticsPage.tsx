// Stats & Journal: the figures of the library's prints, the journal a hundred at a time, and the
// achievements. The library view draws it in place of its model column.

import { useMemo, useState } from 'react';

import type { JournalEntry } from '../printRecords/journal';
import { STATS_TEXT } from '../platform/edition';
import type { ItemView } from '../records/itemView';
import { BORDERED_BUTTON } from '../ui/buttonClasses';
import { PANEL_HEADING } from '../ui/headingClasses';
import { achievements, type AchievementSnapshot } from './achievements';
import { JournalList } from './JournalList';
import { statsFigures } from './statsFigures';

const JOURNAL_PAGE = 100;

interface StatisticsPageProps {
  /** The live and deleted models, which the journal may name. */
  models: readonly ItemView[];
  journal: readonly JournalEntry[];
  goals: { weeklyGoal: number; monthlyBudget: number };
  /** What this month's prints cost. */
  spend: number;
  achievements: AchievementSnapshot;
  onOpenActivity: () => void;
  onOpenPoster: () => void;
  onOpen: (item: ItemView) => void;
  onClose: () => void;
}

const METER_COLOURS = { good: 'bg-accent', warning: 'bg-warn', bad: 'bg-bad' } as const;

function Figure({ label, value, testId, children }: { label: string; value: string; testId: string; children?: React.ReactNode }) {
  return (
    <div data-testid={testId} className="flex min-w-36 flex-1 flex-col gap-1 rounded-xl border border-line bg-card p-4">
      <span className="text-xs text-fg-subtle">{label}</span>
      <span className="text-xl font-semibold text-fg">{value}</span>
      {children}
    </div>
  );
}

export function StatisticsPage(props: StatisticsPageProps) {
  const { models, journal, goals, spend, onOpenActivity, onOpenPoster, onOpen, onClose } = props;
  const [shown, setShown] = useState(JOURNAL_PAGE);
  const figures = useMemo(() => statsFigures(journal, goals, spend), [journal, goals, spend]);
  const byId = useMemo(() => new Map(models.map((item) => [item.id, item])), [models]);
  const unlocked = props.achievements.unlocked;
  return (
    <section data-testid="stats" aria-label={STATS_TEXT.title} className="flex min-h-0 min-w-0 flex-1 flex-col">
      <header className="flex flex-wrap items-center gap-2 border-b border-line px-4 py-3">
        <h1 className="mr-auto text-lg font-semibold text-fg">{STATS_TEXT.title}</h1>
        <button type="button" className={BORDERED_BUTTON} onClick={onOpenActivity}>
          {STATS_TEXT.activity}
        </button>
        <button type="button" className={BORDERED_BUTTON} onClick={onOpenPoster}>
          {STATS_TEXT.poster}
        </button>
        <button type="button" className={BORDERED_BUTTON} onClick={onClose}>
          {STATS_TEXT.close}
        </button>
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-6 overflow-y-auto p-4">
        <div className="flex flex-wrap gap-3">
          <Figure testId="stat-prints" label={STATS_TEXT.prints} value={String(figures.prints)} />
          <Figure testId="stat-succeeded" label={STATS_TEXT.succeeded} value={figures.succeeded} />
          <Figure testId="stat-filament" label={STATS_TEXT.filament} value={figures.filament} />
          <Figure testId="stat-week" label={STATS_TEXT.thisWeek} value={figures.thisWeek} />
          <Figure testId="stat-month" label={STATS_TEXT.thisMonth} value={figures.thisMonth}>
            {figures.budget && (
              <div
                data-testid="budget-meter"
                data-level={figures.budget.level}
                role="meter"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={Math.round(figures.budget.share * 100)}
                aria-label={STATS_TEXT.thisMonth}
                className="h-1.5 overflow-hidden rounded-full bg-line"
              >
                <div className={`h-full ${METER_COLOURS[figures.budget.level]}`} style={{ width: `${figures.budget.share * 100}%` }} />
              </div>
            )}
          </Figure>
        </div>
        <section aria-label={STATS_TEXT.journal}>
          <h2 className={PANEL_HEADING}>{STATS_TEXT.journal}</h2>
          {journal.length === 0 ? (
            <p data-testid="no-prints" className="text-sm text-fg-muted">
              {STATS_TEXT.noPrints}
            </p>
          ) : (
            <>
              <JournalList entries={journal.slice(0, shown)} models={byId} onOpen={onOpen} />
              {journal.length > shown && (
                <div className="flex items-center gap-3 pt-2 text-sm text-fg-muted">
                  <span>{STATS_TEXT.showing(shown, journal.length)}</span>
                  <button type="button" className={BORDERED_BUTTON} onClick={() => setShown((count) => count + JOURNAL_PAGE)}>
                    {STATS_TEXT.showMore}
                  </button>
                </div>
              )}
            </>
          )}
        </section>
        <section aria-label={STATS_TEXT.achievements}>
          <h2 className={PANEL_HEADING}>{STATS_TEXT.achievements}</h2>
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(14rem,1fr))] gap-2">
            {achievements.map((one) => {
              const reached = unlocked.has(one.id);
              return (
                <li key={one.id} data-testid="achievement" data-unlocked={reached} className={`flex gap-3 rounded-xl border border-line p-3 ${reached ? 'bg-card' : 'opacity-50'}`}>
                  <span aria-hidden="true" className={`text-2xl ${reached ? '' : 'grayscale'}`}>
                    {one.emoji}
                  </span>
                  <span className="flex flex-col">
                    <span className="text-sm font-semibold text-fg">{one.title}</span>
                    <span className="text-xs text-fg-muted">{reached ? one.description : STATS_TEXT.notYet}</span>
                  </span>
                </li>
              );
            })}
          </ul>
        </section>
      </div>
    </section>
  );
}
