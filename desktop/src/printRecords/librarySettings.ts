// The library's own settings kept as `setting` records: goals, costs, the achievements already
// announced and the Spoolman server's.

import { fieldValue, idsMarkedTrue, textOf } from '../records/recordFields';
import { isDeleted, type StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';

export const SETTING = 'setting';

const DEFAULT_COST_PER_KG = 25;
const SEEN = 'seen.';

export interface Goals {
  /** Prints a week; 0 is off. */
  weeklyGoal: number;
  /** Dollars a month; 0 is off. */
  monthlyBudget: number;
}

export interface Costs {
  materialCostPerKg: number;
}

type SettingStore = Pick<LibraryStore, 'get'>;

function setting(store: SettingStore, id: string): StoreRecord | null {
  const record = store.get(SETTING, id);
  return record && !isDeleted(record) ? record : null;
}

function positive(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

export function goalsOf(store: SettingStore): Goals {
  const record = setting(store, 'goals');
  return {
    weeklyGoal: record ? Math.round(positive(fieldValue(record, 'weeklyGoal'))) : 0,
    monthlyBudget: record ? positive(fieldValue(record, 'monthlyBudget')) : 0,
  };
}

/** The price per kilogram of filament; 25 until one is set. */
export function costsOf(store: SettingStore): Costs {
  const record = setting(store, 'costs');
  const cost = record ? fieldValue(record, 'materialCostPerKg') : undefined;
  return { materialCostPerKg: typeof cost === 'number' && Number.isFinite(cost) && cost >= 0 ? cost : DEFAULT_COST_PER_KG };
}

type SettingWriter = Pick<LibraryStore, 'put'>;

/** Each save writes its own field, so two computers that save the goal and the budget keep both. */
export async function saveCostPerKg(store: SettingWriter, materialCostPerKg: number): Promise<void> {
  await store.put(SETTING, 'costs', { materialCostPerKg });
}

export async function saveWeeklyGoal(store: SettingWriter, weeklyGoal: number): Promise<void> {
  await store.put(SETTING, 'goals', { weeklyGoal });
}

export async function saveMonthlyBudget(store: SettingWriter, monthlyBudget: number): Promise<void> {
  await store.put(SETTING, 'goals', { monthlyBudget });
}

export function achievementsSeenOf(store: SettingStore): Set<string> {
  const record = setting(store, 'achievements');
  return record ? idsMarkedTrue(record, SEEN) : new Set();
}

/** Marks the achievements seen; those seen already, and an empty list, write nothing. */
export async function markAchievementsSeen(store: Pick<LibraryStore, 'get' | 'put'>, ids: readonly string[]): Promise<void> {
  const seen = achievementsSeenOf(store);
  const fresh = ids.filter((id) => !seen.has(id));
  if (fresh.length === 0) return;
  await store.put(SETTING, 'achievements', Object.fromEntries(fresh.map((id) => [`${SEEN}${id}`, true])));
}

export const SPOOLMAN = 'spoolman';

export interface SpoolmanSettings {
  enabled: boolean;
  autoSync: boolean;
  /** As saved, without a scheme when none was typed; empty when none is saved. */
  url: string;
}

export function spoolmanOf(store: SettingStore): SpoolmanSettings {
  const record = setting(store, SPOOLMAN);
  const v = (name: string) => (record ? fieldValue(record, name) : undefined);
  return { enabled: v('enabled') === true, autoSync: v('autoSync') === true, url: textOf(v('url')) };
}

/** Saves the typed address, trimmed and without final "/", and switches use on. */
export async function saveSpoolmanAddress(store: SettingWriter, typed: string): Promise<void> {
  const url = typed.trim().replace(/\/+$/, '');
  if (url === '') throw new Error('Type the Spoolman address, such as 192.168.1.20:7912.');
  await store.put(SETTING, SPOOLMAN, { url, enabled: true });
}

/** Each switch writes its own field, so two computers that change both keep both. */
export async function saveSpoolmanSwitch(store: SettingWriter, name: 'enabled' | 'autoSync', on: boolean): Promise<void> {
  await store.put(SETTING, SPOOLMAN, { [name]: on });
}
