// For tests of the library view that read its status line: every achievement already seen, so that
// none is announced after their own texts.

import { markAchievementsSeen } from '../../printRecords/librarySettings';
import type { LibraryStore } from '../../store/store';
import { achievements } from '../achievements';

export async function seeAllAchievements(store: Pick<LibraryStore, 'get' | 'put' | 'readOnlyReason'>): Promise<void> {
  if (store.readOnlyReason === null) await markAchievementsSeen(store, achievements.map((one) => one.id));
}
