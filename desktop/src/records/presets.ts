// Print presets: named print settings, one of which can be the default that stands in for every
// model without settings of its own; the five starters; a model's settings in force.

import type { StoreRecord } from '../store/record';
import type { LibraryStore, Operation } from '../store/store';
import type { ItemView } from './itemView';
import { ITEM } from './itemView';
import { compactPrintSettings, emptyPrintSettings, readPrintSettings, samePrintSettings, type PrintSettings } from './printSettings';
import { cachedView, fieldValue, isoTime, textOf, textOr } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, compareNames } from './recordNames';

export const PRESET = 'preset';

const MAX_NAME = 60;

export interface Preset {
  id: string;
  name: string;
  settings: PrintSettings;
  createdAt: string;
  defaultAt: string | null;
}

export type PresetStore = Pick<LibraryStore, 'records' | 'deletedRecords' | 'apply' | 'put' | 'readOnlyReason'>;

export const presetFromRecord = cachedView(
  (record: StoreRecord): Preset => ({
    id: record.id,
    name: textOr(fieldValue(record, 'name'), 'Untitled preset'),
    settings: readPrintSettings(fieldValue(record, 'settings')) ?? emptyPrintSettings,
    createdAt: textOf(fieldValue(record, 'createdAt')),
    defaultAt: textOr(fieldValue(record, 'defaultAt'), '') || null,
  }),
);

/** The live presets, oldest first, ties by name. */
export function listPresets(store: Pick<LibraryStore, 'records'>): Preset[] {
  return store
    .records(PRESET)
    .map(presetFromRecord)
    .sort((a, b) => compareNames(a.createdAt, b.createdAt) || compareNames(a.name, b.name));
}

/** The preset made the default last, or null. */
export function defaultPreset(presets: readonly Preset[]): Preset | null {
  let found: Preset | null = null;
  for (const preset of presets) {
    if (preset.defaultAt !== null && (found === null || preset.defaultAt > found.defaultAt!)) found = preset;
  }
  return found;
}

/** A record name cleaned: white space folded, trimmed, 60 characters; empty fails with "A {word} needs a name.". */
export function cleanRecordName(text: string, word: string): string {
  const name = cleanName(text, MAX_NAME);
  if (name === '') throw new Error(`A ${word} needs a name.`);
  return name;
}

function starter(id: string, name: string, layerHeight: string, infill: number, supports: boolean, material: string) {
  return { id, name, settings: { layerHeight, infill, supports, material, printTime: null } };
}

export const starterPresets = [
  starter('starter-pla-draft', 'PLA Draft', '0.3mm', 15, false, 'PLA'),
  starter('starter-pla-standard', 'PLA Standard', '0.2mm', 20, false, 'PLA'),
  starter('starter-pla-quality', 'PLA Quality', '0.1mm', 25, false, 'PLA'),
  starter('starter-petg-strong', 'PETG Strong', '0.2mm', 40, false, 'PETG'),
  starter('starter-miniature', 'Miniature', '0.07mm', 15, true, 'PLA'),
] as const;

/** Writes the starters in one batch into a library that never had a preset; answers whether it wrote. */
export async function seedStarterPresets(store: PresetStore, now: number = Date.now()): Promise<boolean> {
  if (store.readOnlyReason !== null || store.records(PRESET).length > 0 || store.deletedRecords(PRESET).length > 0) return false;
  await store.apply(
    starterPresets.map((preset, at) => ({
      kind: PRESET,
      id: preset.id,
      changes: { name: preset.name, settings: compactPrintSettings(preset.settings), createdAt: isoTime(now + at) },
    })),
  );
  return true;
}

/** A new preset, or an existing one with what changed; nothing changed writes nothing. */
export async function savePreset(
  store: PresetStore,
  existing: Preset | null,
  nameText: string,
  settings: PrintSettings,
  now: number = Date.now(),
): Promise<Preset> {
  const name = cleanRecordName(nameText, 'preset');
  if (!existing) {
    const fields = { name, settings: compactPrintSettings(settings), createdAt: isoTime(now) };
    return presetFromRecord(await store.put(PRESET, newRecordId('ps', now), fields));
  }
  const changes: Operation['changes'] = {};
  if (name !== existing.name) changes.name = name;
  if (!samePrintSettings(settings, existing.settings)) changes.settings = compactPrintSettings(settings);
  if (Object.keys(changes).length === 0) return existing;
  return presetFromRecord(await store.put(PRESET, existing.id, changes));
}

export async function deletePreset(store: PresetStore, preset: Preset): Promise<void> {
  await store.apply([{ kind: PRESET, id: preset.id, changes: { defaultAt: null }, deleted: true }]);
}

/** On makes this preset the newest default; off leaves no preset the default. */
export async function setDefaultPreset(store: PresetStore, preset: Preset, on: boolean, now: number = Date.now()): Promise<void> {
  if (on) {
    await store.put(PRESET, preset.id, { defaultAt: isoTime(now) });
    return;
  }
  const marked = listPresets(store).filter((other) => other.defaultAt !== null && other.id !== preset.id);
  await store.apply([preset, ...marked].map((each) => ({ kind: PRESET, id: each.id, changes: { defaultAt: null } })));
}

export interface EffectiveSettings {
  settings: PrintSettings | null;
  /** The default preset the settings come from; null for a model's own settings or none. */
  source: Preset | null;
}

/** A model's own settings when it has them, else the default preset's, else none. */
export function effectivePrintSettings(own: PrintSettings | null, presets: readonly Preset[]): EffectiveSettings {
  if (own) return { settings: own, source: null };
  const preset = defaultPreset(presets);
  return preset ? { settings: preset.settings, source: preset } : { settings: null, source: null };
}

export async function saveModelPrintSettings(
  store: PresetStore,
  item: Pick<ItemView, 'id' | 'printSettings'>,
  settings: PrintSettings,
): Promise<void> {
  if (item.printSettings && samePrintSettings(item.printSettings, settings)) return;
  await store.put(ITEM, item.id, { printSettings: compactPrintSettings(settings) });
}
