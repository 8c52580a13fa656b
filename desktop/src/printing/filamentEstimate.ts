// How much filament a model needs, worked out from its measured volume without a slicer, and the
// scale that one new side length gives the whole model.

/** Grams per cubic centimetre, by material, in the order materials are matched. */
export const filamentDensities = {
  PLA: 1.24,
  PETG: 1.27,
  ABS: 1.04,
  ASA: 1.07,
  TPU: 1.21,
  Nylon: 1.14,
  Resin: 1.1,
  PC: 1.2,
  PA: 1.14,
  'PA-CF': 1.2,
} as const;

export type DensityMaterial = keyof typeof filamentDensities;

export interface FilamentEstimate {
  volumeCm3: number;
  weightG: number;
  lengthMm: number;
}

/** The cross-section of 1.75 mm filament, in cm². */
const FILAMENT_SECTION_CM2 = Math.PI * 0.0875 ** 2;

/** Rounded to `decimals` places. */
const round = (value: number, decimals: number) => Math.round(value * 10 ** decimals) / 10 ** decimals;

/** The table's material a typed name stands for, ignoring case and surrounding blanks; else PLA. */
export function matchDensityMaterial(name: string | null): DensityMaterial {
  const wanted = name?.trim().toLowerCase();
  const materials = Object.keys(filamentDensities) as DensityMaterial[];
  return materials.find((material) => material.toLowerCase() === wanted) ?? 'PLA';
}

/** A quarter of the volume counts as solid walls, the rest at the infill percentage. */
export function estimateFilament(volumeMm3: number, infillPercent: number, material: DensityMaterial): FilamentEstimate {
  const density: number = filamentDensities[material] ?? filamentDensities.PLA;
  const volumeCm3 = (volumeMm3 / 1000) * (0.25 + (infillPercent / 100) * 0.75);
  const lengthCm = volumeCm3 / FILAMENT_SECTION_CM2;
  return { volumeCm3: round(volumeCm3, 2), weightG: round(volumeCm3 * density, 1), lengthMm: Math.round(lengthCm * 10) };
}

/** The typed length as a percentage of the measured one; null unless both are above 0. */
export function scalePercent(measured: number, typed: number): number | null {
  return measured > 0 && typed > 0 && Number.isFinite(typed) ? (typed / measured) * 100 : null;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

/** A typed decimal, its first comma read as a point; anything else, or a number too large, is 0. */
export function parseDecimalOrZero(text: string): number {
  const typed = text.trim().replace(',', '.');
  if (!DECIMAL.test(typed)) return 0;
  const value = Number(typed);
  return Number.isFinite(value) ? value : 0;
}
