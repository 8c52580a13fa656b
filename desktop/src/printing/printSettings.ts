// A model's or preset's print settings, as read from a stored value.

export interface PrintSettings {
  layerHeight: string | null;
  infill: number | null;
  supports: boolean | null;
  material: string | null;
  printTime: string | null;
}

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
