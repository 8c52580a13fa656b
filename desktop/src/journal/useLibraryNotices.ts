// The status line's notices of the monthly budget and of new achievements, each at most once while
// the library view is shown.

import { useEffect, useRef } from 'react';

import { markAchievementsSeen } from '../printRecords/librarySettings';
import type { LibraryStore } from '../store/store';
import { achievementNotice, type AchievementSnapshot } from './achievements';
import { budgetCheck, type BudgetMark } from './budget';

interface NoticeInputs {
  store: Pick<LibraryStore, 'get' | 'put' | 'readOnlyReason'>;
  busy: boolean;
  spend: number;
  budget: number;
  achievements: AchievementSnapshot;
  /** Adds the text to the end of the status line. */
  append: (text: string) => void;
}

export function useLibraryNotices({ store, busy, spend, budget, achievements, append }: NoticeInputs): void {
  const shown = useRef(new Set<BudgetMark>());
  useEffect(() => {
    if (busy) return;
    const notice = budgetCheck(spend, budget, shown.current);
    if (!notice) return;
    shown.current.add(notice.mark);
    // Passing the budget says more than the warning, which then never follows.
    if (notice.mark === 'over') shown.current.add('warning');
    append(notice.text);
  }, [busy, spend, budget, append]);

  const inFlight = useRef(false);
  const unseen = achievements.unseen;
  const ids = unseen.map((one) => one.id).join(',');
  const readOnly = store.readOnlyReason !== null;
  useEffect(() => {
    if (readOnly || busy || ids === '' || inFlight.current) return;
    inFlight.current = true;
    const text = achievementNotice(unseen);
    markAchievementsSeen(store, ids.split(','))
      .then(() => text && append(text), () => undefined)
      .finally(() => {
        inFlight.current = false;
      });
    // `ids` stands for `unseen`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readOnly, busy, ids, store, append]);
}
