// The read view of one `item` record, with the fixed defaults of every field, and the reading
// helpers that go with it: kinds, mesh health, G-code matching, display names and sizes.

import { fileExtension } from '../store/files';
import { cleanFolderPaths } from '../store/folderPath';
import { latestStamp, type StoreRecord } from '../store/record';
import { parseStamp } from '../store/stamp';
import type { LibraryStore } from '../store/store';
import { isModelCategory, type ModelCategory } from './categories';
import { readPrintSettings, type PrintSettings } from './printSettings';
import { cachedView } from './recordFields';

export const ITEM = 'item';

export interface Measurements {
  triangles: number;
  size: [number, number, number];
  volume: number;
  invalid?: number;
  degenerate?: number;
}

export interface SlicedFile {
  sha256: string;
  ext: string;
  name: string;
  byteCount: number;
  attachedAt: string;
}

export interface PreviousFile {
  sha256: string;
  ext: string;
  byteCount: number;
  measurements: Measurements | null;
  replacedAt: string;
  change: 'repair' | 'transform';
}

export interface ItemView {
  id: string;
  displayName: string;
  originalFilename: string;
  sha256: string;
  ext: string;
  byteCount: number;
  importedAt: string;
  category: ModelCategory;
  isStarred: boolean;
  tags: string[];
  material: string | null;
  folderPaths: string[];
  manualFolderPaths: string[];
  measurements: Measurements | null;
  linkID: string | null;
  linkPath: string | null;
  slicedFile: SlicedFile | null;
  printSettings: PrintSettings | null;
  previousFile: PreviousFile | null;
  assignedSpoolID: string | null;
  sliceRequestedAt: string | null;
  sliceResult: string | null;
  modifiedAt: string;
}

export const modelKinds: Record<string, string> = {
  stl: 'STL',
  '3mf': '3MF',
  obj: 'OBJ',
  ply: 'PLY',
  amf: 'AMF',
  step: 'STEP',
  stp: 'STEP',
  gcode: 'G-code',
  bgcode: 'Binary G-code',
};
const GCODE_EXTENSIONS = new Set(['gcode', 'bgcode', 'gc', 'g']);
const MESH_EXTENSIONS = new Set(['stl', '3mf', 'obj', 'ply', 'amf']);
const NAME_CLEANING_EXTENSIONS = new Set(['stl', '3mf', 'obj', 'ply', 'amf', 'gcode', 'bgcode', 'pdf', 'step', 'stp']);
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
const SLICED_3MF = /\.gcode\.3mf$/i;

type Fields = Record<string, unknown>;

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const text = (value: unknown): string => (isText(value) ? value : '');
const textOrNull = (value: unknown): string | null => (isText(value) && value !== '' ? value : null);
const nonEmpty = (value: unknown): value is string => isText(value) && value !== '';

function readMeasurements(value: unknown): Measurements | null {
  if (typeof value !== 'object' || value === null) return null;
  const { triangles, size, volume, invalid, degenerate } = value as Fields;
  if (!isNumber(triangles) || !isNumber(volume) || !Array.isArray(size) || size.length !== 3 || !size.every(isNumber)) return null;
  const [x, y, z] = size;
  const read: Measurements = { triangles, size: [x!, y!, z!], volume };
  if (isNumber(invalid) && isNumber(degenerate)) Object.assign(read, { invalid, degenerate });
  return read;
}

function readSlicedFile(value: unknown): SlicedFile | null {
  if (typeof value !== 'object' || value === null) return null;
  const { sha256, ext, name, byteCount, attachedAt } = value as Fields;
  if (!nonEmpty(sha256) || !nonEmpty(ext) || !isText(name)) return null;
  return { sha256, ext, name, byteCount: isNumber(byteCount) ? byteCount : 0, attachedAt: text(attachedAt) };
}

function readPreviousFile(value: unknown): PreviousFile | null {
  if (typeof value !== 'object' || value === null) return null;
  const { sha256, ext, byteCount, measurements, replacedAt, change } = value as Fields;
  if (!nonEmpty(sha256) || !nonEmpty(ext)) return null;
  return {
    sha256,
    ext,
    byteCount: isNumber(byteCount) ? byteCount : 0,
    measurements: readMeasurements(measurements),
    replacedAt: text(replacedAt),
    change: change === 'repair' ? 'repair' : 'transform',
  };
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter(isText) : [];
}

function modifiedAt(record: StoreRecord, importedAt: string): string {
  const stamp = latestStamp(record);
  const wall = stamp === undefined ? undefined : parseStamp(stamp)?.wall;
  return wall === undefined ? importedAt : new Date(wall).toISOString();
}

/** Where a view's change time comes from, kept under a symbol that is not enumerable. */
const CHANGE_SOURCE = Symbol('change source');

interface ChangeSource {
  record: StoreRecord;
  importedAt: string;
  time: string | undefined;
}

// Worked out when first asked: only one order reads it, and a library's opening reads every model.
// One getter serves every view: a getter of each view's own, as in an object literal, would leave
// each view a dictionary object, slow to read for everything that goes through the models.
function changeTime(this: { [CHANGE_SOURCE]: ChangeSource }): string {
  const source = this[CHANGE_SOURCE];
  return (source.time ??= modifiedAt(source.record, source.importedAt));
}

function readItem(record: StoreRecord): ItemView {
  // Each field read by its name (none is a name an object inherits): cheaper than copying them all.
  const fields: Partial<StoreRecord['fields']> = record.fields;
  const originalFilename = text(fields.originalFilename?.v);
  const importedAt = text(fields.importedAt?.v);
  const byteCount = fields.byteCount?.v;
  const category = fields.category?.v;
  const material = fields.material?.v;
  const view = {
    id: record.id,
    displayName: textOrNull(fields.displayName?.v) ?? (originalFilename || 'Untitled model'),
    originalFilename,
    sha256: text(fields.sha256?.v),
    ext: text(fields.ext?.v),
    byteCount: isNumber(byteCount) ? byteCount : 0,
    importedAt,
    category: isModelCategory(category) ? category : 'Uncategorized',
    isStarred: fields.isStarred?.v === true,
    tags: textList(fields.tags?.v),
    material: isText(material) ? material : null,
    folderPaths: cleanFolderPaths(textList(fields.folderPaths?.v)),
    manualFolderPaths: cleanFolderPaths(textList(fields.manualFolderPaths?.v)),
    measurements: readMeasurements(fields.measurements?.v),
    linkID: textOrNull(fields.linkID?.v),
    linkPath: textOrNull(fields.linkPath?.v),
    slicedFile: readSlicedFile(fields.slicedFile?.v),
    printSettings: readPrintSettings(fields.printSettings?.v),
    previousFile: readPreviousFile(fields.previousFile?.v),
    assignedSpoolID: textOrNull(fields.assignedSpoolID?.v),
    sliceRequestedAt: textOrNull(fields.sliceRequestedAt?.v),
    sliceResult: textOrNull(fields.sliceResult?.v),
  };
  Object.defineProperty(view, CHANGE_SOURCE, { value: { record, importedAt, time: undefined } satisfies ChangeSource });
  Object.defineProperty(view, 'modifiedAt', { get: changeTime, enumerable: true, configurable: true });
  return view as ItemView;
}

/** The view of a stored record; the same unchanged record always gives the same view object. */
export const itemView = cachedView(readItem);

export function allItems(store: Pick<LibraryStore, 'records'>): ItemView[] {
  return store.records(ITEM).map(itemView);
}

/** A 3MF project a slicer wrote with its plates' G-code inside, judged by its file name. */
export function isSlicedProject(item: Pick<ItemView, 'originalFilename'>): boolean {
  return SLICED_3MF.test(item.originalFilename);
}

/** A G-code file that is not a sliced 3MF project, judged by its file name, else by its kind. */
export function isGcodeModel(item: Pick<ItemView, 'originalFilename' | 'ext'>): boolean {
  return !isSlicedProject(item) && isGcodeName(item.originalFilename || `x.${item.ext}`);
}

export function kindLabel(item: Pick<ItemView, 'originalFilename' | 'ext'>): string {
  if (isSlicedProject(item)) return 'Sliced';
  return modelKinds[item.ext] ?? item.ext.toUpperCase();
}

export interface MeshHealth {
  health: 'good' | 'warning' | 'error';
  issues: string[];
}

export function meshHealth(measurements: Measurements | null): MeshHealth | null {
  if (!measurements || measurements.invalid === undefined || measurements.degenerate === undefined) return null;
  const { triangles, invalid, degenerate } = measurements;
  if (triangles === 0) return { health: 'error', issues: ['No geometry data'] };
  const issues: string[] = [];
  if (invalid > 0) issues.push(`${invalid} invalid triangles`);
  const share = degenerate / triangles;
  if (share > 0.05) issues.push(`${Math.round(share * 100)}% degenerate faces`);
  else if (share > 0.01) issues.push('Some degenerate faces');
  if (triangles < 10) issues.push('Very low polygon count');
  if (triangles > 2_000_000) issues.push('Extremely high poly count');
  return { health: invalid > 0 ? 'error' : issues.length === 0 ? 'good' : 'warning', issues };
}

export function isGcodeName(name: string): boolean {
  return GCODE_EXTENSIONS.has(fileExtension(name));
}

export function isSlicedName(name: string): boolean {
  return isGcodeName(name) || SLICED_3MF.test(name);
}

/** The name a G-code file and its model share: lower case, G-code and mesh extensions removed. */
export function matchStem(name: string): string {
  let stem = name.toLowerCase();
  for (;;) {
    const extension = fileExtension(stem);
    if (!GCODE_EXTENSIONS.has(extension) && !MESH_EXTENSIONS.has(extension)) return stem;
    stem = stem.slice(0, stem.length - extension.length - 1);
  }
}

export function modelForGcode<T extends Pick<ItemView, 'originalFilename' | 'displayName'>>(
  gcodeName: string,
  items: readonly T[],
): T | null {
  const stem = matchStem(gcodeName);
  return (
    items.find(
      (item) => !isSlicedName(item.originalFilename) && (matchStem(item.originalFilename) === stem || matchStem(item.displayName) === stem),
    ) ?? null
  );
}

const SLICEABLE = new Set(['stl', '3mf', 'obj']);

/** PrusaSlicer slices these kinds of model file. */
export function isSliceable(ext: string): boolean {
  return SLICEABLE.has(ext);
}

/** The slicing requests still to carry out; `tried` holds the request time already tried per item. */
export function pendingSlices(items: readonly ItemView[], tried: ReadonlyMap<string, string>): ItemView[] {
  return items.filter(
    (item) => item.sliceRequestedAt !== null && item.sliceResult === null && tried.get(item.id) !== item.sliceRequestedAt && isSliceable(item.ext),
  );
}

function decodedIfClean(name: string): string {
  if (!name.includes('%')) return name;
  try {
    const decoded = decodeURIComponent(name);
    return decoded !== name && !CONTROL_CHARACTER.test(decoded) ? decoded : name;
  } catch {
    return name;
  }
}

/** The display name of a new model: "%5BFixed%5D Holder.stl" gives "[Fixed] Holder". */
export function nameFromFile(fileName: string): string {
  let rest = fileName;
  for (;;) {
    const dot = rest.lastIndexOf('.');
    if (dot <= 0 || !NAME_CLEANING_EXTENSIONS.has(rest.slice(dot + 1).toLowerCase())) break;
    rest = rest.slice(0, dot);
  }
  const name = decodedIfClean(rest).trim();
  return name === '' ? fileName : name;
}

/** A byte count for people: 1023 B, 1.0 KB, 10 KB, 1.0 MB, 1.00 GB. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(bytes < 10_240 ? 1 : 0)} KB`;
  if (bytes < 1_073_741_824) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${(bytes / 1_073_741_824).toFixed(2)} GB`;
}
