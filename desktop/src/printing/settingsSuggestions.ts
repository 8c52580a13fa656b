// Suggested print settings for a model: learned from the user's good prints of similar models, from
// the spools on the shelf, from the model's mesh and from rules on its name, category and tags,
// adjusted to the class of the printer bed the user chose. Pure functions of what is passed in.

import type { JournalEntry } from '../printRecords/journal';
import { NO_BED } from '../printRecords/printerProfiles';
import { gramsLeft, type SpoolView } from '../printRecords/spools';
import { meshHealth, type ItemView } from '../records/itemView';
import type { PrintSettings } from '../records/printSettings';
import { readNumber, trimNumber } from '../records/textNumber';
import { pairCache } from './pairCache';

export type SuggestionField = 'layerHeight' | 'infill' | 'material' | 'supports' | 'printTime';
export type Confidence = 'high' | 'medium' | 'low';
export type SuggestionSource = 'journal' | 'geometry' | 'inventory' | 'rule';

export interface SettingsSuggestion {
  field: SuggestionField;
  /** Millimetres without unit, a whole infill, a material, "true" or "false"; a mesh notice for "printTime". */
  value: string;
  reason: string;
  confidence: Confidence;
  source: SuggestionSource;
}

export type PrinterClass = 'flagship' | 'mid' | 'budget';

export type SuggestedModel = Pick<ItemView, 'id' | 'displayName' | 'originalFilename' | 'category' | 'tags' | 'byteCount' | 'measurements' | 'assignedSpoolID'>;
export type SuggestionSpool = Pick<SpoolView, 'id' | 'brand' | 'material' | 'colorName' | 'isEmpty' | 'openedAt' | 'totalWeightG' | 'usedWeightG'>;

export const suggestionFieldLabels: Readonly<Record<SuggestionField, string>> = {
  layerHeight: 'Layer height',
  infill: 'Infill',
  material: 'Material',
  supports: 'Supports',
  printTime: 'Print time',
};

const FLAGSHIP_BEDS = new Set(['bambu-x1c', 'bambu-x1e', 'bambu-h2d', 'prusa-mk4', 'prusa-core-one', 'voron-24', 'voron-trident', 'ratrig-vcore4']);
const MID_BEDS = new Set(['bambu-p1s', 'bambu-p1p', 'prusa-mk3s', 'prusa-xl', 'ender3-v3', 'neptune-4-pro']);

/** The class of the chosen printer bed; no bed chosen counts as "mid". */
export function printerClass(bedType: string | null): PrinterClass {
  if (bedType === null || bedType === NO_BED || MID_BEDS.has(bedType)) return 'mid';
  return FLAGSHIP_BEDS.has(bedType) ? 'flagship' : 'budget';
}

/** A layer height text in millimetres ("0.2mm", "0.2"); null when it reads as no number. */
export function layerNumber(text: string | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  return readNumber(text.replace('mm', ''));
}

const suggestion = (field: SuggestionField, value: string, confidence: Confidence, source: SuggestionSource, reason: string): SettingsSuggestion => ({
  field,
  value,
  reason,
  confidence,
  source,
});

const DAMP_AFTER_MS = 7_776_000_000;
const LOW_GRAMS = 50;
const USABLE_GRAMS = 10;
const MIB = 1_048_576;

/** Sorted ascending, the element at half the length rounded down. */
function upperMedian(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/** The name counted most often; a tie goes to the name first in code-unit order. */
function mostCounted(counts: ReadonlyMap<string, number>): string | null {
  let best: string | null = null;
  for (const [name, count] of counts) {
    const bestCount = best === null ? 0 : counts.get(best)!;
    if (best === null || count > bestCount || (count === bestCount && name < best)) best = name;
  }
  return best;
}

/** Where an attribute has a value: the positions in a list of the things that have it. */
function addPosition(index: Map<string, number[]>, key: string, position: number): void {
  const positions = index.get(key);
  if (positions) positions.push(position);
  else index.set(key, [position]);
}

/**
 * The live models of the journal's good prints (successful, rated 4 or more), one per print, with
 * the positions of those prints by their model's category and by each of its tags in lower case.
 */
const goodPrints = pairCache((journal: readonly JournalEntry[], live: readonly SuggestedModel[]) => {
  const byId = new Map(live.map((item) => [item.id, item]));
  const models: SuggestedModel[] = [];
  const byCategory = new Map<string, number[]>();
  const byTag = new Map<string, number[]>();
  for (const entry of journal) {
    const model = entry.success && entry.rating >= 4 ? byId.get(entry.fileID) : undefined;
    if (!model) continue;
    addPosition(byCategory, model.category, models.length);
    for (const tag of new Set(model.tags.map((each) => each.toLowerCase()))) addPosition(byTag, tag, models.length);
    models.push(model);
  }
  return { models, byCategory, byTag };
});

/** The good prints' models of the same category as the model or sharing a tag with it, ignoring letter case. */
function similarGoodPrints(model: SuggestedModel, journal: readonly JournalEntry[], live: readonly SuggestedModel[]): SuggestedModel[] {
  const { models, byCategory, byTag } = goodPrints(journal, live);
  const positions = new Set(byCategory.get(model.category));
  for (const tag of model.tags) for (const position of byTag.get(tag.toLowerCase()) ?? []) positions.add(position);
  return [...positions].map((position) => models[position]!);
}

function journalSuggestions<Model extends SuggestedModel>(
  model: SuggestedModel,
  live: readonly Model[],
  ownSettings: (item: Model) => PrintSettings | null,
  journal: readonly JournalEntry[],
): SettingsSuggestion[] {
  const layers: number[] = [];
  const infills: number[] = [];
  const materials = new Map<string, number>();
  let withSupports = 0;
  let withoutSupports = 0;
  let counted = 0;
  // The models come from `live`.
  for (const other of similarGoodPrints(model, journal, live) as Model[]) {
    if (other.id === model.id) continue;
    const settings = ownSettings(other);
    if (!settings) continue;
    counted += 1;
    const layer = layerNumber(settings.layerHeight) ?? 0;
    if (layer > 0) layers.push(layer);
    if (settings.infill !== null && settings.infill > 0) infills.push(settings.infill);
    if (settings.material !== null) materials.set(settings.material, (materials.get(settings.material) ?? 0) + 1);
    if (settings.supports === true) withSupports += 1;
    if (settings.supports === false) withoutSupports += 1;
  }
  if (counted === 0) return [];
  const confidence: Confidence = counted >= 5 ? 'high' : counted >= 2 ? 'medium' : 'low';
  const basis = `Based on ${counted} successful ${counted === 1 ? 'print' : 'prints'} you've logged in this category.`;
  const found: SettingsSuggestion[] = [];
  const learned = (field: SuggestionField, value: string, reason: string) => found.push(suggestion(field, value, confidence, 'journal', `${reason} ${basis}`));
  if (layers.length > 0) {
    const median = upperMedian(layers);
    learned('layerHeight', trimNumber(median, 2), `${median.toFixed(2)} mm layer height worked well for similar files.`);
  }
  if (infills.length > 0) {
    const median = upperMedian(infills);
    learned('infill', String(median), `${median}% infill is what worked on similar prints.`);
  }
  const material = mostCounted(materials);
  if (material !== null) learned('material', material, `${material} was the most-used material on successful similar prints.`);
  if (withSupports + withoutSupports >= 2) {
    const used = withSupports > withoutSupports;
    learned('supports', String(used), `${used ? 'Supports were' : 'Supports were not'} used on most successful similar prints.`);
  }
  return found;
}

function spoolLabel(spool: SuggestionSpool): string {
  return `${spool.brand} ${spool.material}${spool.colorName !== '' ? ` · ${spool.colorName}` : ''}`;
}

function inventorySuggestions(model: SuggestedModel, spools: readonly SuggestionSpool[], now: number): SettingsSuggestion[] {
  const usable = spools.filter((spool) => !spool.isEmpty && gramsLeft(spool) > USABLE_GRAMS);
  if (usable.length === 0) return [];
  const stock = (value: string, confidence: Confidence, reason: string) => suggestion('material', value, confidence, 'inventory', reason);
  const damp = spools
    .filter((spool) => !spool.isEmpty && spool.openedAt !== null && now - Date.parse(spool.openedAt) > DAMP_AFTER_MS && gramsLeft(spool) < LOW_GRAMS)
    .map((spool) =>
      stock(
        spool.material,
        'medium',
        `Spool "${spool.colorName || spool.material}" (${spool.brand}) may have absorbed moisture — it was opened over 90 days ago and has less than 50 g remaining. Consider drying before use.`,
      ),
    );
  const assigned = model.assignedSpoolID === null ? undefined : spools.find((spool) => spool.id === model.assignedSpoolID);
  if (assigned) {
    const grams = gramsLeft(assigned);
    const reason =
      grams < LOW_GRAMS
        ? `Assigned spool (${spoolLabel(assigned)}) has only ${Math.round(grams)} g left — check it fits before starting.`
        : `Assigned spool: ${spoolLabel(assigned)} (${(grams / 1000).toFixed(2)} kg remaining).`;
    return [...damp, stock(assigned.material, 'high', reason)];
  }
  const grams = new Map<string, number>();
  for (const spool of usable) grams.set(spool.material, (grams.get(spool.material) ?? 0) + gramsLeft(spool));
  const most = mostCounted(grams)!;
  const kg = (grams.get(most)! / 1000).toFixed(2);
  return [...damp, stock(most, 'medium', `You have ${kg} kg of ${most} in stock — most of any material on your shelf.`)];
}

function geometrySuggestions(model: SuggestedModel, printer: PrinterClass): SettingsSuggestion[] {
  const found: SettingsSuggestion[] = [];
  const mesh = (field: SuggestionField, value: string, confidence: Confidence, reason: string) => found.push(suggestion(field, value, confidence, 'geometry', reason));
  const triangles = model.measurements?.triangles ?? 0;
  const thousands = Math.round(triangles / 1000);
  const mib = model.byteCount / MIB;
  if (triangles > 500_000) {
    if (printer === 'budget') mesh('layerHeight', '0.15', 'medium', `${thousands}k triangles detected — use 0.15 mm layers for good detail within your printer's capability.`);
    else mesh('layerHeight', '0.1', 'high', `${thousands}k triangles detected — this is a highly detailed model that benefits from fine 0.1 mm layers.`);
  } else if (triangles > 100_000) {
    mesh('layerHeight', '0.15', 'medium', `${thousands}k triangles — moderately detailed model; 0.15 mm layers balance quality and speed.`);
  } else if (triangles > 0 && triangles < 5_000) {
    mesh('layerHeight', '0.3', 'medium', `Low polygon count (${triangles} faces) — this is a simple model; 0.3 mm layers print faster without quality loss.`);
    mesh('infill', '20', 'low', 'Simple geometry rarely needs high infill for structural purposes.');
  } else if (triangles === 0 && mib > 15) {
    mesh('layerHeight', printer === 'budget' ? '0.15' : '0.1', 'low', `Large STL file (${mib.toFixed(1)} MB) suggests high mesh density — fine layers will do it justice.`);
  }
  const health = meshHealth(model.measurements)?.health;
  if (health === 'error') {
    mesh('printTime', 'check mesh', 'high', 'Mesh errors detected — repair the model (Repair… beside Mesh health) before slicing to avoid print defects.');
  } else if (health === 'warning') {
    mesh('printTime', 'review mesh', 'medium', 'Mesh warnings detected — minor issues may cause gaps or artifacts. Consider running a repair pass.');
  }
  return found;
}

type RuleSuggestion = [field: SuggestionField, value: string, confidence: Confidence, reason: string];

interface Rule {
  nameWords: readonly string[];
  categoryWords: readonly string[];
  tagWords: readonly string[];
  suggestions: readonly RuleSuggestion[];
}

const RESIN_TAGS = ['resin', 'msla', 'sla', 'dlp'];

/** In the order they are tried; every rule whose words match adds its suggestions. */
const rules: readonly Rule[] = [
  {
    nameWords: ['miniature', 'mini', 'figure', 'bust', 'figurine', 'diorama'],
    categoryWords: ['miniature'],
    tagWords: ['miniature', 'mini', 'figure', 'bust'],
    suggestions: [
      ['layerHeight', '0.1', 'high', '0.1 mm layers capture fine surface detail on miniatures.'],
      ['infill', '15', 'high', '15% infill is sufficient for solid decorative miniatures.'],
      ['material', 'PLA', 'medium', 'PLA handles fine layer heights well and holds detail.'],
    ],
  },
  {
    nameWords: ['gear', 'bracket', 'holder', 'mount', 'clip', 'clamp', 'jig', 'tool', 'brace', 'hinge', 'latch'],
    categoryWords: ['functional', 'tools & fixtures', 'electronics'],
    tagWords: ['functional', 'structural', 'mechanical'],
    suggestions: [
      ['infill', '40', 'high', '40%+ infill provides structural strength for functional or load-bearing parts.'],
      ['material', 'PETG', 'medium', 'PETG offers better layer adhesion and impact resistance than PLA for functional parts.'],
      ['layerHeight', '0.2', 'medium', '0.2 mm balances strength and print time for functional parts.'],
    ],
  },
  {
    nameWords: ['flexible', 'tpu', 'grip', 'gasket', 'seal'],
    categoryWords: [],
    tagWords: ['flexible', 'tpu', 'rubber', 'soft', 'elastic'],
    suggestions: [
      ['material', 'TPU', 'high', 'Flexible parts require TPU or another elastomeric filament.'],
      ['infill', '25', 'medium', '25% infill allows flex while retaining shape for TPU parts.'],
    ],
  },
  {
    nameWords: ['vase', 'vasemode', 'spiralize'],
    categoryWords: [],
    tagWords: ['vase', 'vasemode'],
    suggestions: [
      ['infill', '0', 'high', 'Vase-mode prints use a single perimeter with 0% infill.'],
      ['supports', 'false', 'high', 'Vase-mode prints do not need supports.'],
      ['layerHeight', '0.3', 'medium', '0.3 mm layers speed up vase prints and improve translucency.'],
    ],
  },
  {
    nameWords: ['arch', 'bridge', 'overhang', 'canopy', 'awning'],
    categoryWords: [],
    tagWords: ['overhangs', 'bridge', 'supports-required'],
    suggestions: [['supports', 'true', 'medium', 'Arches, bridges, and steep overhangs typically require supports.']],
  },
  {
    nameWords: ['large', 'lifesize', 'oversized'],
    categoryWords: [],
    tagWords: ['large', 'oversized', 'life-size'],
    suggestions: [
      ['layerHeight', '0.3', 'medium', '0.3 mm layers significantly reduce print time for large objects.'],
      ['infill', '10', 'low', '10% infill keeps weight and material low on large decorative prints.'],
    ],
  },
  {
    nameWords: ['decor', 'ornament', 'sculpture'],
    categoryWords: ['decor'],
    tagWords: ['decor', 'decoration', 'art', 'sculpture', 'ornament'],
    suggestions: [
      ['layerHeight', '0.15', 'medium', '0.15 mm produces smooth visible surfaces on decorative pieces.'],
      ['infill', '15', 'medium', '15% infill is sufficient for decorative parts.'],
    ],
  },
  {
    nameWords: ['test', 'calibration', 'temp tower', 'benchmark'],
    categoryWords: ['test prints'],
    tagWords: ['test', 'calibration'],
    suggestions: [
      ['layerHeight', '0.2', 'high', '0.2 mm is the standard for calibration prints.'],
      ['infill', '20', 'high', '20% is standard infill for test prints.'],
    ],
  },
  {
    nameWords: ['token', 'tile', 'meeple'],
    categoryWords: ['gaming'],
    tagWords: ['board game', 'token', 'tile', 'gaming'],
    suggestions: [
      ['layerHeight', '0.2', 'medium', '0.2 mm gives good detail for gaming pieces.'],
      ['infill', '20', 'medium', '20% keeps gaming tokens lightweight.'],
    ],
  },
];

/** The rule suggestions, and whether they are the resin one alone. */
function ruleSuggestions(model: SuggestedModel): { found: SettingsSuggestion[]; resin: boolean } {
  const tags = model.tags.map((tag) => tag.toLowerCase());
  if (tags.some((tag) => RESIN_TAGS.includes(tag))) {
    return { found: [suggestion('material', 'Resin', 'high', 'rule', 'Tagged for resin/SLA printing — FDM settings do not apply.')], resin: true };
  }
  const name = `${model.displayName} ${model.originalFilename}`.toLowerCase();
  const category = model.category.toLowerCase();
  const found = rules
    .filter((rule) => rule.nameWords.some((word) => name.includes(word)) || rule.categoryWords.some((word) => category.includes(word)) || rule.tagWords.some((word) => tags.includes(word)))
    .flatMap((rule) => rule.suggestions.map(([field, value, confidence, reason]) => suggestion(field, value, confidence, 'rule', reason)));
  return { found, resin: false };
}

/** A layer height raised to what the printer class prints reliably. */
function adjustedToPrinter(found: SettingsSuggestion, printer: PrinterClass): SettingsSuggestion {
  const layer = found.field === 'layerHeight' ? readNumber(found.value) : null;
  if (layer === null) return found;
  if (printer === 'budget' && layer < 0.15) {
    return { ...found, value: '0.15', reason: `${found.reason} (adjusted to 0.15 mm — minimum reliable layer height for your printer class).` };
  }
  if (printer === 'mid' && layer < 0.1) return { ...found, value: '0.1', reason: `${found.reason} (clamped to 0.1 mm for your printer class).` };
  return found;
}

export interface SuggestionInputs<Model extends SuggestedModel> {
  model: SuggestedModel;
  live: readonly Model[];
  /** A model's own print settings, not the default preset's. */
  ownSettings: (item: Model) => PrintSettings | null;
  journal: readonly JournalEntry[];
  spools: readonly SuggestionSpool[];
  /** The stored printer bed choice, or null. */
  bedType: string | null;
  now: number;
}

/** At most one suggestion per field: the journal before the spools, the spools before the mesh, the mesh before the rules. */
export function settingsSuggestions<Model extends SuggestedModel>(inputs: SuggestionInputs<Model>): SettingsSuggestion[] {
  const { model, live, ownSettings, journal, spools, bedType, now } = inputs;
  const printer = printerClass(bedType);
  const rule = ruleSuggestions(model);
  if (rule.resin) return rule.found;
  const all = [...journalSuggestions(model, live, ownSettings, journal), ...inventorySuggestions(model, spools, now), ...geometrySuggestions(model, printer), ...rule.found];
  const seen = new Set<SuggestionField>();
  return all
    .map((found) => adjustedToPrinter(found, printer))
    .filter((found) => {
      if (seen.has(found.field)) return false;
      seen.add(found.field);
      return true;
    });
}

const wholeNumber = (value: string) => Math.trunc(Number(value));

/** Whether the settings already hold the suggested value; a mesh notice never counts as met. */
export function suggestionMet(found: SettingsSuggestion, settings: PrintSettings): boolean {
  switch (found.field) {
    case 'layerHeight': {
      const held = layerNumber(settings.layerHeight);
      return held !== null && held === layerNumber(found.value);
    }
    case 'infill':
      return settings.infill !== null && settings.infill === wholeNumber(found.value);
    case 'material':
      return settings.material !== null && settings.material.toLowerCase() === found.value.toLowerCase();
    case 'supports':
      return settings.supports !== null && settings.supports === (found.value === 'true');
    case 'printTime':
      return false;
  }
}

/** The settings with the suggested value put in; a mesh notice changes nothing. */
export function applySuggestion(found: SettingsSuggestion, settings: PrintSettings): PrintSettings {
  switch (found.field) {
    case 'layerHeight':
      return { ...settings, layerHeight: found.value.endsWith('mm') ? found.value : `${found.value}mm` };
    case 'infill': {
      const infill = wholeNumber(found.value);
      return { ...settings, infill: Number.isFinite(infill) ? infill : 0 };
    }
    case 'material':
      return { ...settings, material: found.value };
    case 'supports':
      return { ...settings, supports: found.value === 'true' };
    case 'printTime':
      return settings;
  }
}

/** "0.1 mm", "40%", "Required" or "None", or the value as it is. */
export function suggestionValueText(found: Pick<SettingsSuggestion, 'field' | 'value'>): string {
  switch (found.field) {
    case 'layerHeight':
      return found.value.endsWith('mm') ? `${found.value.slice(0, -2)} mm` : `${found.value} mm`;
    case 'infill':
      return `${found.value}%`;
    case 'supports':
      return found.value === 'true' ? 'Required' : 'None';
    default:
      return found.value;
  }
}
