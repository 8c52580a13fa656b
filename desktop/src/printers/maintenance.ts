// Maintenance tasks kept as `maintenance` records: what is to be done on a printer every so many
// days, and when it was last done. A task falls due again once a newer `doneAt` is recorded.

import { fieldValue, textOf } from '../records/recordFields';
import type { LibraryStore } from '../store/store';

export const MAINTENANCE = 'maintenance';

const DAY_MS = 86_400_000;

export interface MaintenanceTask {
  id: string;
  printerID: string;
  task: string;
  detail: string;
  everyDays: number;
  /** When it was last done, as milliseconds: `doneAt`, else `createdAt` when `doneAt` is no time. */
  doneAt: number;
}

function time(value: unknown): number {
  return typeof value === 'string' && value !== '' ? Date.parse(value) : Number.NaN;
}

/** The live tasks that name a printer, a task and a whole cycle; others are left out. */
export function maintenanceTasks(store: Pick<LibraryStore, 'records'>): MaintenanceTask[] {
  return store.records(MAINTENANCE).flatMap((record) => {
    const v = (name: string) => fieldValue(record, name);
    const everyDays = v('everyDays');
    const done = Number.isFinite(time(v('doneAt'))) ? time(v('doneAt')) : time(v('createdAt'));
    const task = textOf(v('task')).trim();
    const printerID = textOf(v('printerID'));
    if (typeof everyDays !== 'number' || !Number.isFinite(everyDays) || everyDays <= 0) return [];
    if (!Number.isFinite(done) || task === '' || printerID === '') return [];
    return [{ id: record.id, printerID, task, detail: textOf(v('detail')), everyDays, doneAt: done }];
  });
}

export function isDue(task: MaintenanceTask, now: number): boolean {
  return now >= task.doneAt + task.everyDays * DAY_MS;
}

/** One falling due of a task: the same until a new `doneAt` is recorded. */
export function occurrenceOf(task: MaintenanceTask): string {
  return `${task.id}@${task.doneAt}`;
}
