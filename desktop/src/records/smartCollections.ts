// Smart collections: named sets of rules whose members are worked out each time they are shown.

import type { StoreRecord } from '../store/record';
import type { LibraryStore } from '../store/store';
import type { ItemView } from './itemView';
import { effectivePrintSettings, type Preset } from './presets';
import { cachedView, checkedColor, fieldValue, isoTime, textOf, textOr } from './recordFields';
import { newRecordId } from './recordIds';
import { cleanName, compareNames } from './recordNames';
import { readNumber } from './textNumber';

export const SMART = 'smart';

export const smartPalette = ['#a78bfa', '#38bdf8', '#34d399', '#fbbf24', '#f43f5e', '#22d3ee', '#fb923c', '#c084fc'] as const;

export const MAX_SMART_NAME = 80;
const MIB = 1_048_576;

export type RuleOp = 'is' | 'is_not' | 'contains' | 'gte' | 'lte';
export type RuleFieldId = 'category' | 'material' | 'tag' | 'name' | 'starred' | 'printCount' | 'fileSize';
export type Conjunction = 'AND' | 'OR';

export interface RuleField {
  id: RuleFieldId;
  label: string;
  /** The operators the editor offers, the first one first. */
  ops: readonly RuleOp[];
  /** The value a rule starts with when this field is chosen. */
  startValue: string;
}

/** The rule fields in the order of the editor's list. */
export const ruleFields: readonly RuleField[] = [
  { id: 'category', label: 'Category', ops: ['is', 'is_not', 'contains'], startValue: 'Functional' },
  { id: 'material', label: 'Material', ops: ['is', 'is_not', 'contains'], startValue: '' },
  { id: 'tag', label: 'Tag', ops: ['is', 'is_not', 'contains'], startValue: '' },
  { id: 'name', label: 'Name', ops: ['contains', 'is', 'is_not'], startValue: '' },
  { id: 'starred', label: 'Starred', ops: ['is', 'is_not'], startValue: '' },
  { id: 'printCount', label: 'Print count', ops: ['gte', 'lte', 'is'], startValue: '0' },
  { id: 'fileSize', label: 'File size (MB)', ops: ['gte', 'lte'], startValue: '10' },
];

export const opLabels: Record<RuleOp, string> = { is: 'is', is_not: 'is not', contains: 'contains', gte: '≥', lte: '≤' };

export interface SmartRule {
  field: RuleFieldId;
  op: RuleOp;
  value: string;
}

export interface SmartCollection {
  id: string;
  name: string;
  colorHex: string;
  rules: SmartRule[];
  conjunction: Conjunction;
  createdAt: string;
}

export interface SmartDraft {
  name: string;
  conjunction: Conjunction;
  rules: SmartRule[];
}

export type RuleItem = Pick<ItemView, 'category' | 'tags' | 'displayName' | 'isStarred' | 'byteCount'>;

export function ruleField(id: RuleFieldId): RuleField {
  return ruleFields.find((field) => field.id === id)!;
}

/** A rule of the field with its first operator and starting value. */
export function ruleFor(id: RuleFieldId): SmartRule {
  const field = ruleField(id);
  return { field: id, op: field.ops[0]!, value: field.startValue };
}

export function newSmartDraft(): SmartDraft {
  return { name: '', conjunction: 'AND', rules: [ruleFor('category')] };
}

const isFieldId = (value: unknown): value is RuleFieldId => ruleFields.some((field) => field.id === value);
const isOp = (value: unknown): value is RuleOp => typeof value === 'string' && Object.hasOwn(opLabels, value);

function readRule(value: unknown): SmartRule[] {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return [];
  const { field, op, value: stored } = value as Record<string, unknown>;
  if (!isFieldId(field) || !isOp(op)) return [];
  // A value stored as anything but a word, a number or a yes/no is read as none.
  const kept = typeof stored === 'string' || typeof stored === 'number' || typeof stored === 'boolean' ? String(stored) : '';
  return [{ field, op, value: kept }];
}

export const smartView = cachedView((record: StoreRecord): SmartCollection => {
  const rules = fieldValue(record, 'rules');
  return {
    id: record.id,
    name: textOr(fieldValue(record, 'name'), 'Smart collection'),
    colorHex: checkedColor(fieldValue(record, 'colorHex'), smartPalette[0]),
    rules: Array.isArray(rules) ? rules.flatMap(readRule) : [],
    conjunction: fieldValue(record, 'conjunction') === 'OR' ? 'OR' : 'AND',
    createdAt: textOf(fieldValue(record, 'createdAt')),
  };
});

/** The live smart collections by name. */
export function smartCollectionsOf(store: Pick<LibraryStore, 'records'>): SmartCollection[] {
  return store
    .records(SMART)
    .map(smartView)
    .sort((a, b) => compareNames(a.name, b.name));
}

/** The material rules look at: the one of the model's settings in force, else its own. */
export function materialForRules(item: Pick<ItemView, 'printSettings' | 'material'>, presets: readonly Preset[]): string | null {
  return effectivePrintSettings(item.printSettings, presets).settings?.material ?? item.material;
}

function compareText(op: RuleOp, text: string, v: string): boolean {
  if (op === 'is') return text === v;
  if (op === 'is_not') return text !== v;
  return op === 'contains' && text.includes(v);
}

function compareNumber(op: RuleOp, actual: number, text: string, same: (actual: number, n: number) => boolean): boolean {
  const n = readNumber(text);
  if (n === null) return false;
  if (op === 'gte') return actual >= n;
  if (op === 'lte') return actual <= n;
  return op === 'is' && same(actual, n);
}

export function ruleMatches(rule: SmartRule, item: RuleItem, material: string | null, printCount: number): boolean {
  const v = rule.value.toLowerCase();
  switch (rule.field) {
    case 'category':
      return compareText(rule.op, item.category.toLowerCase(), v);
    case 'name':
      return compareText(rule.op, item.displayName.toLowerCase(), v);
    case 'material': {
      const own = (material ?? '').toLowerCase();
      return rule.op === 'is_not' ? own !== '' && own !== v : compareText(rule.op, own, v);
    }
    case 'tag': {
      const tags = item.tags.map((tag) => tag.toLowerCase());
      if (rule.op === 'is') return tags.includes(v);
      if (rule.op === 'is_not') return !tags.includes(v);
      return rule.op === 'contains' && tags.some((tag) => tag.includes(v));
    }
    case 'starred':
      return rule.op === 'is' ? item.isStarred : !item.isStarred;
    case 'printCount':
      return compareNumber(rule.op, printCount, rule.value, (count, n) => count === n);
    case 'fileSize':
      return compareNumber(rule.op, item.byteCount / MIB, rule.value, (size, n) => Math.abs(size - n) < 0.1);
  }
}

/** No rule matches no model; AND needs every rule, OR one. */
export function smartMatches(
  smart: Pick<SmartCollection, 'rules' | 'conjunction'>,
  item: RuleItem,
  material: string | null,
  printCount: number,
): boolean {
  if (smart.rules.length === 0) return false;
  const holds = (rule: SmartRule) => ruleMatches(rule, item, material, printCount);
  return smart.conjunction === 'OR' ? smart.rules.some(holds) : smart.rules.every(holds);
}

/** Throws the first thing the draft lacks: a name, a rule, a readable value. */
export function checkSmartDraft(draft: SmartDraft): void {
  if (draft.name.trim() === '') throw new Error('A smart collection needs a name.');
  if (draft.rules.length === 0) throw new Error('Add at least one rule.');
  for (const rule of draft.rules) {
    const label = ruleField(rule.field).label.toLowerCase();
    if (rule.field === 'printCount' || rule.field === 'fileSize') {
      if (readNumber(rule.value) === null) throw new Error(`Type a number for ${label}.`);
    } else if (rule.field !== 'starred' && rule.value.trim() === '') {
      throw new Error(`Type what ${label} to match.`);
    }
  }
}

/** The rules as saving writes them: each value trimmed. */
export function savedRules(rules: readonly SmartRule[]): SmartRule[] {
  return rules.map((rule) => ({ field: rule.field, op: rule.op, value: rule.value.trim() }));
}

export async function saveSmartCollection(
  store: Pick<LibraryStore, 'records' | 'put'>,
  existing: SmartCollection | null,
  draft: SmartDraft,
  now: number = Date.now(),
): Promise<SmartCollection> {
  checkSmartDraft(draft);
  const rules = savedRules(draft.rules);
  const fields = { name: cleanName(draft.name, MAX_SMART_NAME, 'utf16'), conjunction: draft.conjunction, rules: rules.map((rule) => ({ ...rule })) };
  if (existing) return smartView(await store.put(SMART, existing.id, fields));
  const colorHex = smartPalette[store.records(SMART).length % smartPalette.length]!;
  return smartView(await store.put(SMART, newRecordId('sc', now), { ...fields, colorHex, createdAt: isoTime(now) }));
}

export async function deleteSmartCollection(store: Pick<LibraryStore, 'setDeleted'>, smart: SmartCollection): Promise<void> {
  await store.setDeleted(SMART, smart.id, true);
}
