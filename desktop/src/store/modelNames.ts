// Which file names are models the library keeps.

import { fileExtension } from '../store/files';

/** The kinds of model file the library keeps, by lower-case extension. */
export const MODEL_KINDS: readonly string[] = ['stl', '3mf', 'obj', 'ply', 'amf', 'step', 'stp', 'gcode', 'bgcode'];

export function isModelName(name: string): boolean {
  return MODEL_KINDS.includes(fileExtension(name));
}
