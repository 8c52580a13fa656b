// A model's or preset's print settings: reading a stored value, the stored form, the summary line,
// print time in minutes, and the form's draft of texts.

import type { Json } from '../store/canonical';
import { cutText } from './recordNames';

export interface PrintSettings {
  layerHeight: string | null;
  infill: number | null;
  supports: boolean | null;
  material: string | null;
  printTime: string | null;
}

export const layerHeightChoices = ['0.07mm', '0.1mm', '0.15mm', '0.2mm', '0.25mm', '0.3mm', '0.35mm', '0.4mm'] as const;
export const materialChoices = ['PLA', 'PETG', 'ABS', 'ASA', 'TPU', 'Nylon', 'Resin', 'Other'] as const;

export const emptyPrintSettings: PrintSettings = { layerHeight: null, infill: null, supports: null, material: null, printTime: null };

const MAX_TYPED = 40;

function trimmedText(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return trimmed === '' ? null : trimmed;
}

/** The settings a stored value holds; null unless it is an object that is not an array. */
export function readPrintSettings(value: unknown): PrintSettings | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const stored = value as Record<string, unknown>;
  const infill = stored.infill;
  return {
    layerHeight: trimmedText(stored.layerHeight),
    infill: typeof infill === 'number' && Number.isFinite(infill) ? Math.min(100, Math.max(0, Math.round(infill))) : null,
    supports: typeof stored.supports === 'boolean' ? stored.supports : null,
    material: trimmedText(stored.material),
    printTime: trimmedText(stored.printTime),
  };
}

/** The stored form: only the fields that are set, in field order; {} when none is. */
export function compactPrintSettings(settings: PrintSettings): Record<string, Json> {
  const stored: Record<string, Json> = {};
  if (settings.layerHeight) stored.layerHeight = settings.layerHeight;
  if (settings.infill !== null) stored.infill = settings.infill;
  if (settings.supports !== null) stored.supports = settings.supports;
  if (settings.material) stored.material = settings.material;
  if (settings.printTime) stored.printTime = settings.printTime;
  return stored;
}

export function samePrintSettings(a: PrintSettings, b: PrintSettings): boolean {
  return JSON.stringify(compactPrintSettings(a)) === JSON.stringify(compactPrintSettings(b));
}

/** "0.2mm · 20% infill · PLA · supports", or "No settings". */
export function summarizePrintSettings(settings: PrintSettings): string {
  const parts: string[] = [];
  if (settings.layerHeight) parts.push(settings.layerHeight);
  if (settings.infill !== null) parts.push(`${settings.infill}% infill`);
  if (settings.material) parts.push(settings.material);
  if (settings.supports === true) parts.push('supports');
  return parts.length > 0 ? parts.join(' · ') : 'No settings';
}

const HOURS = /(\d+(?:\.\d+)?)\s*h/;
const MINUTES = /(\d+(?:\.\d+)?)\s*m/;

/** Whole minutes of a print time such as "2h 30m", "1.5h" or "45 min"; null when it reads as none. */
export function printTimeMinutes(text: string | null | undefined): number | null {
  if (!text) return null;
  const hours = Number(HOURS.exec(text)?.[1] ?? 0);
  const minutes = Number(MINUTES.exec(text)?.[1] ?? 0);
  const total = Math.round(hours * 60 + minutes);
  return total > 0 ? total : null;
}

/** The texts of the print settings form. */
export interface PrintSettingsDraft {
  layerHeight: string;
  infill: string;
  supports: '' | 'on' | 'off';
  material: string;
  printTime: string;
}

export function draftFromPrintSettings(settings: PrintSettings | null, fallbackMaterial: string | null): PrintSettingsDraft {
  if (!settings) {
    return { layerHeight: '0.2mm', infill: '20', supports: 'off', material: fallbackMaterial || 'PLA', printTime: '' };
  }
  return {
    layerHeight: settings.layerHeight ?? '',
    infill: settings.infill === null ? '' : String(settings.infill),
    supports: settings.supports === null ? '' : settings.supports ? 'on' : 'off',
    material: settings.material ?? '',
    printTime: settings.printTime ?? '',
  };
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?$/i;

function infillFromText(text: string): number | null {
  const typed = text.trim().replace(/%$/, '').trim();
  if (typed === '') return null;
  const value = DECIMAL.test(typed) ? Number(typed) : NaN;
  if (!(value >= 0 && value <= 100)) throw new Error('Type the infill as a percentage from 0 to 100, such as 20.');
  return Math.round(value);
}

/** The settings a filled-in form gives; throws the form's sentence for an infill or print time it cannot read. */
export function printSettingsFromDraft(draft: PrintSettingsDraft): PrintSettings {
  const infill = infillFromText(draft.infill);
  const printTime = draft.printTime.trim();
  if (printTime !== '' && printTimeMinutes(printTime) === null) {
    throw new Error('Type the print time in hours and minutes, such as 2h 30m.');
  }
  return {
    layerHeight: draft.layerHeight.trim() || null,
    infill,
    supports: draft.supports === '' ? null : draft.supports === 'on',
    material: cutText(draft.material.trim(), MAX_TYPED).trim() || null,
    printTime: cutText(printTime, MAX_TYPED).trim() || null,
  };
}
