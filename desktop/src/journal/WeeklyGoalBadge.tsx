// The toolbar's meter of the weekly print goal; pressing it opens Stats & Journal.

interface WeeklyGoalBadgeProps {
  /** Prints logged in the last seven days. */
  count: number;
  goal: number;
  onOpen: () => void;
}

export function WeeklyGoalBadge({ count, goal, onOpen }: WeeklyGoalBadgeProps) {
  const reached = count >= goal;
  return (
    <button
      type="button"
      data-testid="weekly-goal"
      aria-label={`Weekly goal: ${count} of ${goal} prints`}
      title={`${count} of ${goal} prints logged in the last seven days. Stats has the details.`}
      onClick={onOpen}
      className="flex flex-col items-center gap-1 rounded-lg px-2 py-1 text-xs font-semibold text-fg-muted hover:bg-card-hover"
    >
      <span className={reached ? 'text-good' : 'text-fg'}>
        {count}/{goal}
      </span>
      <span className="h-1 w-10 overflow-hidden rounded-full bg-line">
        <span data-testid="weekly-goal-bar" className={`block h-full ${reached ? 'bg-good' : 'bg-accent'}`} style={{ width: `${Math.min(1, count / goal) * 100}%` }} />
      </span>
    </button>
  );
}
