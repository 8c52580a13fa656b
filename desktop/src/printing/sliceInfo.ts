// The figures that `metadata/slice_info.config` gives for one plate: print time, grams, supports
// and the first filament's type, metres and grams.

import type { SlicerFigures } from './figureLines';
import { elements, metadataValue, wholeNumber } from './projectXml';

/** A number that counts here: finite and above 0. */
function positive(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : null;
}

/** The raw value after the first `name="` in the text, entities left as they are. */
function rawAttribute(text: string, name: string): string | null {
  const found = new RegExp(`(?:^|\\s)${name}="([^"]*)"`).exec(text);
  return found ? found[1]! : null;
}

/** Fills the empty fields of `figures` from one plate's text (or the whole file's); answers `figures`. */
export function readSliceInfoFigures(text: string, figures: SlicerFigures): SlicerFigures {
  const prediction = wholeNumber(metadataValue(text, 'prediction'));
  if (prediction !== null && prediction > 0) figures.estimatedTimeSeconds ??= prediction;
  figures.filamentUsedG ??= positive(metadataValue(text, 'weight'));
  const supports = metadataValue(text, 'support_used');
  if (supports !== null) figures.supportsEnabled ??= supports === 'true';
  const filament = elements(text, 'filament')[0];
  if (filament) {
    const type = rawAttribute(filament.head, 'type');
    if (type) figures.material ??= type;
    const metres = positive(rawAttribute(filament.head, 'used_m'));
    if (metres !== null) figures.filamentUsedMm ??= metres * 1_000;
    figures.filamentUsedG ??= positive(rawAttribute(filament.head, 'used_g'));
  }
  return figures;
}
