// The failures of model loading, each with the sentence the user is shown unchanged.

import { fetchHeldBytes } from '../platform/heldBytes';
import { type HeldFile, isFileAddress } from '../store/files';

export class ModelLoadError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ModelLoadError';
  }
}

export const MODEL_UNREADABLE = 'This file could not be read as a 3D model. It may be damaged or incomplete.';
export const MODEL_NO_SHAPE = 'This file has no 3D shape in it.';
export const MODEL_INVALID_COORDINATES = "This file's shape has invalid coordinates.";
export const MODEL_NO_READER = 'Corvantile cannot draw this file type yet.';
export const MODEL_NO_AMF_IN_ZIP = 'This ZIP holds no AMF file.';
export const MODEL_TOO_LARGE = 'This file is larger than Corvantile unpacks from a ZIP.';

/**
 * The most triangles a 3MF build may place, and the most triangles and component placements it may
 * take together; both are counted before anything is allocated.
 */
export const MAX_BUILD_TRIANGLES = 20_000_000;

/** The error as the user sees it: its own sentence when it is a `ModelLoadError`, else the general one. */
export function asModelLoadError(error: unknown): ModelLoadError {
  return error instanceof ModelLoadError ? error : new ModelLoadError(MODEL_UNREADABLE);
}

/** The model file's bytes, fetched where they are held; a failed fetch is a `ModelLoadError` with its sentence. */
export async function modelBytesOf(file: HeldFile): Promise<Uint8Array> {
  if (!isFileAddress(file)) return file;
  try {
    return await fetchHeldBytes(file.address);
  } catch (error) {
    throw new ModelLoadError((error as Error).message);
  }
}
