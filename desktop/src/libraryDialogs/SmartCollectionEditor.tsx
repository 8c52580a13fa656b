// The smart collection editor: a name, all-or-any, and rows of rules, with a live count of the
// models that match the draft.

import { useId, useMemo, useState } from 'react';

import { modelCategories } from '../records/categories';
import type { ItemView } from '../records/itemView';
import { compareNames } from '../records/recordNames';
import {
  newSmartDraft,
  opLabels,
  ruleField,
  ruleFields,
  ruleFor,
  savedRules,
  saveSmartCollection,
  smartMatches,
  type Conjunction,
  type RuleFieldId,
  type RuleOp,
  type SmartCollection,
  type SmartDraft,
  type SmartRule,
} from '../records/smartCollections';
import type { LibraryStore } from '../store/store';
import { countText } from '../ui/countText';
import { PLAIN_BUTTON } from '../ui/FolderCard';
import { EditorSheet, FIELD, NameBox } from '../ui/Sheet';

interface SmartCollectionEditorProps {
  store: Pick<LibraryStore, 'records' | 'put'>;
  existing: SmartCollection | null;
  /** The library's models that are not deleted. */
  items: readonly ItemView[];
  materialFor: (item: ItemView) => string | null;
  printCount: (item: ItemView) => number;
  onSaved: (smart: SmartCollection) => void;
  onClose: () => void;
}

const NUMBER_FIELDS = new Set<RuleFieldId>(['printCount', 'fileSize']);
const FIXED_PLACEHOLDERS: Partial<Record<RuleFieldId, string>> = {
  printCount: 'Such as 1',
  fileSize: 'Such as 10',
  name: 'Words in the name',
};

function opLabel(field: RuleFieldId, op: RuleOp): string {
  if (field === 'starred') return op === 'is' ? 'yes' : 'no';
  return opLabels[op];
}

function distinctSorted(values: Iterable<string>): string[] {
  return [...new Set(values)].sort(compareNames);
}

interface RuleRowProps {
  rule: SmartRule;
  suggestions: readonly string[];
  removable: boolean;
  onChange: (rule: SmartRule) => void;
  onRemove: () => void;
}

function RuleRow({ rule, suggestions, removable, onChange, onRemove }: RuleRowProps) {
  const listId = useId();
  const field = ruleField(rule.field);
  const placeholder = FIXED_PLACEHOLDERS[rule.field] ?? `Such as ${suggestions[0] ?? 'PLA'}`;
  return (
    <div data-testid="smart-rule" className="flex flex-wrap items-center gap-2">
      <select
        aria-label="What to look at"
        value={rule.field}
        onChange={(event) => onChange(ruleFor(event.target.value as RuleFieldId))}
        className={FIELD}
      >
        {ruleFields.map((each) => (
          <option key={each.id} value={each.id}>
            {each.label}
          </option>
        ))}
      </select>
      <select
        aria-label="How to compare"
        value={rule.op}
        onChange={(event) => onChange({ ...rule, op: event.target.value as RuleOp })}
        className={FIELD}
      >
        {field.ops.map((op) => (
          <option key={op} value={op}>
            {opLabel(rule.field, op)}
          </option>
        ))}
      </select>
      {rule.field !== 'starred' && (
        <>
          <input
            aria-label="Value"
            value={rule.value}
            placeholder={placeholder}
            inputMode={NUMBER_FIELDS.has(rule.field) ? 'decimal' : undefined}
            list={suggestions.length > 0 ? listId : undefined}
            onChange={(event) => onChange({ ...rule, value: event.target.value })}
            className={`${FIELD} min-w-0 flex-1`}
          />
          {suggestions.length > 0 && (
            <datalist id={listId}>
              {suggestions.map((suggestion) => (
                <option key={suggestion} value={suggestion} />
              ))}
            </datalist>
          )}
        </>
      )}
      <button type="button" aria-label="Remove this rule" disabled={!removable} onClick={onRemove} className={PLAIN_BUTTON}>
        ×
      </button>
    </div>
  );
}

export function SmartCollectionEditor({ store, existing, items, materialFor, printCount, onSaved, onClose }: SmartCollectionEditorProps) {
  const [draft, setDraft] = useState<SmartDraft>(() =>
    existing ? { name: existing.name, conjunction: existing.conjunction, rules: existing.rules } : newSmartDraft(),
  );
  const suggestions = useMemo<Partial<Record<RuleFieldId, string[]>>>(
    () => ({
      category: [...modelCategories],
      material: distinctSorted(items.flatMap((item) => materialFor(item) ?? [])),
      tag: distinctSorted(items.flatMap((item) => item.tags)),
    }),
    [items, materialFor],
  );
  const matching = useMemo(() => {
    const typed = { rules: savedRules(draft.rules), conjunction: draft.conjunction };
    return items.filter((item) => smartMatches(typed, item, materialFor(item), printCount(item))).length;
  }, [draft, items, materialFor, printCount]);

  const setRules = (rules: SmartRule[]) => setDraft((before) => ({ ...before, rules }));

  return (
    <EditorSheet
      testId="smart-sheet"
      label={existing ? 'Edit smart collection' : 'New smart collection'}
      title={existing ? 'Edit Smart Collection' : 'New Smart Collection'}
      submitLabel="Save"
      onSubmit={async () => onSaved(await saveSmartCollection(store, existing, draft))}
      failureFallback="The smart collection could not be saved."
      onClose={onClose}
      note="A smart collection fills itself: models join and leave it as their details change."
    >
      <NameBox value={draft.name} placeholder="A name, such as Big PETG parts" onChange={(name) => setDraft({ ...draft, name })} />
      <p className="flex flex-wrap items-center gap-2 text-sm text-fg">
        Models that match
        <select
          aria-label="All or any rules"
          value={draft.conjunction}
          onChange={(event) => setDraft({ ...draft, conjunction: event.target.value as Conjunction })}
          className={FIELD}
        >
          <option value="AND">all</option>
          <option value="OR">any</option>
        </select>
        of these rules:
      </p>
      {draft.rules.map((rule, at) => (
        <RuleRow
          key={at}
          rule={rule}
          suggestions={suggestions[rule.field] ?? []}
          removable={draft.rules.length > 1}
          onChange={(changed) => setRules(draft.rules.map((each, i) => (i === at ? changed : each)))}
          onRemove={() => setRules(draft.rules.filter((_each, i) => i !== at))}
        />
      ))}
      <button
        type="button"
        className={`${PLAIN_BUTTON} self-start`}
        onClick={() => setRules([...draft.rules, ruleFor('tag')])}
      >
        + Add a rule
      </button>
      <p data-testid="smart-count" className="text-sm text-fg-muted">
        {`${countText(matching, 'model matches', 'models match')} now.`}
      </p>
    </EditorSheet>
  );
}
