// The plates of a sliced 3MF project: their names, objects, pictures and per-plate figures, the
// sliced plate to preview or send with its G-code, and the project's own figures. Members are read
// by lower-cased name, each only when a filter asks for it and its declared size is within its cap.

import { bytesSource, ZipArchive } from '../platform/zipMembers';
import { emptyFigures, formatPrintTime, type SlicerFigures } from './figureLines';
import { attribute, elements, metadataValue, wholeNumber } from './projectXml';
import { readSliceInfoFigures } from './sliceInfo';
import { readSlicerFigures } from './slicerFigures';

export interface ProjectPlate {
  index: number;
  name: string | null;
  objectNames: string[];
  objectIDs: string[];
  /** Member names as the archive writes them. */
  thumbnailEntry: string | null;
  /** Set exactly when the plate is sliced. */
  gcodeEntry: string | null;
  estimatedTimeSeconds: number | null;
  filamentUsedG: number | null;
  materials: string[];
}

export interface ProjectPlates {
  plates: ProjectPlate[];
  /** The PNG bytes of each plate's picture, by plate number, for the pictures found. */
  pictures: Map<number, Uint8Array>;
}

export interface SlicedPlateChoice {
  sliced: ProjectPlate[];
  chosen: ProjectPlate | null;
  gcode: Uint8Array | null;
}

const MiB = 1024 * 1024;
/** What one member may declare before it is passed over unread. */
export const MEMBER_CAPS = { config: 64 * MiB, picture: 16 * MiB, gcode: 1024 * MiB, model: 16 * MiB } as const;

const MODEL_SETTINGS = 'metadata/model_settings.config';
const SLICE_INFO = 'metadata/slice_info.config';
const MODEL_ENTRY = '3d/3dmodel.model';
const PLATE_ENTRY = /^metadata\/plate_(\d+)\./;

function memberCap(lowerName: string): number {
  if (lowerName.endsWith('.config')) return MEMBER_CAPS.config;
  if (lowerName.endsWith('.png')) return MEMBER_CAPS.picture;
  if (lowerName.endsWith('.gcode')) return MEMBER_CAPS.gcode;
  return MEMBER_CAPS.model;
}

interface OpenedProject {
  /** Every member's name in archive order, as written. */
  names: string[];
  /** The extracted members, by lower-cased name. */
  members: Map<string, Uint8Array>;
}

/**
 * The member names of a project and the members `wanted` accepts (by lower-cased name), each
 * within its cap; a member that is too large or does not read is left out. Null for bytes that
 * are not a readable ZIP archive.
 */
async function openProject(bytes: Uint8Array, wanted: (lowerName: string) => boolean, limit?: number): Promise<OpenedProject | null> {
  if (bytes.length <= 22 || bytes[0] !== 0x50 || bytes[1] !== 0x4b) return null;
  let archive;
  try {
    archive = await ZipArchive.open(bytesSource(bytes), limit);
  } catch {
    return null;
  }
  const members = new Map<string, Uint8Array>();
  for (const member of archive.members) {
    const lower = member.name.toLowerCase();
    if (!wanted(lower) || member.size > memberCap(lower) || members.has(lower)) continue;
    try {
      members.set(lower, await archive.read(member));
    } catch {
      // Not extracted: the other members still count.
    }
  }
  return { names: archive.members.map((member) => member.name), members };
}

const decoder = new TextDecoder();

function textOf(project: OpenedProject, lowerName: string): string | null {
  const bytes = project.members.get(lowerName);
  return bytes === undefined ? null : decoder.decode(bytes);
}

const isMetadataFile = (lower: string) => lower.startsWith('metadata/') && lower.endsWith('.config');
const isMetadataOrPicture = (lower: string) => lower.startsWith('metadata/') && (lower.endsWith('.config') || lower.endsWith('.png'));

function addOnce(list: string[], value: string): void {
  if (!list.includes(value)) list.push(value);
}

function newPlate(index: number): ProjectPlate {
  return { index, name: null, objectNames: [], objectIDs: [], thumbnailEntry: null, gcodeEntry: null, estimatedTimeSeconds: null, filamentUsedG: null, materials: [] };
}

class PlateList {
  private readonly byIndex = new Map<number, ProjectPlate>();

  plate(index: number): ProjectPlate {
    let plate = this.byIndex.get(index);
    if (!plate) {
      plate = newPlate(index);
      this.byIndex.set(index, plate);
    }
    return plate;
  }

  sorted(): ProjectPlate[] {
    return [...this.byIndex.values()].sort((a, b) => a.index - b.index);
  }
}

function readModelSettings(text: string, names: readonly string[], plates: PlateList): void {
  const objectNames = new Map<string, string>();
  for (const object of elements(text, 'object')) {
    const id = attribute(object.head, 'id');
    const name = metadataValue(object.body, 'name');
    if (id !== null && name !== null) objectNames.set(id, name);
  }
  for (const element of elements(text, 'plate')) {
    const index = wholeNumber(metadataValue(element.body, 'plater_id'));
    if (index === null) continue;
    const plate = plates.plate(index);
    const name = metadataValue(element.body, 'plater_name');
    if (name) plate.name = name;
    const thumbnail = metadataValue(element.body, 'thumbnail_file')?.toLowerCase();
    const thumbnailEntry = thumbnail ? names.find((entry) => entry.toLowerCase() === thumbnail) : undefined;
    if (thumbnailEntry !== undefined) plate.thumbnailEntry = thumbnailEntry;
    const ids: string[] = [];
    for (const instance of elements(element.body, 'model_instance')) {
      const id = metadataValue(instance.body, 'object_id');
      if (id !== null) addOnce(ids, id);
    }
    plate.objectIDs = ids;
    const found: string[] = [];
    for (const id of ids) {
      const objectName = objectNames.get(id);
      if (objectName !== undefined) addOnce(found, objectName);
    }
    if (found.length > 0) plate.objectNames = found;
  }
}

function readSliceInfo(text: string, plates: PlateList): void {
  for (const element of elements(text, 'plate')) {
    const index = wholeNumber(metadataValue(element.body, 'index'));
    if (index === null) continue;
    const plate = plates.plate(index);
    const figures = readSliceInfoFigures(element.body, emptyFigures());
    plate.estimatedTimeSeconds = figures.estimatedTimeSeconds;
    plate.filamentUsedG = figures.filamentUsedG;
    const materials: string[] = [];
    for (const filament of elements(element.body, 'filament')) {
      const type = attribute(filament.head, 'type');
      if (type) addOnce(materials, type);
    }
    plate.materials = materials;
    if (plate.objectNames.length === 0) {
      for (const object of elements(element.body, 'object')) {
        const name = attribute(object.head, 'name');
        if (name && attribute(object.head, 'skipped') !== 'true') addOnce(plate.objectNames, name);
      }
    }
  }
}

/** The plates named by the project's members and its two metadata files, in ascending order. */
export function collectProjectPlates(names: readonly string[], modelSettings: string | null, sliceInfo: string | null): ProjectPlate[] {
  const plates = new PlateList();
  for (const name of names) {
    const lower = name.toLowerCase();
    const found = PLATE_ENTRY.exec(lower);
    if (!found) continue;
    const index = Number(found[1]);
    const plate = plates.plate(index);
    if (lower === `metadata/plate_${index}.gcode`) plate.gcodeEntry = name;
    if (lower === `metadata/plate_${index}.png`) plate.thumbnailEntry = name;
  }
  if (modelSettings !== null) readModelSettings(modelSettings, names, plates);
  if (sliceInfo !== null) readSliceInfo(sliceInfo, plates);
  return plates.sorted();
}

function platesOf(project: OpenedProject): ProjectPlate[] {
  return collectProjectPlates(project.names, textOf(project, MODEL_SETTINGS), textOf(project, SLICE_INFO));
}

/** Every plate of the project with the pictures found; bytes that are no archive give none. */
export async function readProjectPlates(bytes: Uint8Array): Promise<ProjectPlates> {
  const project = await openProject(bytes, isMetadataOrPicture);
  const pictures = new Map<number, Uint8Array>();
  if (!project) return { plates: [], pictures };
  const plates = platesOf(project);
  for (const plate of plates) {
    const picture = plate.thumbnailEntry === null ? undefined : project.members.get(plate.thumbnailEntry.toLowerCase());
    if (picture !== undefined) pictures.set(plate.index, picture);
  }
  return { plates, pictures };
}

/** The sliced plate asked for, else the first sliced plate. */
function choosePlate(sliced: readonly ProjectPlate[], asked?: number | null): ProjectPlate | null {
  return sliced.find((plate) => plate.index === asked) ?? sliced[0] ?? null;
}

/** The chosen plate's G-code, read in an opening of its own; null when it does not extract. */
async function plateGcode(bytes: Uint8Array, plate: ProjectPlate): Promise<Uint8Array | null> {
  const entry = plate.gcodeEntry!.toLowerCase();
  const project = await openProject(bytes, (lower) => lower === entry, MEMBER_CAPS.gcode);
  return project?.members.get(entry) ?? null;
}

/** The sliced plates, the one chosen and its G-code; null for bytes that are not a readable archive. */
export async function findSlicedPlate(bytes: Uint8Array, plate?: number | null): Promise<SlicedPlateChoice | null> {
  const project = await openProject(bytes, isMetadataFile);
  if (!project) return null;
  const sliced = platesOf(project).filter((each) => each.gcodeEntry !== null);
  const chosen = choosePlate(sliced, plate);
  if (!chosen) return { sliced, chosen: null, gcode: null };
  return { sliced, chosen, gcode: await plateGcode(bytes, chosen) };
}

const APPLICATION_PART = 65_536;
const LONGEST_SLICER_NAME = 40;
const KNOWN_SLICERS: Record<string, string> = { bambustudio: 'Bambu Studio', orcaslicer: 'OrcaSlicer', prusaslicer: 'PrusaSlicer' };

/** The slicer named by the 3D model's `Application` metadata: "BambuStudio-01.09.00.70" → "Bambu Studio". */
export function applicationSlicerName(model: Uint8Array): string | null {
  const text = decoder.decode(model.subarray(0, APPLICATION_PART));
  const marker = 'name="Application">';
  const start = text.indexOf(marker);
  if (start < 0) return null;
  const end = text.indexOf('<', start + marker.length);
  const application = text.slice(start + marker.length, end < 0 ? undefined : end).trim();
  const name = (/^[^-/0-9]*/.exec(application)?.[0] ?? '').replace(/^[\s_]+|[\s_]+$/g, '');
  if (name === '' || name.length > LONGEST_SLICER_NAME) return null;
  return KNOWN_SLICERS[name.toLowerCase().replace(/\s/g, '')] ?? name;
}

/** The figures of the project's chosen sliced plate; null without a sliced plate or for bytes that are no archive. */
export async function readProjectFigures(bytes: Uint8Array, plate?: number | null): Promise<SlicerFigures | null> {
  const project = await openProject(bytes, (lower) => isMetadataFile(lower) || lower === MODEL_ENTRY);
  if (!project) return null;
  const chosen = choosePlate(platesOf(project).filter((each) => each.gcodeEntry !== null), plate);
  if (!chosen) return null;
  const figures = await readSlicerFigures((await plateGcode(bytes, chosen)) ?? new Uint8Array(0));
  const sliceInfo = textOf(project, SLICE_INFO);
  if (sliceInfo !== null) {
    const element = elements(sliceInfo, 'plate').find((each) => wholeNumber(metadataValue(each.body, 'index')) === chosen.index);
    readSliceInfoFigures(element?.body ?? sliceInfo, figures);
  }
  const model = project.members.get(MODEL_ENTRY);
  const slicer = model === undefined ? null : applicationSlicerName(model);
  if (slicer !== null) figures.slicerName = slicer;
  return figures;
}

/** The plate's name unless blank, else "Plate 3". */
export function plateDisplayName(plate: Pick<ProjectPlate, 'index' | 'name'>): string {
  return plate.name !== null && plate.name.trim() !== '' ? plate.name : `Plate ${plate.index}`;
}

/** "1h 5m · 12.3 g · PLA, PETG", of what the plate has; null when it has none of them. */
export function plateSummary(plate: Pick<ProjectPlate, 'estimatedTimeSeconds' | 'filamentUsedG' | 'materials'>): string | null {
  const parts = [
    plate.estimatedTimeSeconds === null ? null : formatPrintTime(plate.estimatedTimeSeconds),
    plate.filamentUsedG === null ? null : `${plate.filamentUsedG.toFixed(1)} g`,
    plate.materials.length === 0 ? null : plate.materials.join(', '),
  ].filter((part): part is string => part !== null);
  return parts.length === 0 ? null : parts.join(' · ');
}
