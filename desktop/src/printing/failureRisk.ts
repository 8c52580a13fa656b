// The failure-risk score of print settings for a model: points for what its print history, the
// settings and its mesh show, the level they add up to, and what to do about it.

import type { JournalEntry } from '../printRecords/journal';
import { meshHealth, type ItemView } from '../records/itemView';
import type { PrintSettings } from '../records/printSettings';
import { trimNumber } from '../records/textNumber';
import { pairCache } from './pairCache';
import { layerNumber } from './settingsSuggestions';

export type Severity = 'high' | 'medium' | 'low';
export type RiskLevel = 'low' | 'moderate' | 'elevated' | 'high';

export interface RiskFactor {
  id: string;
  label: string;
  description: string;
  contribution: number;
  severity: Severity;
}

export interface FailureRisk {
  /** 0 to 100. */
  score: number;
  level: RiskLevel;
  /** In the order found. */
  factors: RiskFactor[];
  /** At most four. */
  mitigations: string[];
}

export type RiskModel = Pick<ItemView, 'id' | 'displayName' | 'category' | 'tags' | 'byteCount' | 'measurements'>;
export type RiskEntry = Pick<JournalEntry, 'fileID' | 'timestamp' | 'success' | 'materialUsed'>;

const DAY_MS = 86_400_000;
const MIB = 1_048_576;
const OVERHANG_WORDS = ['arch', 'bridge', 'overhang'];

/** The journal's entries by the category of the live model each names. */
const printsByCategory = pairCache((journal: readonly RiskEntry[], live: readonly Pick<ItemView, 'id' | 'category'>[]) => {
  const categories = new Map(live.map((item) => [item.id, item.category]));
  const grouped = new Map<string, RiskEntry[]>();
  for (const entry of journal) {
    const category = categories.get(entry.fileID);
    if (category === undefined) continue;
    const list = grouped.get(category);
    if (list) list.push(entry);
    else grouped.set(category, [entry]);
  }
  return grouped;
});

const NO_PRINTS: readonly RiskEntry[] = Object.freeze([]);
const withoutModel = pairCache((entries: readonly RiskEntry[], model: RiskModel) => entries.filter((entry) => entry.fileID !== model.id));

/** The journal entries of the other live models of the model's category. */
export function sameCategoryPrints(model: RiskModel, live: readonly Pick<ItemView, 'id' | 'category'>[], journal: readonly RiskEntry[]): readonly RiskEntry[] {
  return withoutModel(printsByCategory(journal, live).get(model.category) ?? NO_PRINTS, model);
}

interface Tally {
  count: number;
  failed: number;
}

const tallies = new WeakMap<readonly RiskEntry[], { all: Tally; byMaterial: Map<string, Tally> }>();

/** How many entries there are and how many failed, in all and by material in upper case; counted once per list. */
function tallyOf(entries: readonly RiskEntry[]): { all: Tally; byMaterial: Map<string, Tally> } {
  let found = tallies.get(entries);
  if (found) return found;
  found = { all: { count: 0, failed: 0 }, byMaterial: new Map() };
  for (const entry of entries) {
    const material = (entry.materialUsed ?? '').toUpperCase();
    let tally = found.byMaterial.get(material);
    if (!tally) found.byMaterial.set(material, (tally = { count: 0, failed: 0 }));
    for (const each of [found.all, tally]) {
      each.count += 1;
      if (!entry.success) each.failed += 1;
    }
  }
  tallies.set(entries, found);
  return found;
}

function materialFailures(material: string, prints: readonly RiskEntry[]): RiskFactor | null {
  if (material === '') return null;
  const { count, failed } = tallyOf(prints).byMaterial.get(material) ?? { count: 0, failed: 0 };
  if (count <= 3) return null;
  const share = failed / count;
  const description = `${Math.round(share * 100)}% of your ${material} prints have failed (${failed}/${count}).`;
  if (share >= 0.4) return { id: 'material_fail_rate_high', label: 'High material failure rate', description, contribution: 25, severity: 'high' };
  if (share > 0.2) return { id: 'material_fail_rate_medium', label: 'Moderate material failure rate', description, contribution: 10, severity: 'medium' };
  return null;
}

function similarFailures(material: string, category: string, similar: readonly RiskEntry[]): RiskFactor | null {
  const tally = tallyOf(similar);
  const { count, failed } = (material === '' ? tally.all : tally.byMaterial.get(material)) ?? { count: 0, failed: 0 };
  if (count === 0) return null;
  const points = Math.round((failed / count) * 20);
  if (points <= 0) return null;
  return {
    id: 'similar_file_failures',
    label: 'Similar files have failed',
    description: `${failed} out of ${count} prints of similar ${category} models have failed with this material.`,
    contribution: points,
    severity: points >= 15 ? 'high' : points >= 8 ? 'medium' : 'low',
  };
}

function downtime(prints: readonly RiskEntry[], now: number): RiskFactor | null {
  const times = prints.map((entry) => Date.parse(entry.timestamp)).filter((time) => !Number.isNaN(time));
  if (times.length === 0) return null;
  const idle = now - Math.max(...times);
  const days = Math.floor(idle / DAY_MS);
  if (idle > 30 * DAY_MS) {
    return {
      id: 'time_since_last_print_long',
      label: 'Extended printer downtime',
      description: `It has been ${days} days since your last print. Printers may need recalibration after extended downtime.`,
      contribution: 10,
      severity: 'medium',
    };
  }
  if (idle > 14 * DAY_MS) {
    return {
      id: 'time_since_last_print_medium',
      label: 'Printer idle for 2+ weeks',
      description: `It has been ${days} days since your last print. Calibration drift is possible.`,
      contribution: 5,
      severity: 'low',
    };
  }
  return null;
}

function failureStreak(prints: readonly RiskEntry[]): RiskFactor | null {
  if (prints.length < 3) return null;
  const newest = [...prints].sort((a, b) => (a.timestamp < b.timestamp ? 1 : a.timestamp > b.timestamp ? -1 : 0)).slice(0, 3);
  if (newest.some((entry) => entry.success)) return null;
  return {
    id: 'failure_streak',
    label: 'Recent failure streak',
    description: 'Your last 3 prints all failed. Something may be misconfigured with your printer or settings.',
    contribution: 15,
    severity: 'high',
  };
}

function fineLayers(material: string, layer: number | null): RiskFactor | null {
  if (layer === null || layer <= 0) return null;
  const mm = trimNumber(layer, 2);
  if (material.includes('TPU')) {
    if (layer >= 0.15) return null;
    return {
      id: 'layer_height_tpu',
      label: 'Layer height too fine for TPU',
      description: `TPU at ${mm}mm layer height is prone to stringing and clogs. TPU works best at 0.15mm or above.`,
      contribution: 20,
      severity: 'high',
    };
  }
  if (!material.includes('PETG') || layer >= 0.12) return null;
  return {
    id: 'layer_height_petg',
    label: 'Layer height too fine for PETG',
    description: `PETG at ${mm}mm layer height may cause over-adhesion to the bed and stringing. Try 0.12mm or above.`,
    contribution: 10,
    severity: 'medium',
  };
}

function meshFactors(model: RiskModel): RiskFactor[] {
  const factors: RiskFactor[] = [];
  const health = meshHealth(model.measurements)?.health;
  if (health === 'error') {
    factors.push({
      id: 'mesh_error',
      label: 'Mesh errors detected',
      description: 'The model has mesh errors that can cause slicer failures, incomplete prints, or incorrect geometry.',
      contribution: 30,
      severity: 'high',
    });
  } else if (health === 'warning') {
    factors.push({
      id: 'mesh_warning',
      label: 'Mesh warnings detected',
      description: 'The model has mesh warnings that may cause minor issues during slicing or printing.',
      contribution: 15,
      severity: 'medium',
    });
  }
  const triangles = model.measurements?.triangles;
  if (triangles !== undefined && triangles > 1_000_000) {
    factors.push({
      id: 'high_triangle_count',
      label: 'Very high triangle count',
      description: `${(triangles / 1_000_000).toFixed(1)}M triangles may produce complex slicer output and increase print time unpredictably.`,
      contribution: 5,
      severity: 'low',
    });
  }
  if (model.byteCount > 20 * MIB && health === undefined) {
    factors.push({
      id: 'large_file_no_analysis',
      label: 'Large file — complexity unknown',
      description: `File is ${Math.round(model.byteCount / MIB)} MB but has not been mesh-analyzed. Complexity is unknown.`,
      contribution: 5,
      severity: 'low',
    });
  }
  return factors;
}

function levelOf(score: number): RiskLevel {
  if (score <= 25) return 'low';
  if (score <= 50) return 'moderate';
  if (score <= 75) return 'elevated';
  return 'high';
}

/** Each factor's advice, in the order they are given. */
function mitigationsFor(factors: readonly RiskFactor[], material: string, category: string): string[] {
  const found = new Set(factors.map((factor) => factor.id));
  const advice: [ids: string[], text: string][] = [
    [['failure_streak'], 'Check your printer calibration — three consecutive failures may indicate a hardware or settings problem.'],
    [['mesh_error'], 'Repair the mesh (Repair… beside Mesh health, or in your slicer) before printing.'],
    [['supports_likely_needed'], 'Enable supports — this model likely has overhangs that need structural support.'],
    [['layer_height_tpu'], 'Increase layer height to at least 0.15mm for TPU to reduce stringing and clog risk.'],
    [['layer_height_petg'], 'Increase layer height to at least 0.12mm for PETG to improve reliability.'],
    [['material_fail_rate_high', 'material_fail_rate_medium'], `Check your ${material} print settings — temperature, retraction, and bed adhesion are common culprits.`],
    [['time_since_last_print_long', 'time_since_last_print_medium'], 'Run a calibration test print or first-layer calibration before starting this print.'],
    [['similar_file_failures'], `Review how similar ${category} prints failed and adjust settings accordingly.`],
  ];
  return advice
    .filter(([ids]) => ids.some((id) => found.has(id)))
    .map(([, text]) => text)
    .slice(0, 4);
}

/**
 * The risk of printing the model with these settings. `prints` are the model's own logged prints,
 * `similar` the prints of the other live models of its category (`sameCategoryPrints`).
 */
export function failureRisk(model: RiskModel, settings: PrintSettings, prints: readonly RiskEntry[], similar: readonly RiskEntry[], now: number): FailureRisk {
  const material = (settings.material ?? '').toUpperCase();
  const infill = settings.infill ?? 20;
  const words = `${model.displayName.toLowerCase()} ${model.tags.join(' ')}`.toLowerCase();
  const overhangs = settings.supports === true ? [] : OVERHANG_WORDS.filter((word) => words.includes(word));
  const factors = [
    materialFailures(material, prints),
    similarFailures(material, model.category, similar),
    downtime(prints, now),
    failureStreak(prints),
    fineLayers(material, layerNumber(settings.layerHeight)),
    infill >= 60 && model.byteCount > 5 * MIB
      ? {
          id: 'high_infill_large_file',
          label: 'Long print time exposure',
          description: `High infill (${infill}%) on a large file (${(model.byteCount / MIB).toFixed(1)} MB) means a very long print, increasing failure exposure.`,
          contribution: 10,
          severity: 'medium' as const,
        }
      : null,
    overhangs.length > 0
      ? {
          id: 'supports_likely_needed',
          label: 'Supports likely required',
          description: `The file name or tags suggest overhangs (${overhangs.join(', ')}) but supports are disabled.`,
          contribution: 15,
          severity: 'high' as const,
        }
      : null,
    ...meshFactors(model),
  ].filter((factor): factor is RiskFactor => factor !== null);
  const score = Math.min(100, factors.reduce((sum, factor) => sum + factor.contribution, 0));
  return { score, level: levelOf(score), factors, mitigations: mitigationsFor(factors, material, model.category) };
}
