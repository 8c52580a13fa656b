// Members of a packed model file, with the archive's failures turned into the model's sentences.

import { bytesSource, ZipArchive, ZipReadError, type ZipMember } from '../../platform/zipMembers';
import { MODEL_TOO_LARGE, ModelLoadError } from '../modelErrors';

function asModelFailure(error: unknown): unknown {
  return error instanceof ZipReadError && error.reason === 'too-large' ? new ModelLoadError(MODEL_TOO_LARGE) : error;
}

export async function openZip(bytes: Uint8Array): Promise<ZipArchive> {
  return ZipArchive.open(bytesSource(bytes)).catch((error: unknown) => {
    throw asModelFailure(error);
  });
}

export async function readPart(zip: ZipArchive, member: ZipMember): Promise<Uint8Array> {
  return zip.read(member).catch((error: unknown) => {
    throw asModelFailure(error);
  });
}
