// Filament spools: the read view of `spool` records, their order, grams left, the summary of all
// spools, the form's draft and saving it, marking it empty, and the reading of a spool from a backup.

import type { ItemView } from '../records/itemView';
import { cachedView, checkedColor, fieldValue, isoTime, textOf } from '../records/recordFields';
import { newRecordId } from '../records/recordIds';
import { cleanName, compareNames, cutText } from '../records/recordNames';
import { readNumber } from '../records/textNumber';
import type { Json } from '../store/canonical';
import type { StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';

export const SPOOL = 'spool';

export const spoolMaterials = ['PLA', 'PETG', 'ABS', 'ASA', 'TPU', 'Silk PLA', 'PLA+', 'HIPS', 'Nylon', 'Resin', 'Other'] as const;

const SPOOL_ORANGE = '#f97316';
const HEX_COLOR = /^#[0-9a-f]{6}$/i;
const MAX_NAME = 60;
const MAX_CODE = 200;
const MAX_NOTES = 1000;
const SIZE_SENTENCE = 'Type the spool size in grams, such as 1000.';

export interface SpoolView {
  id: string;
  brand: string;
  material: string;
  color: string;
  colorName: string;
  totalWeightG: number;
  usedWeightG: number;
  createdAt: string;
  isEmpty: boolean;
  notes: string;
  openedAt: string | null;
  emptyAt: string | null;
  initialWeightG: number | null;
  spoolmanID: number | null;
  code: string | null;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const nonBlank = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

function readSpool(record: StoreRecord): SpoolView {
  const v = (name: string) => fieldValue(record, name);
  const used = v('usedWeightG');
  const initial = v('initialWeightG');
  const spoolman = v('spoolmanID');
  return {
    id: record.id,
    brand: nonBlank(v('brand')) || 'Generic',
    material: nonBlank(v('material')) || 'PLA',
    color: checkedColor(v('color'), SPOOL_ORANGE),
    colorName: textOf(v('colorName')),
    totalWeightG: finite(v('totalWeightG')) ? (v('totalWeightG') as number) : 0,
    usedWeightG: finite(used) && used > 0 ? used : 0,
    createdAt: textOf(v('createdAt')),
    isEmpty: v('isEmpty') === true,
    notes: textOf(v('notes')),
    openedAt: nonBlank(v('openedAt')) || null,
    emptyAt: nonBlank(v('emptyAt')) || null,
    initialWeightG: finite(initial) && initial > 0 ? initial : null,
    spoolmanID: finite(spoolman) ? spoolman : null,
    code: nonBlank(v('code')) || null,
  };
}

export const spoolView = cachedView(readSpool);

/** 0 for a spool marked empty, else what is left of it, not below 0. */
export function gramsLeft(spool: Pick<SpoolView, 'isEmpty' | 'totalWeightG' | 'usedWeightG'>): number {
  return spool.isEmpty ? 0 : Math.max(0, spool.totalWeightG - spool.usedWeightG);
}

/** The live spools: those not marked empty first, then most grams left, then oldest. */
export function spoolsOf(store: Pick<LibraryStore, 'records'>): SpoolView[] {
  return store
    .records(SPOOL)
    .map(spoolView)
    .sort(
      (a, b) =>
        Number(a.isEmpty) - Number(b.isEmpty) ||
        gramsLeft(b) - gramsLeft(a) ||
        (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0),
    );
}

export function spoolDisplayName(spool: Pick<SpoolView, 'brand' | 'colorName' | 'material'>): string {
  return `${spool.brand} ${spool.colorName !== '' ? spool.colorName : spool.material}`;
}

/**
 * The materials the user prints with, for the filament guide: each spool's not marked empty, then
 * each live model's own and that of its own print settings; empty ones left out.
 */
export function materialsInUse(spools: readonly Pick<SpoolView, 'isEmpty' | 'material'>[], live: readonly Pick<ItemView, 'material' | 'printSettings'>[]): string[] {
  const fromSpools = spools.filter((spool) => !spool.isEmpty).map((spool) => spool.material);
  const fromModels = live.flatMap((item) => [item.material, item.printSettings?.material ?? null]);
  return [...fromSpools, ...fromModels].filter((material): material is string => material !== null && material.trim() !== '');
}

export interface SpoolSummary {
  count: number;
  remainingKg: number;
  /** Kilograms left per material on spools not marked empty, most first. */
  byMaterial: { material: string; kg: number }[];
}

export function spoolSummary(spools: readonly SpoolView[]): SpoolSummary {
  const left = new Map<string, number>();
  for (const spool of spools) {
    if (!spool.isEmpty) left.set(spool.material, (left.get(spool.material) ?? 0) + gramsLeft(spool));
  }
  const byMaterial = [...left]
    .map(([material, grams]) => ({ material, kg: grams / 1000 }))
    .sort((a, b) => b.kg - a.kg || compareNames(a.material, b.material));
  return { count: spools.length, remainingKg: byMaterial.reduce((sum, entry) => sum + entry.kg, 0), byMaterial };
}

/** The texts of the spool form. */
export interface SpoolDraft {
  brand: string;
  material: string;
  color: string;
  colorName: string;
  total: string;
  used: string;
  code: string;
  notes: string;
}

export function spoolDraft(spool: SpoolView | null): SpoolDraft {
  if (!spool) return { brand: '', material: 'PLA', color: SPOOL_ORANGE, colorName: '', total: '1000', used: '', code: '', notes: '' };
  return {
    brand: spool.brand,
    material: spool.material,
    color: spool.color,
    colorName: spool.colorName,
    total: String(spool.totalWeightG),
    used: String(spool.usedWeightG),
    code: spool.code ?? '',
    notes: spool.notes,
  };
}

/** Grams to the tenth, as spools keep them. */
export function roundGrams(grams: number): number {
  return Math.round(grams * 10) / 10;
}

/** Typed grams, a comma taken as the decimal point; null when it is not a number. */
function gramsFromText(text: string): number | null {
  const value = readNumber(text.replace(/,/g, '.'));
  return value === null ? null : roundGrams(value);
}

/** The stored fields of a draft, by the form's rules; fails with the sentence for a size that is no number above 0. */
export function spoolFields(draft: SpoolDraft): Record<string, Json> {
  const total = gramsFromText(draft.total);
  if (total === null || total <= 0) throw new Error(SIZE_SENTENCE);
  const used = draft.used.trim() === '' ? 0 : gramsFromText(draft.used);
  if (used === null || used < 0) throw new Error(SIZE_SENTENCE);
  return {
    brand: cleanName(draft.brand, MAX_NAME) || 'Generic',
    material: (spoolMaterials as readonly string[]).includes(draft.material) ? draft.material : 'Other',
    color: HEX_COLOR.test(draft.color) ? draft.color.toLowerCase() : SPOOL_ORANGE,
    colorName: cleanName(draft.colorName, MAX_NAME),
    totalWeightG: total,
    usedWeightG: used,
    code: cutText(draft.code.trim(), MAX_CODE).trim() || null,
    notes: cutText(draft.notes.trim(), MAX_NOTES).trim(),
  };
}

/**
 * The operation that saves the spool: a new one from its fields, or the fields of an existing one
 * that differ; null when nothing differs.
 */
export function spoolSaving(existing: SpoolView | null, fields: Record<string, Json>, now: number = Date.now()): Operation | null {
  if (!existing) return { kind: SPOOL, id: newRecordId('sp', now), changes: { isEmpty: false, ...fields, createdAt: isoTime(now) } };
  const changes: Record<string, Json> = {};
  for (const [name, value] of Object.entries(fields)) {
    if (existing[name as keyof SpoolView] !== value) changes[name] = value;
  }
  return Object.keys(changes).length === 0 ? null : { kind: SPOOL, id: existing.id, changes };
}

/** A new spool from the draft, or the changed fields of an existing one; nothing changed writes nothing. */
export async function saveSpool(
  store: Pick<LibraryStore, 'put'>,
  existing: SpoolView | null,
  draft: SpoolDraft,
  now: number = Date.now(),
): Promise<SpoolView> {
  const saving = spoolSaving(existing, spoolFields(draft), now);
  return saving === null ? existing! : spoolView(await store.put(SPOOL, saving.id, saving.changes!));
}

/** Marks the spool empty at `now`, or not empty again; a spool already so writes nothing. */
export async function setSpoolEmpty(store: Pick<LibraryStore, 'put'>, spool: SpoolView, empty: boolean, now: number = Date.now()): Promise<void> {
  if (spool.isEmpty === empty) return;
  await store.put(SPOOL, spool.id, { isEmpty: empty, emptyAt: empty ? isoTime(now) : null });
}

/**
 * The fields of a spool in a backup, or null unless its total is a number above 0; `readTime`
 * turns a backup's time into ISO text (empty when it is not a time).
 */
export function readBackupSpool(value: unknown, readTime: (time: unknown) => string): Record<string, Json> | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const spool = value as Record<string, unknown>;
  const total = spool.totalWeightG;
  if (!finite(total) || total <= 0) return null;
  const used = spool.usedWeightG;
  const fields: Record<string, Json> = {
    brand: nonBlank(spool.brand) || 'Generic',
    material: nonBlank(spool.material) || 'PLA',
    color: typeof spool.color === 'string' && HEX_COLOR.test(spool.color) ? spool.color.toLowerCase() : SPOOL_ORANGE,
    colorName: textOf(spool.colorName),
    totalWeightG: total,
    usedWeightG: finite(used) && used > 0 ? used : 0,
    createdAt: readTime(spool.createdAt),
    isEmpty: spool.isEmpty === true,
  };
  if (typeof spool.notes === 'string' && spool.notes !== '') fields.notes = spool.notes;
  for (const name of ['openedAt', 'emptyAt'] as const) {
    const time = spool[name] === undefined || spool[name] === null ? '' : readTime(spool[name]);
    if (time !== '') fields[name] = time;
  }
  if (finite(spool.initialWeightG) && spool.initialWeightG > 0) fields.initialWeightG = spool.initialWeightG;
  const code = nonBlank(spool.code);
  if (code !== '') fields.code = code;
  return fields;
}
