// What the command palette lists for a query: the matching commands in the list's order, then at
// most 8 matching models, each run of one group under its heading. No scoring: a command always
// stands before every model.

import type { LibraryCommand } from './libraryCommands';

export interface PaletteModel {
  id: string;
  displayName: string;
  tags: readonly string[];
  category: string;
}

export type PaletteRow<Model extends PaletteModel = PaletteModel> =
  | { kind: 'command'; command: LibraryCommand }
  | { kind: 'model'; model: Model };

export const MODEL_ROWS = 8;
export const MODELS_GROUP = 'Models';

/** The query's words, lower-cased; none for a query of only white space. */
function queryWords(query: string): string[] {
  return query.toLowerCase().split(/\s+/).filter((word) => word !== '');
}

const containsAll = (lowerText: string, words: readonly string[]) => words.every((word) => lowerText.includes(word));

/** Every word of the query occurs somewhere in the text, in any order and as part of a word, whatever the case. */
export function matchesAllWords(text: string, query: string): boolean {
  return containsAll(text.toLowerCase(), queryWords(query));
}

// A model's searched text, kept while the model view is the same object.
const modelTexts = new WeakMap<PaletteModel, string>();

function modelText(model: PaletteModel): string {
  let text = modelTexts.get(model);
  if (text === undefined) {
    text = `${model.displayName} ${model.tags.join(' ')}`.toLowerCase();
    modelTexts.set(model, text);
  }
  return text;
}

export function paletteRows<Model extends PaletteModel>(commands: readonly LibraryCommand[], models: readonly Model[], query: string): PaletteRow<Model>[] {
  const words = queryWords(query);
  if (words.length === 0) return commands.map((command) => ({ kind: 'command', command }));
  const rows: PaletteRow<Model>[] = [];
  for (const command of commands) {
    if (containsAll(`${command.label} ${command.group} ${command.keywords ?? ''}`.toLowerCase(), words)) rows.push({ kind: 'command', command });
  }
  let shownModels = 0;
  for (const model of models) {
    if (shownModels === MODEL_ROWS) break;
    if (containsAll(modelText(model), words)) {
      rows.push({ kind: 'model', model });
      shownModels += 1;
    }
  }
  return rows;
}

function rowGroup(row: PaletteRow): string {
  return row.kind === 'command' ? row.command.group : MODELS_GROUP;
}

/** A run of rows of one group, drawn under one heading. */
export interface PaletteRun<Model extends PaletteModel = PaletteModel> {
  group: string;
  /** The index of its first row among all rows. */
  start: number;
  rows: PaletteRow<Model>[];
}

/** The rows cut into runs of one group; the list is not sorted by group, so a group can come back. */
export function paletteRuns<Model extends PaletteModel>(rows: readonly PaletteRow<Model>[]): PaletteRun<Model>[] {
  const runs: PaletteRun<Model>[] = [];
  rows.forEach((row, index) => {
    const group = rowGroup(row);
    const last = runs[runs.length - 1];
    if (last?.group === group) last.rows.push(row);
    else runs.push({ group, start: index, rows: [row] });
  });
  return runs;
}
