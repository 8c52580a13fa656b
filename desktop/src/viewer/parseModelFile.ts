// Which reader serves which kind of model file; each reader is fetched the first time it is needed.
// STEP files are read on the page through the STEP worker, not here.

import { MODEL_NO_READER, ModelLoadError } from './modelErrors';
import type { ReadPositions } from './readers/meshReaders';

export type { ReadPositions };

export async function parseModelFile(bytes: Uint8Array, ext: string): Promise<ReadPositions> {
  switch (ext.toLowerCase()) {
    case 'stl':
      return (await import('./readers/meshReaders')).readStl(bytes);
    case 'ply':
      return (await import('./readers/meshReaders')).readPly(bytes);
    case 'obj':
      return (await import('./readers/meshReaders')).readObj(bytes);
    case 'amf':
      return { positions: await (await import('./readers/amfReader')).readAmf(bytes) };
    case '3mf':
      return { positions: await (await import('./readers/threeMfReader')).readThreeMf(bytes) };
    default:
      throw new ModelLoadError(MODEL_NO_READER);
  }
}
